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

void Append(std::string& out, long value, int width = 0) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(end - digits);
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(digits, end);
}

// The UTF-8 form of each CP437 byte, made once.
struct Utf8Table {
  Utf8Table() {
    for (int b = 0; b < 256; ++b) glyph[b] = Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
  }
  std::string glyph[256];
};
const Utf8Table& Glyphs() {
  static const Utf8Table table;
  return table;
}

// CP437 text in UTF-8, padded with blanks to `width` characters.
void AppendPadded(std::string& out, const std::string& cp437, std::size_t width) {
  const Utf8Table& table = Glyphs();
  for (const char c : cp437) out += table.glyph[static_cast<std::uint8_t>(c)];
  if (cp437.size() < width) out.append(width - cp437.size(), ' ');
}

// The first eight bytes of a key as one number, so that most comparisons
// of the sort are one integer comparison (keys hold no NUL, so the zero
// padding puts a prefix first, as the key order does).
std::uint64_t KeyPrefix(const std::string& key) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < key.size() ? static_cast<std::uint8_t>(key[i]) : 0u);
  }
  return prefix;
}

void OrderRows(std::vector<const NameRow*>& rows, const std::string& order) {
  if (order == "number") return;
  struct Keyed {
    std::uint64_t prefix;
    std::string key;
    const NameRow* row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (const NameRow* row : rows) {
    std::string key = SortKey(row->capitalised);
    keyed.push_back({KeyPrefix(key), std::move(key), row});
  }
  const auto byKey = [](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = CompareKeys(a.key, b.key);
    return c != 0 ? c < 0 : a.row->number < b.row->number;
  };
  if (order == "count") {
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.row->uses() != b.row->uses()) return a.row->uses() > b.row->uses();
      return byKey(a, b);
    });
  } else {
    std::sort(keyed.begin(), keyed.end(), byKey);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].row;
}

std::string TextList(const std::vector<const NameRow*>& rows) {
  std::string out;
  out.reserve(rows.size() * 72 + 100);
  out += "Number  Stored             Capitalised          Uses  Indiv   Marr\n";
  for (const NameRow* row : rows) {
    Append(out, row->number, 6);
    out += "  ";
    AppendPadded(out, row->stored, 19);
    AppendPadded(out, row->capitalised, 17);
    Append(out, row->uses(), 7);
    Append(out, row->individualUses, 7);
    Append(out, row->marriageUses, 7);
    out += '\n';
  }
  return out;
}

std::string CsvList(const std::vector<const NameRow*>& rows) {
  std::string out = "number,stored,capitalised,uses,individual_uses,marriage_uses\r\n";
  out.reserve(rows.size() * 48 + out.size());
  for (const NameRow* row : rows) {
    Append(out, row->number);
    out += ',';
    out += CsvField(Cp437ToUtf8(row->stored));
    out += ',';
    out += CsvField(Cp437ToUtf8(row->capitalised));
    out += ',';
    Append(out, row->uses());
    out += ',';
    Append(out, row->individualUses);
    out += ',';
    Append(out, row->marriageUses);
    out += "\r\n";
  }
  return out;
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

}  // namespace

std::string ListNames(const Snapshot& snapshot, const std::string& format, const std::string& order) {
  std::vector<const NameRow*> rows;
  rows.reserve(snapshot.names.size());
  for (const NameRow& row : snapshot.names) rows.push_back(&row);
  OrderRows(rows, order);
  if (format == "csv") return CsvList(rows);
  if (format == "json") return JsonList(rows);
  return TextList(rows);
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
  auto files = MakeHostFileServices();
  const Snapshot snapshot = TakeSnapshot(ReadDatabaseFiles(*files, DatabaseDirectory(directory)));
  if (snapshot.namesPresent < snapshot.nameCount) {
    throw UnreadableDatabase("NAME2.DAT ends after name " + std::to_string(snapshot.namesPresent) +
                             " of the " + std::to_string(snapshot.nameCount) +
                             " its header counts; 'kestrl4 check' tells more");
  }
  out << ListNames(snapshot, format, order);
  return 0;
}

}  // namespace k4
