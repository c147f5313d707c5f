/*
 * Turns a description of a small name database into the exact bytes of its three files, and takes
 * such files apart again. BuildDatabaseBytes makes each file the same way: a header record, one
 * record per described item, then the cuts and extra bytes that the file's tweaks ask for. The two
 * WriteDatabase overloads put the result on the host disk or into in-memory file services. The
 * readers further down work from plain bytes, so they serve equally for files built here and for
 * files a program has since rewritten. Bad descriptions and missing records are reported by
 * exceptions.
 */
#include "testkit/testkit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace k4::testkit {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Carries a name field byte for byte, for contents that encoding a text would not produce. The
// text stays empty, and BuildDatabaseBytes lays the field over the encoded record afterwards, so
// both links are still encoded normally.
NameSpec NameSpec::RawField(Bytes field17, std::int16_t left, std::int16_t right) {
  if (field17.size() != kNameTextWidth) throw std::invalid_argument("a raw name field has 17 bytes");
  NameSpec description(std::string{}, left, right);
  description.field = std::move(field17);
  return description;
}

// The value depends only on the record length, record number and offset, so the same description
// gives the same bytes on every run. Length 100, record 1, offset 0 gives 31 + 0 + 100 + 90 = 221.
// The next offset adds 7 and the next record adds 31, both modulo 256, so bytes that were shifted
// or moved to a neighbouring record show up.
std::uint8_t FillerByte(int recordLength, int record, int offset) {
  return static_cast<std::uint8_t>((record * 31 + offset * 7 + recordLength + 0x5A) & 0xFF);
}

namespace {

void Put(Bytes& out, std::size_t at, std::int16_t value) {
  const auto pair = EncodeInt16(value);
  out.at(at) = pair[0];
  out.at(at + 1) = pair[1];
}

// Record `record` (1 = header) of a file, every byte filler.
Bytes FillerRecord(int recordLength, int record) {
  Bytes bytes(static_cast<std::size_t>(recordLength));
  for (int i = 0; i < recordLength; ++i) bytes[static_cast<std::size_t>(i)] = FillerByte(recordLength, record, i);
  return bytes;
}

// The header record: filler, the count in bytes 2-11, then the tweaks.
Bytes HeaderRecord(int recordLength, std::size_t count, const FileTweaks& tweaks) {
  Bytes bytes = FillerRecord(recordLength, 1);
  std::string text = " " + std::to_string(count);
  if (tweaks.header) {
    if (tweaks.header->size() != kHeaderLength) throw std::invalid_argument("a raw header has 21 bytes");
    std::copy(tweaks.header->begin(), tweaks.header->end(), bytes.begin());
  }
  // A raw header keeps its own count bytes unless a count text is given as well; without a raw
  // header the count is always written.
  if (tweaks.countText || !tweaks.header) {
    text = tweaks.countText.value_or(text);
    // The field is exactly 10 characters: shorter text is padded with blanks and longer text is
    // cut. A count of 12 becomes a blank, 12 and seven more blanks.
    text.resize(10, ' ');
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
  }
  return bytes;
}

// A data record with filler, a status byte and name slots from a layout.
template <typename Record>
Bytes DataRecord(const std::vector<FieldSpec>& layout, int recordLength, int n, const Record& description) {
  // A raw record is used as it stands, so the status and slots of the same description have no
  // effect.
  if (description.raw) {
    if (description.raw->size() != static_cast<std::size_t>(recordLength)) {
      throw std::invalid_argument("a raw record must have the file's record length");
    }
    return *description.raw;
  }
  // The header is record 1, so item n is record n + 1 for the filler.
  Bytes bytes = FillerRecord(recordLength, n + 1);
  int slot = 0;
  for (const FieldSpec& f : layout) {
    const auto at = static_cast<std::size_t>(f.offset);
    if (f.role == FieldRole::kNameSlot) {
      // Slots are numbered from 1 in the order the layout lists them, and one the description does
      // not mention is written as 0, not left as filler.
      const auto it = description.slots.find(++slot);
      Put(bytes, at, it == description.slots.end() ? std::int16_t{0} : it->second);
    } else if (f.role == FieldRole::kStatus) {
      bytes.at(at) = static_cast<std::uint8_t>(description.status);
    }
  }
  // Checked after the layout loop because only then does slot hold the number of name slots the
  // layout has.
  for (const auto& [s, value] : description.slots) {
    if (s < 1 || s > slot) throw std::invalid_argument("no name slot " + std::to_string(s));
  }
  return bytes;
}

// The cut comes before the extra bytes, so cutTo measures the records alone: 100 bytes with cutTo
// 90 and 3 extra bytes end as 93. A cutTo at or beyond the size changes nothing. The header's
// count is not adjusted, so a file can disagree with its own header.
void Finish(Bytes& file, const FileTweaks& tweaks) {
  if (tweaks.cutTo && *tweaks.cutTo < file.size()) file.resize(*tweaks.cutTo);
  file.insert(file.end(), tweaks.extra.begin(), tweaks.extra.end());
}

void Append(Bytes& file, const Bytes& record) { file.insert(file.end(), record.begin(), record.end()); }

// Where a name record keeps its 17-byte text field, for raw fields that the
// codec would not write as they are.
std::ptrdiff_t NameTextOffset() {
  for (const FieldSpec& f : NameLayout())
    if (f.role == FieldRole::kNameText) return f.offset;
  throw std::logic_error("the name layout has no text field");
}

}  // namespace

