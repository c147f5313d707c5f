// Record layouts of NAME2.DAT, INDIV2.DAT and MARR2.DAT, the integer codec, the header
// count and single-record access. Decoding and encoding both walk the same
// layout table, so the two directions cannot disagree about a field.
#include "dbfiles/records.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/fatal.h"
#include "platform/open_file.h"

namespace k4 {

// Moves database records between their on-disk bytes and decoded objects, driven by layout tables
// that give each field's kind, role, offset and width. A read fetches one whole record into a
// buffer and then decodes it; a write encodes into a buffer first and then transfers it. Name
// slots and the status byte are located by searching a table for their roles, once as indexes into
// a decoded record and once as raw byte offsets. The tables and the lookups derived from them are
// built on first use and then shared, unchanged, by later calls.
std::int16_t ParseRecordCount(std::span<const std::uint8_t> header21, const std::string& fileName) {
  // Bytes 2-11 hold the count as the database program printed it. Blanks,
  // tabs and line feeds do not end the number wherever they stand.
  const auto field = header21.subspan(1, 10);
  auto isSkipped = [](std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n'; };
  std::size_t i = 0;
  auto skip = [&] {
    while (i < field.size() && isSkipped(field[i])) ++i;
  };
  skip();
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  // The skip runs before the first digit and again after each one, so blanks inside the number
  // vanish: "12 3" gives 123, while "12A" stops at 12. With ten bytes at most, the value stays
  // below 10^10 and cannot overflow 64 bits before the range check.
  for (skip(); i < field.size() && field[i] >= '0' && field[i] <= '9'; skip()) {
    value = value * 10 + (field[i] - '0');
    ++i;
  }
  // A count written with a fraction is taken to the nearest whole number,
  // an exact half to the even one, as the database program's own reading
  // of a number does.
  if (i < field.size() && field[i] == '.') {
    ++i;
    int first = -1;       // the first fraction digit
    bool beyond = false;  // any non-zero digit after it
    for (skip(); i < field.size() && field[i] >= '0' && field[i] <= '9'; skip()) {
      if (first < 0) {
        first = field[i] - '0';
      } else if (field[i] != '0') {
        beyond = true;
      }
      ++i;
    }
    // Only the first fraction digit and whether anything non-zero follows it are needed. "2.5"
    // stays 2 because 2 is even, "3.5" becomes 4, and "2.501" becomes 3. A point with no digits
    // leaves first at -1 and rounds nothing.
    if (first > 5 || (first == 5 && (beyond || value % 2 == 1))) ++value;
  }
  // The sign is applied after rounding the magnitude, so "-3.5" gives -4 and "-2.5" gives -2,
  // mirroring the positive cases.
  if (negative) value = -value;
  // The check follows rounding because rounding can leave the range: "32767.5" becomes 32768 and
  // is refused.
  if (value < INT16_MIN || value > INT16_MAX) {
    throw ProgramEnd(1, "error: the record count in " + fileName + " is " + std::to_string(value) +
                            ", which does not fit a 16-bit count (-32768 to 32767)");
  }
  return static_cast<std::int16_t>(value);
}

// The file is closed before the count is parsed, so a bad count is reported with no file open. The
// full name, directory included, goes into that message.
std::int16_t ReadRecordCount(FileServices& files, const std::string& directory,
                             const std::string& fileName) {
  const std::string dosName = directory + fileName;
  std::array<std::uint8_t, kHeaderLength> header{};
  OpenFile file(files, files.OpenBytes(dosName));
  files.ReadBytes(file.get(), header);
  file.Close();
  return ParseRecordCount(header, dosName);
}

namespace {

// These helpers tie each role to its kind and width. Integers are always 2 bytes, which is what
// the codec handles. The slot, status, link and name text roles are searched for below; kCarried
// marks fields that are merely passed through.
constexpr FieldSpec Slot(int offset) { return {FieldKind::kInteger, FieldRole::kNameSlot, offset, 2}; }
constexpr FieldSpec Number(int offset) { return {FieldKind::kInteger, FieldRole::kCarried, offset, 2}; }
constexpr FieldSpec Text(int offset, int width) { return {FieldKind::kText, FieldRole::kCarried, offset, width}; }
constexpr FieldSpec Status(int offset) { return {FieldKind::kText, FieldRole::kStatus, offset, 1}; }
constexpr FieldSpec Link(int offset) { return {FieldKind::kInteger, FieldRole::kLink, offset, 2}; }
constexpr FieldSpec NameText(int offset) { return {FieldKind::kText, FieldRole::kNameText, offset, kNameTextWidth}; }

// Where a layout keeps its name slots and its status byte, as indexes into
// DecodedRecord::integers and ::texts.
struct FieldIndex {
  std::vector<std::size_t> slotToInteger;  // slot s at element s - 1
  std::size_t statusText = 0;
};

// Counts integers and texts separately, since a decoded record keeps them in two lists. In the
// marriage layout three numbers come first, so slot 1 is integer 3 and slot 5 is integer 7; the
// status byte follows two other texts and is text 2.
FieldIndex IndexOf(const std::vector<FieldSpec>& layout) {
  FieldIndex index;
  std::size_t integers = 0, texts = 0;
  for (const FieldSpec& f : layout) {
    if (f.kind == FieldKind::kInteger) {
      if (f.role == FieldRole::kNameSlot) index.slotToInteger.push_back(integers);
      ++integers;
    } else {
      if (f.role == FieldRole::kStatus) index.statusText = texts;
      ++texts;
    }
  }
  return index;
}

// Built on the first call, which in turn builds the layout, so the result does not depend on the
// order in which source files initialize their globals.
const FieldIndex& IndividualIndex() {
  static const FieldIndex index = IndexOf(IndividualLayout());
  return index;
}
const FieldIndex& MarriageIndex() {
  static const FieldIndex index = IndexOf(MarriageLayout());
  return index;
}

// A record with every integer 0 and every text of NUL bytes, sized to its layout.
void Blank(const std::vector<FieldSpec>& layout, DecodedRecord& record) {
  // Sizing both lists to the layout lets a new record be indexed by slot and encoded at once;
  // EncodeRecord throws on a record whose lists or text widths differ.
  record.integers.clear();
  record.texts.clear();
  for (const FieldSpec& f : layout) {
    if (f.kind == FieldKind::kInteger) {
      record.integers.push_back(0);
    } else {
      record.texts.emplace_back(static_cast<std::size_t>(f.width), '\0');
    }
  }
}

// Slots count from 1. A slot of 0 turns into a huge unsigned index, so it throws std::out_of_range
// just as one past the last slot does.
std::int16_t& SlotOf(DecodedRecord& record, const FieldIndex& index, int s) {
  return record.integers.at(index.slotToInteger.at(static_cast<std::size_t>(s - 1)));
}
std::int16_t SlotOf(const DecodedRecord& record, const FieldIndex& index, int s) {
  return record.integers.at(index.slotToInteger.at(static_cast<std::size_t>(s - 1)));
}
char StatusOf(const DecodedRecord& record, const FieldIndex& index) {
  return record.texts.at(index.statusText).at(0);
}

}  // namespace

const std::vector<FieldSpec>& IndividualLayout() {
  // Slot numbers come from the order of the Slot entries, not from their offsets, so moving an
  // entry renumbers slots for both lookups. The widths add up to 92 bytes: 28 integers take 56 and
  // the nine texts take 36.
  static const std::vector<FieldSpec> layout = {
      Slot(0),      Slot(2),  Slot(4),  Slot(6),  Slot(8),   // name slots 1-5
      Status(10),   Text(11, 4),                             // status byte, text 1
      Slot(15),     Slot(17), Slot(19), Slot(21),            // name slots 6-9
      Text(23, 4),                                           // text 2
      Slot(27),     Slot(29), Slot(31), Slot(33),            // name slots 10-13
      Text(35, 4),                                           // text 3
      Slot(39),     Slot(41), Slot(43), Slot(45),            // name slots 14-17
      Text(47, 4),                                           // text 4
      Slot(51),     Slot(53), Slot(55), Slot(57),            // name slots 18-21
      Text(59, 3),  Slot(62),                                // text 5, name slot 22
      Text(64, 3),  Slot(67),                                // text 6, name slot 23
      Text(69, 3),  Slot(72),                                // text 7, name slot 24
      Number(74),   Number(76), Number(78),                  // numbers 1-3
      Text(80, 10), Number(90),                              // text 8, number 4
  };
  return layout;
}

const std::vector<FieldSpec>& MarriageLayout() {
  // Here numbers precede the slots and the status byte comes last. Ten integers and 8 bytes of
  // text make 28 bytes.
  static const std::vector<FieldSpec> layout = {
      Number(0),  Number(2), Number(4),             // numbers 1-3
      Text(6, 4),                                   // text 1
      Slot(10),   Slot(12),  Slot(14),  Slot(16),   // name slots 1-4
      Text(18, 3), Slot(21),                        // text 2, name slot 5
      Number(23), Number(25),                       // numbers 4-5
      Status(27),                                   // status byte
  };
  return layout;
}

const std::vector<FieldSpec>& NameLayout() {
  // The order of the two links matters: the first is taken as left and the second as right when
  // the offsets are looked up.
  static const std::vector<FieldSpec> layout = {Link(0), NameText(2), Link(19)};  // left, text, right
  return layout;
}

// bytes must cover the whole layout, as subspan does not check its bounds.
void DecodeRecord(const std::vector<FieldSpec>& layout, std::span<const std::uint8_t> bytes,
                  DecodedRecord& record) {
  // A pass decodes every record into the same object, so its fields are
  // overwritten where they stand rather than built anew.
  std::size_t integers = 0, texts = 0;
  // This first pass only counts, so that the unchecked indexing in the second pass stays within
  // both lists.
  for (const FieldSpec& f : layout) ++(f.kind == FieldKind::kInteger ? integers : texts);
  record.integers.resize(integers);
  record.texts.resize(texts);
  integers = texts = 0;
  for (const FieldSpec& f : layout) {
    const auto field = bytes.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
    if (f.kind == FieldKind::kInteger) {
      record.integers[integers++] = DecodeInt16(field, 1);
    } else {
      record.texts[texts++].assign(field.begin(), field.end());
    }
  }
}

// The record must match the layout exactly. On a throw, bytes may already be partly written;
// WriteOne encodes into its own buffer, so the file is not touched then.
void EncodeRecord(const std::vector<FieldSpec>& layout, const DecodedRecord& record,
                  std::span<std::uint8_t> bytes) {
  std::size_t integer = 0, text = 0;
  for (const FieldSpec& f : layout) {
    auto field = bytes.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
    if (f.kind == FieldKind::kInteger) {
      const auto pair = EncodeInt16(record.integers.at(integer++));
      std::copy(pair.begin(), pair.end(), field.begin());
    } else {
      const std::string& value = record.texts.at(text++);
      // A shorter text would leave old bytes in the field and a longer one would run into the next
      // field, so neither is padded or cut.
      if (value.size() != field.size()) {
        throw std::logic_error("a text field of a record does not have its layout's width");
      }
      std::copy(value.begin(), value.end(), field.begin());
    }
  }
  // Too few values already threw in at(); this catches the opposite case, values left over that
  // the layout has no place for.
  if (integer != record.integers.size() || text != record.texts.size()) {
    throw std::logic_error("a record does not match its layout");
  }
}

IndividualRecord::IndividualRecord() { Blank(IndividualLayout(), *this); }
std::int16_t& IndividualRecord::slot(int s) { return SlotOf(*this, IndividualIndex(), s); }
std::int16_t IndividualRecord::slot(int s) const { return SlotOf(*this, IndividualIndex(), s); }
char IndividualRecord::status() const { return StatusOf(*this, IndividualIndex()); }

MarriageRecord::MarriageRecord() { Blank(MarriageLayout(), *this); }
std::int16_t& MarriageRecord::slot(int s) { return SlotOf(*this, MarriageIndex(), s); }
std::int16_t MarriageRecord::slot(int s) const { return SlotOf(*this, MarriageIndex(), s); }
char MarriageRecord::status() const { return StatusOf(*this, MarriageIndex()); }

namespace {

// Gives byte positions for callers that work on raw records, unlike IndexOf, which gives positions
// in the decoded lists. Individual slot 6 is at byte 15 here but is integer 5 there.
SlotOffsets OffsetsOf(const std::vector<FieldSpec>& layout) {
  SlotOffsets offsets;
  for (const FieldSpec& f : layout) {
    if (f.role == FieldRole::kNameSlot) offsets.slots.push_back(f.offset);
    if (f.role == FieldRole::kStatus) offsets.status = f.offset;
  }
  return offsets;
}

// kLength sets both the buffer size and the record length the file is opened with, so it must
// match the layout. The record is changed only after the transfer has succeeded.
template <int kLength>
void ReadOne(FileServices& files, const std::string& dosName, int n,
             const std::vector<FieldSpec>& layout, DecodedRecord& record) {
  std::array<std::uint8_t, kLength> buffer{};
  ReadRecordBytes(files, dosName, n, buffer);
  DecodeRecord(layout, buffer, record);
}

template <int kLength>
void WriteOne(FileServices& files, const std::string& dosName, int n,
              const std::vector<FieldSpec>& layout, const DecodedRecord& record) {
  std::array<std::uint8_t, kLength> buffer{};
  EncodeRecord(layout, record, buffer);
  WriteRecordBytes(files, dosName, n, buffer);
}

}  // namespace

const SlotOffsets& IndividualSlotOffsets() {
  static const SlotOffsets offsets = OffsetsOf(IndividualLayout());
  return offsets;
}
const SlotOffsets& MarriageSlotOffsets() {
  static const SlotOffsets offsets = OffsetsOf(MarriageLayout());
  return offsets;
}

void ReadRecordBytes(FileServices& files, const std::string& dosName, int n, std::span<std::uint8_t> bytes) {
  OpenFile file(files, files.OpenRecords(dosName, static_cast<int>(bytes.size())));
  // Record 1 holds the header, so data item 1 is record 2. An n of 0 would address the header
  // itself, which matters most in the write below.
  files.ReadRecord(file.get(), n + 1, bytes);
  file.Close();
}

void WriteRecordBytes(FileServices& files, const std::string& dosName, int n,
                      std::span<const std::uint8_t> bytes) {
  OpenFile file(files, files.OpenRecords(dosName, static_cast<int>(bytes.size())));
  files.WriteRecord(file.get(), n + 1, bytes);
  file.Close();
}

void ReadIndividual(FileServices& files, const std::string& directory, int n, IndividualRecord& record) {
  ReadOne<kIndividualRecordLength>(files, directory + kIndividualFileName, n, IndividualLayout(), record);
}
void WriteIndividual(FileServices& files, const std::string& directory, int n,
                     const IndividualRecord& record) {
  WriteOne<kIndividualRecordLength>(files, directory + kIndividualFileName, n, IndividualLayout(), record);
}
void ReadMarriage(FileServices& files, const std::string& directory, int n, MarriageRecord& record) {
  ReadOne<kMarriageRecordLength>(files, directory + kMarriageFileName, n, MarriageLayout(), record);
}
void WriteMarriage(FileServices& files, const std::string& directory, int n, const MarriageRecord& record) {
  WriteOne<kMarriageRecordLength>(files, directory + kMarriageFileName, n, MarriageLayout(), record);
}

// A field that starts with NUL gives an empty string. The length is limited first because first()
// requires that many bytes to exist.
std::string NameFieldText(std::span<const std::uint8_t> field17) {
  const auto field = field17.first(std::min<std::size_t>(field17.size(), kNameTextWidth));
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

// "SMITH" with a blank fill gives five letters, a NUL at index 5 and eleven blanks. A text of 17
// bytes or more leaves no room for a NUL, and NameFieldText then takes the full width.
std::array<std::uint8_t, kNameTextWidth> MakeNameField(const std::string& text, std::uint8_t fill) {
  std::array<std::uint8_t, kNameTextWidth> field{};
  field.fill(fill);
  const std::size_t length = std::min<std::size_t>(text.size(), field.size());
  std::copy_n(text.begin(), length, field.begin());
  if (length < field.size()) field[length] = 0;
  return field;
}

namespace {

// Where NameLayout() puts the two links and the text, 0-based.
struct NameOffsets {
  std::size_t left = 0, text = 0, right = 0;
};

const NameOffsets& NameRecordOffsets() {
  static const NameOffsets offsets = [] {
    NameOffsets o;
    int links = 0;
    for (const FieldSpec& f : NameLayout()) {
      const auto at = static_cast<std::size_t>(f.offset);
      if (f.role == FieldRole::kNameText) o.text = at;
      // The link count picks the target: the first link found sets left to 0, the next sets right
      // to 19.
      if (f.role == FieldRole::kLink) (links++ == 0 ? o.left : o.right) = at;
    }
    return o;
  }();
  return offsets;
}

// Checked up front because the integer codec and the copies that follow do no bounds checks of
// their own.
void RequireNameRecord(std::size_t size) {
  if (size != static_cast<std::size_t>(kNameRecordLength)) {
    throw std::logic_error("a name record has " + std::to_string(kNameRecordLength) + " bytes");
  }
}

}  // namespace

NameRecord DecodeNameRecord(std::span<const std::uint8_t> record21) {
  RequireNameRecord(record21.size());
  const NameOffsets& at = NameRecordOffsets();
  // DecodeInt16 takes 1-based positions while the offsets are 0-based, hence the added 1: the
  // right link at offset 19 is read from position 20.
  return NameRecord{DecodeInt16(record21, static_cast<int>(at.left) + 1),
                    NameFieldText(record21.subspan(at.text, kNameTextWidth)),
                    DecodeInt16(record21, static_cast<int>(at.right) + 1)};
}

// Decoding and encoding again need not restore the same bytes: whatever followed the NUL in the
// name field is dropped on reading and replaced by fill here.
void EncodeNameRecord(const NameRecord& record, std::uint8_t fill, std::span<std::uint8_t> record21) {
  RequireNameRecord(record21.size());
  const NameOffsets& at = NameRecordOffsets();
  const auto left = EncodeInt16(record.left);
  const auto field = MakeNameField(record.text, fill);
  const auto right = EncodeInt16(record.right);
  std::copy(left.begin(), left.end(), record21.begin() + static_cast<std::ptrdiff_t>(at.left));
  std::copy(field.begin(), field.end(), record21.begin() + static_cast<std::ptrdiff_t>(at.text));
  std::copy(right.begin(), right.end(), record21.begin() + static_cast<std::ptrdiff_t>(at.right));
}

}  // namespace k4
