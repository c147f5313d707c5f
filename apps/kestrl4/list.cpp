// kestrl4 list: every name with its number, stored and capitalised text and
// its uses, as aligned text, CSV or JSON. Reads the three files once each.
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "cli.h"
#include "commands.h"
#include "csv.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "list.h"
#include "key_order.h"
#include "report_buffer.h"
#include "snapshot.h"
#include "tool_args.h"

namespace k4 {
namespace {

constexpr std::string_view kListUsage =
    "Usage: kestrl4 list DIR [--format text|csv|json] [--order key|count|number]\n"
    "\n"
    "Lists every name of the database in the host directory DIR: its number, its\n"
    "text as stored, its text as a run of the programs would write it\n"
    "(capitalised), and its uses by individuals and by marriages, counted as the\n"
    "programs count them. Name texts are shown in UTF-8. Writes nothing.\n"
    "\n"
    "Options:\n"
    "  --format F   text (aligned, the default), csv (RFC 4180, with a header row\n"
    "               number,stored,capitalised,uses,individual_uses,marriage_uses)\n"
    "               or json (one array of objects with those keys)\n"
    "  --order O    key (alphabetical, as the browser lists them; the default),\n"
    "               count (most used first) or number\n"
    "  --help       show this help\n";

constexpr OptionSpec kListOptions[] = {{"format", true}, {"order", true}, {"help", false}};

// The rows in the order asked for: by key (equal keys by number), by uses
// (most first, then as by key), or as they are (by number).
std::vector<const NameRow*> OrderRows(const Snapshot& snapshot, const std::string& order) {
  std::vector<const NameRow*> rows(snapshot.names.size());
  if (order == "number") {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = &snapshot.names[i];
    return rows;
  }
  std::vector<std::uint32_t> sorted = SortByKey(snapshot).order;
  if (order == "count") {
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
      return snapshot.names[a].uses() > snapshot.names[b].uses();
    });
  }
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = &snapshot.names[sorted[i]];
  return rows;
}

// Rows in key order lie all over memory: each is fetched some rows before
// it is written, and the texts of long names (kept apart) a few after that.
void Prefetch(const std::vector<const NameRow*>& rows, std::size_t i) {
  constexpr std::size_t kRowsAhead = 8, kTextsAhead = 4;
  if (i + kRowsAhead < rows.size()) {
    const char* row = reinterpret_cast<const char*>(rows[i + kRowsAhead]);
    __builtin_prefetch(row);
    __builtin_prefetch(row + sizeof(NameRow) - 1);
  }
  if (i + kTextsAhead < rows.size()) {
    __builtin_prefetch(rows[i + kTextsAhead]->stored.data());
    __builtin_prefetch(rows[i + kTextsAhead]->capitalised.data());
  }
}

// The most a text row takes: the fixed columns and two names of three
// bytes a character.
constexpr std::size_t kTextRowRoom = 8 + Utf8Room(19) + Utf8Room(17) + 3 * 20 + 1;

// Rows first..last-1, after the heading when asked.
void TextList(const std::vector<const NameRow*>& rows, std::size_t first, std::size_t last, bool heading,
              ReportBuffer& out) {
  if (heading) out.Done(Put(out.Room(100), "Number  Stored             Capitalised          Uses  Indiv   Marr\n"));
  for (std::size_t i = first; i < last; ++i) {
    Prefetch(rows, i);
    const NameRow& row = *rows[i];
    char* p = out.Room(kTextRowRoom);
    p = PutNumber(p, static_cast<unsigned long>(row.number), 6);
    p = Put(p, "  ");
    p = PutUtf8Padded(p, row.stored, 19);
    p = PutUtf8Padded(p, row.capitalised, 17);
    p = PutNumber(p, static_cast<unsigned long>(row.uses()), 7);
    p = PutNumber(p, static_cast<unsigned long>(row.individualUses), 7);
    p = PutNumber(p, static_cast<unsigned long>(row.marriageUses), 7);
    *p++ = '\n';
    out.Done(p);
  }
}