DatabaseBytes BuildDatabaseBytes(const DatabaseSpec& description) {
  DatabaseBytes db;

  db.names = HeaderRecord(kNameRecordLength, description.names.size(), description.nameFile);
  for (const NameSpec& name : description.names) {
    Bytes record(kNameRecordLength);
    EncodeNameRecord({name.left, name.text, name.right}, description.nameFill, record);
    // Must follow the encoding, which would otherwise overwrite the raw field.
    if (name.field) std::copy(name.field->begin(), name.field->end(), record.begin() + NameTextOffset());
    Append(db.names, record);
  }
  Finish(db.names, description.nameFile);

  db.individuals = HeaderRecord(kIndividualRecordLength, description.individuals.size(), description.individualFile);
  for (std::size_t i = 0; i < description.individuals.size(); ++i) {
    Append(db.individuals, DataRecord(IndividualLayout(), kIndividualRecordLength, static_cast<int>(i + 1),
                                      description.individuals[i]));
  }
  Finish(db.individuals, description.individualFile);

  db.marriages = HeaderRecord(kMarriageRecordLength, description.marriages.size(), description.marriageFile);
  for (std::size_t i = 0; i < description.marriages.size(); ++i) {
    Append(db.marriages,
           DataRecord(MarriageLayout(), kMarriageRecordLength, static_cast<int>(i + 1), description.marriages[i]));
  }
  Finish(db.marriages, description.marriageFile);
  return db;
}

void WriteDatabase(const DatabaseSpec& description, const std::string& hostDirectory) {
  const DatabaseBytes db = BuildDatabaseBytes(description);
  const std::filesystem::path dir(hostDirectory);
  WriteHostFile((dir / "NAME2.DAT").string(), db.names);
  WriteHostFile((dir / "INDIV2.DAT").string(), db.individuals);
  WriteHostFile((dir / "MARR2.DAT").string(), db.marriages);
}

// The directory is joined to the file names as it is, so it has to end with its own separator.
void WriteDatabase(const DatabaseSpec& description, MemoryFileServices& files, const std::string& dosDirectory) {
  DatabaseBytes db = BuildDatabaseBytes(description);
  files.SetFile(dosDirectory + "NAME2.DAT", std::move(db.names));
  files.SetFile(dosDirectory + "INDIV2.DAT", std::move(db.individuals));
  files.SetFile(dosDirectory + "MARR2.DAT", std::move(db.marriages));
}

