// The record layouts of the database files, kept as data, the name record
// codec and the record access of INDIV2.DAT and MARR2.DAT. Every operation
// opens its file, transfers one record and closes it; failures end the run
// (FileError).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

constexpr int kNameRecordLength = 21;
constexpr int kIndividualRecordLength = 92;
constexpr int kMarriageRecordLength = 28;
constexpr int kHeaderLength = 21;
constexpr int kIndividualNameSlots = 24;
constexpr int kMarriageNameSlots = 5;
constexpr int kNameTextWidth = 17;  // the name text field of a name record

// 16-bit little-endian codec of every integer field. Inline: the census
// and the rewrite decode every name slot of every record.
inline std::array<std::uint8_t, 2> EncodeInt16(std::int16_t value) {
  const auto pattern = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(pattern & 0xFFu), static_cast<std::uint8_t>(pattern >> 8)};
}
// position: 1-based position of the low byte in buffer.
inline std::int16_t DecodeInt16(std::span<const std::uint8_t> buffer, int position) {
  const auto low = static_cast<std::uint16_t>(buffer[static_cast<std::size_t>(position - 1)]);
  const auto high = static_cast<std::uint16_t>(buffer[static_cast<std::size_t>(position)]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// The record count of a header (bytes 2-11 as a decimal number: blanks, tabs
// and line feeds skipped, an optional sign, digits and an optional fraction
// up to the first other byte, none gives 0; rounded to the nearest whole
// number, halves to even). A value outside 16 bits throws ProgramEnd naming
// fileName.
std::int16_t ParseRecordCount(std::span<const std::uint8_t> header21, const std::string& fileName);
// Opens directory + fileName for byte access, reads its first 21 bytes and
// closes it; returns ParseRecordCount of them.
std::int16_t ReadRecordCount(FileServices& files, const std::string& directory,
                             const std::string& fileName);

// One field of a fixed record layout.
enum class FieldKind { kInteger, kText };
enum class FieldRole { kNameSlot, kStatus, kCarried, kLink, kNameText };
struct FieldSpec {
  FieldKind kind;
  FieldRole role;
  int offset;  // 0-based
  int width;
};

// The fields of a record in file order; they cover every byte without gaps.
const std::vector<FieldSpec>& IndividualLayout();  // 37 fields
const std::vector<FieldSpec>& MarriageLayout();    // 13 fields
// A name record of NAME2.DAT: left link, name text, right link.
const std::vector<FieldSpec>& NameLayout();        // 3 fields

// A decoded record: integers and texts in file order, as the layout lists
// them. Nothing is trimmed or checked: encoding gives back the same bytes.
struct DecodedRecord {
  std::vector<std::int16_t> integers;
  std::vector<std::string> texts;  // each exactly its field's width
};

struct IndividualRecord : DecodedRecord {
  IndividualRecord();  // every integer 0, every text NUL bytes of its width
  // Name slot s (1..24) and the status byte, reached through the layout.
  std::int16_t& slot(int s);
  std::int16_t slot(int s) const;
  char status() const;
  bool deleted() const { return status() == 'D'; }
};
struct MarriageRecord : DecodedRecord {
  MarriageRecord();  // every integer 0, every text NUL bytes of its width
  std::int16_t& slot(int s);  // 1..5
  std::int16_t slot(int s) const;
  char status() const;
  bool deleted() const { return status() == 'D'; }
};

// One loop each way over a layout.
void DecodeRecord(const std::vector<FieldSpec>& layout, std::span<const std::uint8_t> bytes,
                  DecodedRecord& record);
void EncodeRecord(const std::vector<FieldSpec>& layout, const DecodedRecord& record,
                  std::span<std::uint8_t> bytes);

// Where a layout keeps its name slots (in slot order) and its status byte:
// 0-based byte offsets in the record, worked out from the layout above.
struct SlotOffsets {
  std::vector<int> slots;
  int status = 0;
};
const SlotOffsets& IndividualSlotOffsets();
const SlotOffsets& MarriageSlotOffsets();

// The files of a database directory, each name appended to the directory.
constexpr const char* kNameFileName = "NAME2.DAT";
constexpr const char* kIndividualFileName = "INDIV2.DAT";
constexpr const char* kMarriageFileName = "MARR2.DAT";
// The three files that make a database.
constexpr const char* kDatabaseFileNames[] = {kNameFileName, kIndividualFileName, kMarriageFileName};
// KESTRL4B's work file; NAME2.OLD, KESTRL4A's copy of the name file it
// replaces.
constexpr const char* kNewNameFileName = "NAME2.NEW";
constexpr const char* kOldNameFileName = "NAME2.OLD";
// KESTRL4B's temporary sort files.
constexpr const char* kSortFileNames[] = {"NAME2.XXX", "NAME2.XXY"};
// A header's count is a signed 16-bit number: at most this many records.
constexpr int kMostRecords = 32767;

// Record n + 1 of the file dosName as it stands on the disk, bytes.size()
// being the record length: opened, transferred and closed as the record
// operations below do, for passes that look at a few fields of every
// record and put the others back untouched.
void ReadRecordBytes(FileServices& files, const std::string& dosName, int n, std::span<std::uint8_t> bytes);
void WriteRecordBytes(FileServices& files, const std::string& dosName, int n,
                      std::span<const std::uint8_t> bytes);

// Individual n is record n + 1 of directory + "INDIV2.DAT"; marriage n of
// directory + "MARR2.DAT". The directory ends with a backslash.
void ReadIndividual(FileServices& files, const std::string& directory, int n, IndividualRecord& record);
void WriteIndividual(FileServices& files, const std::string& directory, int n, const IndividualRecord& record);
void ReadMarriage(FileServices& files, const std::string& directory, int n, MarriageRecord& record);
void WriteMarriage(FileServices& files, const std::string& directory, int n, const MarriageRecord& record);

// The name text of a name field: the bytes before the first NUL, or all 17.
std::string NameFieldText(std::span<const std::uint8_t> field17);
// A name field for text: cut to 17 bytes; a shorter one is followed by one
// NUL and then fill bytes (NUL or blank).
std::array<std::uint8_t, kNameTextWidth> MakeNameField(const std::string& text, std::uint8_t fill);

// A name record decoded through NameLayout(). text: the bytes before the
// first NUL of the field, or all 17.
struct NameRecord {
  std::int16_t left = 0;
  std::string text;
  std::int16_t right = 0;
};
// record21 is exactly kNameRecordLength bytes (std::logic_error otherwise).
NameRecord DecodeNameRecord(std::span<const std::uint8_t> record21);
// The text cut to 17 bytes; a shorter one is followed by one NUL then
// `fill` bytes (NUL for the work-file program, blank for the in-memory one).
void EncodeNameRecord(const NameRecord& record, std::uint8_t fill, std::span<std::uint8_t> record21);

}  // namespace k4