void CsvList(const std::vector<const NameRow*>& rows, std::size_t first, std::size_t last, bool heading,
             ReportBuffer& out) {
  if (heading) out.Done(Put(out.Room(100), "number,stored,capitalised,uses,individual_uses,marriage_uses\r\n"));
  for (std::size_t i = first; i < last; ++i) {
    Prefetch(rows, i);
    const NameRow& row = *rows[i];
    char* p = out.Room(4 * 20 + 2 * (2 + 2 * Utf8Room(17)) + 8);
    p = PutNumber(p, static_cast<unsigned long>(row.number));
    *p++ = ',';
    p = PutCsvUtf8(p, row.stored);
    *p++ = ',';
    p = PutCsvUtf8(p, row.capitalised);
    *p++ = ',';
    p = PutNumber(p, static_cast<unsigned long>(row.uses()));
    *p++ = ',';
    p = PutNumber(p, static_cast<unsigned long>(row.individualUses));
    *p++ = ',';
    p = PutNumber(p, static_cast<unsigned long>(row.marriageUses));
    p = Put(p, "\r\n");
    out.Done(p);
  }
}

std::string JsonList(const std::vector<const NameRow*>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const NameRow& row = *rows[i];
    nlohmann::ordered_json object = {{"number", row.number},
                                     {"stored", Cp437ToUtf8(row.stored)},
                                     {"capitalised", Cp437ToUtf8(row.capitalised)},
                                     {"uses", row.uses()},
                                     {"individual_uses", row.individualUses},
                                     {"marriage_uses", row.marriageUses}};
    out += i == 0 ? "\n  " : ",\n  ";
    out += object.dump();
  }
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

void ListNamesTo(ReportBuffer& out, const Snapshot& snapshot, const std::string& format, const std::string& order,
                 SideThreads& side) {
  const std::vector<const NameRow*> rows = OrderRows(snapshot, order);
  if (format == "json") {
    const std::string text = JsonList(rows);
    out.Done(Put(out.Room(text.size()), text));
    return;
  }
  // The rows are shared out evenly between the threads.
  const std::size_t parts = side.Count();
  std::vector<std::size_t> from(parts + 1);
  for (std::size_t k = 0; k <= parts; ++k) from[k] = rows.size() * k / parts;
  const auto write = [&](std::size_t first, std::size_t last, ReportBuffer& to) {
    if (format == "csv") {
      CsvList(rows, first, last, &to == &out, to);  // the first share alone has the heading
    } else {
      TextList(rows, first, last, &to == &out, to);  // the first share alone has the heading
    }
  };
  WriteInShares(side, out, from, kTextRowRoom, write);
}

}  // namespace

std::string ListNames(const Snapshot& snapshot, const std::string& format, const std::string& order) {
  ReportBuffer out(snapshot.names.size() * 70 + 100);
  SideThreads side(HelpersWanted());
  ListNamesTo(out, snapshot, format, order, side);
  return out.Take();
}

int RunListCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("list", arguments, kListOptions);
  if (parsed.has("help")) {
    out << kListUsage;
    return 0;
  }
  const std::string directory = OneDirectory("list", parsed);
  const std::string format = ChoiceOption(parsed, "format", {"text", "csv", "json"});
  const std::string order = ChoiceOption(parsed, "order", {"key", "count", "number"});
  SideThreads side(HelpersWanted());  // started now, to be ready once the files are read
  auto files = MakeHostFileServices();
  const Snapshot snapshot = ReadSnapshot(*files, DatabaseDirectory(directory), {}, side);
  if (snapshot.namesPresent < snapshot.nameCount) {
    throw UnreadableDatabase("NAME2.DAT ends after name " + std::to_string(snapshot.namesPresent) +
                             " of the " + std::to_string(snapshot.nameCount) +
                             " its header counts; 'kestrl4 check' tells more");
  }
  ReportBuffer report(out);
  ListNamesTo(report, snapshot, format, order, side);
  report.Finish();
  return 0;
}

}  // namespace k4
