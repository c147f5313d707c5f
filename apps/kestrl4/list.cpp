// kestrl4 list: every name with its number, stored and shown text and its
// uses, as aligned text, CSV or JSON.
#include "list.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include "cli.h"
#include "commands.h"
#include "csv.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "report_text.h"
#include "tool_args.h"

namespace k4 {
namespace {

constexpr std::string_view kListUsage =
    "Usage: kestrl4 list DIR [--format text|csv|json] [--order key|count|number]\n"
    "\n"
    "Lists every name of the database in the directory DIR: its number, its\n"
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
    "  --help       show this help\n"
    "\n"
    "Exit status: 0 when the names are listed, 1 when a file of the database is\n"
    "missing or cannot be read, 2 when an argument is wrong or the database is too\n"
    "damaged to be read (a header under 21 bytes or with no record count, a name\n"
    "file that ends before the last name its header counts).\n";

constexpr OptionSpec kListOptions[] = {{"format", true}, {"order", true}, {"help", false}};

// The rows in the order asked for: as the browser lists them, by uses (most
// first, then as the browser lists them), or by number.
std::vector<const NameRow*> OrderRows(const Snapshot& snapshot, const std::string& order) {
  // The snapshot's own sequence is taken as number order, so nothing is sorted here.
  if (order == "number") {
    // Pointers into snapshot.names: the snapshot must outlive the rows and stay unchanged while
    // they are in use.
    std::vector<const NameRow*> rows;
    for (const NameRow& row : snapshot.names) rows.push_back(&row);
    return rows;
  }
  std::vector<const NameRow*> rows = InKeyOrder(snapshot);
  if (order == "count") {
    // The sort must be stable, as it is what keeps key order among equal counts: ADAMS 5, BAKER 9,
    // CLARK 5 become BAKER, ADAMS, CLARK.
    std::stable_sort(rows.begin(), rows.end(), [](const NameRow* a, const NameRow* b) { return a->uses() > b->uses(); });
  }
  return rows;
}

std::string TextList(const std::vector<const NameRow*>& rows) {
  std::string out = "Number  Stored             Capitalised          Uses  Indiv   Marr\n";
  // By the widths below a row takes 6+2+19+17+7+7+7 columns and a newline, 66 in all. The rest of
  // the 72 is room for accented letters, which need more than one byte in UTF-8. It is only a
  // reservation, and longer rows still fit.
  out.reserve(rows.size() * 72 + out.size());
  for (const NameRow* row : rows) {
    AppendRightAligned(out, row->number, 6);
    out += "  ";
    // A name has at most 17 characters, so 19 leaves two blanks before the next column. The second
    // name gets no gap of its own: the right-aligned count after it supplies one while it has
    // fewer than seven digits.
    AppendPaddedName(out, row->stored, 19);
    AppendPaddedName(out, row->shown, 17);
    AppendRightAligned(out, row->uses(), 7);
    AppendRightAligned(out, row->split.individualUses, 7);
    AppendRightAligned(out, row->split.marriageUses, 7);
    out += '\n';
  }
  return out;
}

std::string CsvList(const std::vector<const NameRow*>& rows) {
  // Lines end in CR LF, as RFC 4180 has them. Only the two names go through CsvField, since a
  // number can hold no comma or quote.
  std::string out = "number,stored,capitalised,uses,individual_uses,marriage_uses\r\n";
  for (const NameRow* row : rows) {
    out += std::to_string(row->number) + "," + CsvField(Cp437ToUtf8(row->stored)) + "," +
           CsvField(Cp437ToUtf8(row->shown)) + "," + std::to_string(row->uses()) + "," +
           std::to_string(row->split.individualUses) + "," + std::to_string(row->split.marriageUses) + "\r\n";
  }
  return out;
}

std::string JsonList(const std::vector<const NameRow*>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const NameRow& row = *rows[i];
    // An ordered_json keeps the keys as written here, where the plain json type would sort them by
    // name. The texts must be UTF-8 by now, because dump() throws on bytes that are not.
    const nlohmann::ordered_json object = {{"number", row.number},
                                           {"stored", Cp437ToUtf8(row.stored)},
                                           {"capitalised", Cp437ToUtf8(row.shown)},
                                           {"uses", row.uses()},
                                           {"individual_uses", row.split.individualUses},
                                           {"marriage_uses", row.split.marriageUses}};
    // The separator goes before each object, so no comma follows the last one. Objects are dumped
    // one at a time, which avoids holding a JSON tree of the whole database.
    out += i == 0 ? "\n  " : ",\n  ";
    out += object.dump();
  }
  // With no rows the result is "[]" on one line.
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace

// Does not reject unknown words: any other format gives text and any other order gives key order.
// A caller that takes them from a user has to check them first, as RunListCommand does with
// ChoiceOption.
std::string ListNames(const Snapshot& snapshot, const std::string& format, const std::string& order) {
  const std::vector<const NameRow*> rows = OrderRows(snapshot, order);
  if (format == "json") return JsonList(rows);
  if (format == "csv") return CsvList(rows);
  return TextList(rows);
}

int RunListCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("list", arguments, kListOptions);
  // Answered before the directory is asked for, so that 'list --help' works without DIR.
  if (parsed.has("help")) {
    out << kListUsage;
    return 0;
  }
  const std::string directory = OneDirectory("list", parsed);
  // Both choices are settled before the database is read, so a wrong word is reported without
  // waiting for the files.
  const std::string format = ChoiceOption(parsed, "format", {"text", "csv", "json"});
  const std::string order = ChoiceOption(parsed, "order", {"key", "count", "number"});
  auto files = MakeHostFileServices();
  const std::string dosDirectory = DatabaseDirectory(directory);
  const Snapshot snapshot = TakeSnapshot(ReadDatabaseFiles(*files, dosDirectory), *files, dosDirectory);
  // Comes before any output, so a name file that ends too early gives a message and not a partial
  // listing.
  RequireEveryName(snapshot, "'kestrl4 check' tells more");
  out << ListNames(snapshot, format, order);
  return 0;
}

}  // namespace k4
