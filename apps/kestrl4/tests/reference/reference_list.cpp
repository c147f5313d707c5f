// The snapshot, the capitalisation and list as first written.
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "reference.h"

namespace k4::reference {

std::string CsvField(std::string_view text);

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the characters from index `at`, upper-cased, are exactly `part`
// (the name must hold all of them). Compares in place: this runs for every
// name of every run.
bool UpperPartIs(const std::string& s, std::size_t at, std::string_view part) {
  if (at + part.size() > s.size()) return false;
  for (std::size_t k = 0; k < part.size(); ++k) {
    if (Upper(s[at + k]) != part[k]) return false;
  }
  return true;
}

}  // namespace

void CapitaliseName(std::string& name) {
  // Every position test uses the length on entry: only the last step
  // shortens the name.
  const std::size_t length = name.size();

  // Base form: capital first letter, the rest small. One- and two-letter
  // names are often initials or codes and keep their case.
  if (length > 2) {
    name[0] = Upper(name[0]);
    for (std::size_t i = 1; i < length; ++i) name[i] = Lower(name[i]);
  }

  // Names that are a regnal number or a country code as a whole.
  if (length == 3 && (UpperPartIs(name, 0, "III") || UpperPartIs(name, 0, "USA"))) {
    name = SortKey(name);
  } else if (length == 2 && UpperPartIs(name, 0, "IV")) {
    name = SortKey(name);
  }

  // Each word after a blank starts with a capital, except the connecting
  // words "or" and "of" inside the name.
  for (std::size_t blank = name.find(' '); blank != std::string::npos; blank = name.find(' ', blank + 1)) {
    const std::size_t p = blank + 1;
    if (p >= length) continue;
    if (UpperPartIs(name, p, "OR ") || UpperPartIs(name, p, "OF ")) {
      name[p] = Lower(name[p]);
      name[p + 1] = Lower(name[p + 1]);
    } else {
      name[p] = Upper(name[p]);
    }
  }

  // A word starts after punctuation too.
  for (const char mark : std::string_view(",()?][.\"-/")) {
    for (std::size_t i = name.find(mark); i != std::string::npos; i = name.find(mark, i + 1)) {
      if (i + 1 < length) name[i + 1] = Upper(name[i + 1]);
    }
  }

  // After an apostrophe: O'Brien, but the possessive 's stays small.
  for (std::size_t i = name.find('\''); i != std::string::npos; i = name.find('\'', i + 1)) {
    if (i + 2 >= length) continue;  // fewer than two characters follow
    if (UpperPartIs(name, i + 1, "S ")) {
      name[i + 1] = 's';
    } else {
      name[i + 1] = Upper(name[i + 1]);
    }
  }

  // McDonald, MacKay (and so every name beginning with Mac).
  if (length > 2 && UpperPartIs(name, 0, "MC")) name[2] = Upper(name[2]);
  if (length > 3 && UpperPartIs(name, 0, "MAC")) name[3] = Upper(name[3]);

  // The particle de at the start: de La Cruz.
  if (length > 3 && UpperPartIs(name, 0, "DE ")) {
    name[0] = 'd';
    name[1] = 'e';
  }

  while (!name.empty() && name.back() == ' ') name.pop_back();
}

namespace {

SlotMap MapOf(const std::vector<FieldSpec>& layout) {
  SlotMap map;
  for (const FieldSpec& field : layout) {
    if (field.role == FieldRole::kNameSlot) map.slots.push_back(field.offset);
    if (field.role == FieldRole::kStatus) map.status = field.offset;
  }
  return map;
}
const SlotMap& IndividualSlots() {
  static const SlotMap map = MapOf(IndividualLayout());
  return map;
}
const SlotMap& MarriageSlots() {
  static const SlotMap map = MapOf(MarriageLayout());
  return map;
}

// Adds one use per counted slot of records 1..count to uses[n] (n 1..N).
void CountUses(const FileBytes& file, int recordLength, int count, const SlotMap& map, int nameCount,
               std::vector<int>& uses) {
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(recordLength));
  for (int i = 1; i <= count; ++i) {
    const std::size_t start = static_cast<std::size_t>(i) * static_cast<std::size_t>(recordLength);
    if (start >= file.size()) break;  // zero bytes from here on: nothing counts
    const std::uint8_t* record = file.data() + start;
    if (start + static_cast<std::size_t>(recordLength) > file.size()) {
      std::fill(padded.begin(), padded.end(), 0);
      std::copy(file.begin() + static_cast<std::ptrdiff_t>(start), file.end(), padded.begin());
      record = padded.data();
    }
    if (record[map.status] == 'D') continue;
    for (const int offset : map.slots) {
      const auto n = static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
      if (n >= 1 && n <= nameCount) ++uses[static_cast<std::size_t>(n)];
    }
  }
}

}  // namespace

Snapshot TakeSnapshot(const DatabaseFiles& files) {
  Snapshot s;
  s.nameCount = HeaderCount(files.names, "NAME2.DAT");
  s.individualCount = HeaderCount(files.individuals, "INDIV2.DAT");
  s.marriageCount = HeaderCount(files.marriages, "MARR2.DAT");
  const int n = std::max<int>(s.nameCount, 0);
  const std::size_t whole = files.names.size() / kNameRecordLength;  // the header included
  s.namesPresent = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), whole - 1));
  s.names.resize(static_cast<std::size_t>(s.namesPresent));
  for (int k = 1; k <= s.namesPresent; ++k) {
    NameRow& row = s.names[static_cast<std::size_t>(k - 1)];
    row.number = static_cast<std::int16_t>(k);
    const auto field = std::span(files.names).subspan(static_cast<std::size_t>(k) * kNameRecordLength + 2, 17);
    std::string text = NameFieldText(field);
    row.stored = text;
    CapitaliseName(text);
    row.capitalised = text;
  }
  std::vector<int> individual(static_cast<std::size_t>(n) + 1), marriage(static_cast<std::size_t>(n) + 1);
  CountUses(files.individuals, kIndividualRecordLength, s.individualCount, IndividualSlots(), n, individual);
  CountUses(files.marriages, kMarriageRecordLength, s.marriageCount, MarriageSlots(), n, marriage);
  for (NameRow& row : s.names) {
    row.individualUses = individual[static_cast<std::size_t>(row.number)];
    row.marriageUses = marriage[static_cast<std::size_t>(row.number)];
  }
  return s;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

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

}  // namespace k4::reference