TempDir::TempDir() {
  // A name no other run can have made: created only when it was not there.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::filesystem::path dir = base / (std::string("kestrl4-test-") + suffix);
    std::error_code error;
    // A false result without an error means that the name is already taken, and the loop tries
    // another; a real error ends the search at once.
    if (std::filesystem::create_directory(dir, error)) {
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
      path_ = dir.string();
      return;
    }
    if (error) throw std::runtime_error("cannot make a directory in " + base.string() + ": " + error.message());
  }
  throw std::runtime_error("cannot make a directory in " + base.string());
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators take every byte, where formatted reading would skip white space.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers both opening
  // and writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes MemoryFile(const MemoryFileServices& files, const std::string& dosName) {
  auto bytes = files.GetFile(dosName);
  if (!bytes) throw std::runtime_error("no file " + dosName + " in memory");
  return *bytes;
}

// Item 0 is the header, and item n starts n record lengths in. With length 100, item 2 is bytes
// 200 to 299 and needs a file of at least 300 bytes.
Bytes RecordOf(const Bytes& file, int recordLength, int n) {
  const auto start = static_cast<std::size_t>(n) * static_cast<std::size_t>(recordLength);
  if (start + static_cast<std::size_t>(recordLength) > file.size()) {
    throw std::out_of_range("the file holds no record for item " + std::to_string(n));
  }
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
               file.begin() + static_cast<std::ptrdiff_t>(start) + recordLength);
}

std::string NameRecordView::text() const { return NameFieldText(field); }

// Goes by the file's size and not by the header's count, so names past the count are returned too.
// Starting one record in skips the header, and an incomplete record at the end is left out.
std::vector<NameRecordView> NameRecordsOf(const Bytes& name2dat) {
  std::vector<NameRecordView> records;
  for (std::size_t at = kNameRecordLength; at + kNameRecordLength <= name2dat.size(); at += kNameRecordLength) {
    const std::span<const std::uint8_t> r(name2dat.data() + at, kNameRecordLength);
    const NameRecord decoded = DecodeNameRecord(r);
    // The field is kept undecoded beside the links, so that a test can compare its exact bytes;
    // text() decodes it on request.
    const auto field = r.subspan(static_cast<std::size_t>(NameTextOffset()), kNameTextWidth);
    records.push_back({decoded.left, Bytes(field.begin(), field.end()), decoded.right});
  }
  return records;
}

namespace {
template <typename Record>
std::vector<std::int16_t> SlotsOf(const std::vector<FieldSpec>& layout, int length, int slots,
                                  const Bytes& file, int n) {
  Record record;
  DecodeRecord(layout, RecordOf(file, length, n), record);
  std::vector<std::int16_t> values;
  // Slots count from 1, so slot s ends up at index s - 1 of the result.
  for (int s = 1; s <= slots; ++s) values.push_back(record.slot(s));
  return values;
}
}  // namespace

std::vector<std::int16_t> IndividualSlots(const Bytes& indiv2dat, int n) {
  return SlotsOf<IndividualRecord>(IndividualLayout(), kIndividualRecordLength, kIndividualNameSlots,
                                   indiv2dat, n);
}

std::vector<std::int16_t> MarriageSlots(const Bytes& marr2dat, int n) {
  return SlotsOf<MarriageRecord>(MarriageLayout(), kMarriageRecordLength, kMarriageNameSlots, marr2dat, n);
}

// Work files are read from offset 0, with no header record to skip; an incomplete last record is
// ignored.
std::vector<NameEntry> WorkEntriesOf(const Bytes& workFile) {
  std::vector<NameEntry> entries;
  for (std::size_t at = 0; at + kWorkRecordLength <= workFile.size(); at += kWorkRecordLength) {
    entries.push_back(DecodeWorkRecord(std::span<const std::uint8_t>(workFile.data() + at, kWorkRecordLength)));
  }
  return entries;
}

}  // namespace k4::testkit
