// Test support: builds a Tavrel database (NAME2.DAT, INDIV2.DAT, MARR2.DAT)
// from a compact description, on the host or in memory, and takes files
// apart again for assertions.
//
//   testkit::DatabaseSpec db;
//   db.names = {"SMITH", "JONES"};
//   db.individuals = {{.slots = {{1, 1}, {24, 2}}}, {.slots = {{1, 2}}, .status = 'D'}};
//   db.marriages = {{.slots = {{5, 1}}}};
//   testkit::WriteDatabase(db, memoryFiles, "C:\\TVR\\");
//
// Fields the description does not name are filled with FillerByte, which is
// not all zero and includes bytes of 128 and more, so that a writer that does
// not carry a byte through unchanged is seen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "platform/memory_files.h"

namespace k4::testkit {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a string, and back (names and texts are byte strings).
Bytes ToBytes(std::string_view text);
std::string ToText(const Bytes& bytes);

// One name record: text (written cut to 17, then a NUL, then nameFill), or
// the raw 17-byte field when `field` is set; links as given (default 0).
struct NameSpec {
  NameSpec(const char* text) : text(text) {}  // NOLINT: implicit, for {"A", "B"}
  NameSpec(std::string text) : text(std::move(text)) {}  // NOLINT
  NameSpec(std::string text, std::int16_t left, std::int16_t right)
      : text(std::move(text)), left(left), right(right) {}
  static NameSpec RawField(Bytes field17, std::int16_t left = 0, std::int16_t right = 0);
  std::string text;
  std::optional<Bytes> field;
  std::int16_t left = 0, right = 0;
};

// One individual (24 slots) or marriage (5 slots): slot number -> name
// number (unnamed slots are 0), the status byte, every other byte FillerByte;
// or, when `raw` is set, exactly those bytes as the record.
struct IndividualSpec {
  std::map<int, std::int16_t> slots{};
  char status = ' ';
  std::optional<Bytes> raw{};  // 92 bytes
};
struct MarriageSpec {
  std::map<int, std::int16_t> slots{};
  char status = ' ';
  std::optional<Bytes> raw{};  // 28 bytes
};

// Changes to one file as built: the header, its size.
struct FileTweaks {
  std::optional<Bytes> header{};          // the first 21 bytes as they stand
  std::optional<std::string> countText{}; // header bytes 2-11 (cut or blank-padded to 10)
  std::optional<std::size_t> cutTo{};     // the file cut to this many bytes
  Bytes extra{};                          // bytes appended at the end
};

// A whole database. By default each header counts its records, as " <n>"
// padded with blanks in bytes 2-11, with FillerByte in bytes 1 and 12 on.
struct DatabaseSpec {
  std::vector<NameSpec> names{};
  std::vector<IndividualSpec> individuals{};
  std::vector<MarriageSpec> marriages{};
  std::uint8_t nameFill = 0;  // fill after a short name's NUL (0 or blank)
  FileTweaks nameFile{}, individualFile{}, marriageFile{};
};

struct DatabaseBytes {
  Bytes names{}, individuals{}, marriages{};  // NAME2.DAT, INDIV2.DAT, MARR2.DAT
};

// The filler byte at offset `offset` of record `record` (1 = header) of a
// file with records of `recordLength`; never the same for neighbours.
std::uint8_t FillerByte(int recordLength, int record, int offset);

// The three files' bytes for a description.
DatabaseBytes BuildDatabaseBytes(const DatabaseSpec& description);
// Writes the three files into an existing host directory.
void WriteDatabase(const DatabaseSpec& description, const std::string& hostDirectory);
// Puts the three files into memory under dosDirectory (ends with "\").
void WriteDatabase(const DatabaseSpec& description, MemoryFileServices& files, const std::string& dosDirectory);

// A fresh host directory (under $TMPDIR or /tmp, the host's temporary directory), removed with
// everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }   // no separator at the end
  std::string dosDirectory() const { return path_ + "\\"; }  // ends with "\", as a database directory
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A host file's bytes (throws std::runtime_error when it cannot be read).
Bytes ReadHostFile(const std::string& path);
// Writes bytes to a host file, replacing it.
void WriteHostFile(const std::string& path, const Bytes& bytes);
// A memory file's bytes (throws std::runtime_error when it is missing).
Bytes MemoryFile(const MemoryFileServices& files, const std::string& dosName);

// Data item n (1-based; record n + 1) of a file of recordLength-byte records.
Bytes RecordOf(const Bytes& file, int recordLength, int n);

// The name records of a NAME2.DAT image, header skipped, in file order.
struct NameRecordView {
  std::int16_t left;
  Bytes field;  // the 17 bytes of the name field
  std::int16_t right;
  std::string text() const;  // the name as a reader sees it
  bool operator==(const NameRecordView&) const = default;
};
std::vector<NameRecordView> NameRecordsOf(const Bytes& name2dat);
// The 24 name slots of individual n (slot 1 first) / 5 of marriage n.
std::vector<std::int16_t> IndividualSlots(const Bytes& indiv2dat, int n);
std::vector<std::int16_t> MarriageSlots(const Bytes& marr2dat, int n);
// Every entry of a work file image (25-byte records, record 1 first).
std::vector<NameEntry> WorkEntriesOf(const Bytes& workFile);

}  // namespace k4::testkit
