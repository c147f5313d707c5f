// What the header sweeps share: the three files of a database, the small
// database they damage, and whole count fields (header bytes 2-11) as a
// damaged or hand-edited header may hold them, each with the count the
// rules read from it: blanks, tabs and line feeds skipped wherever they
// stand, one optional sign, the digits and a fraction, to the nearest whole
// number with halves to the even one, anything else ending the number; none
// when the value is outside 16 bits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "damaged_run.h"
#include "dbfiles/records.h"
#include "testkit/testkit.h"

namespace k4::damaged {

struct CountField {
  std::string text;  // bytes 2-11, padded with blanks to 10
  std::optional<int> count;
};

inline const std::vector<CountField>& CountFields() {
  static const std::vector<CountField> fields = {
      // signs
      {"+3", 3},
      {"-3", -3},
      {"        -3", -3},
      {"-1", -1},
      {"- 2", -2},
      {"--3", 0},
      {"+-3", 0},
      {"-+3", 0},
      {"3-", 3},
      {"-", 0},
      {"-0", 0},
      // blanks, tabs and line feeds between the digits
      {"1 2", 12},
      {"1\t2", 12},
      {"1\n2", 12},
      {"\t-\t4 ", -4},
      {"3 2 7 6 8", std::nullopt},
      {"\r3", 0},
      // a point with digits after it
      {"3.5", 4},
      {"2.5", 2},
      {"-2.5", -2},
      {"-3.5", -4},
      {"2.51", 3},
      {"2.4999999", 2},
      {"0.5", 0},
      {".6", 1},
      {"2 . 5 1", 3},
      {"3.", 3},
      {"1.5.9", 2},
      {"32767.5", std::nullopt},
      {"-32768.5", -32768},
      // exponent letters end the number
      {"1e3", 1},
      {"1E2", 1},
      {"3d", 3},
      {"2D1", 2},
      {"1e+3", 1},
      // past 16 bits
      {"32768", std::nullopt},
      {"65536", std::nullopt},
      {"65539", std::nullopt},
      {"-32769", std::nullopt},
      {"99999999", std::nullopt},
      {"9999999999", std::nullopt},
      {"-999999999", std::nullopt},
      {"-32768", -32768},
      {"0000000004", 4},
      // no digits at all
      {"", 0},
      {std::string(10, '\0'), 0},
      {std::string(10, '\xFF'), 0},
      {std::string("3\0" "9", 3), 3},
      {"\xFF" "3", 0},
      {"THREE", 0},
  };
  return fields;
}

// One of the three files of a DatabaseFiles.
struct FileOf {
  const char* name;
  ByteString DatabaseFiles::*bytes;
  bool DatabaseFiles::*missing;
  int recordLength;
};
inline constexpr FileOf kFiles[] = {
    {"NAME2.DAT", &DatabaseFiles::names, &DatabaseFiles::namesMissing, kNameRecordLength},
    {"INDIV2.DAT", &DatabaseFiles::individuals, &DatabaseFiles::individualsMissing, kIndividualRecordLength},
    {"MARR2.DAT", &DatabaseFiles::marriages, &DatabaseFiles::marriagesMissing, kMarriageRecordLength},
};

// Header bytes 2-11 of the file set to the field's text, padded with blanks.
inline void PutCountField(DatabaseFiles& db, const FileOf& file, const CountField& field) {
  std::string bytes = field.text;
  bytes.resize(10, ' ');
  std::copy(bytes.begin(), bytes.end(), (db.*file.bytes).begin() + 1);
}

// A share of the sweep that sets every header byte to every value, small
// enough to run beside the others: the count field (bytes 2-11) of one
// file, or the bytes no reader interprets (1 and 12-21), which are changed
// in all three headers at once since none of them may make a difference.
struct HeaderPart {
  const char* label;   // a test name
  const FileOf* file;  // the file whose count field changes; none for the uninterpreted bytes
  bool countField() const { return file != nullptr; }
  std::vector<int> offsets() const {  // 0-based
    std::vector<int> out;
    for (int offset = 0; offset < kHeaderLength; ++offset) {
      if ((offset >= 1 && offset <= 10) == countField()) out.push_back(offset);
    }
    return out;
  }
  // What a case changed, for a failure message.
  std::string Describe(int offset, int value) const {
    return std::string(file != nullptr ? file->name : "every header") + " byte " + std::to_string(offset + 1) +
           " set to " + std::to_string(value);
  }
  void Put(DatabaseFiles& db, int offset, int value) const {
    for (const FileOf& f : kFiles) {
      if (file != nullptr && file != &f) continue;
      (db.*f.bytes)[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
    }
  }
};
inline const HeaderPart kHeaderParts[] = {
    {"NameCount", &kFiles[0]},
    {"IndividualCount", &kFiles[1]},
    {"MarriageCount", &kFiles[2]},
    {"UninterpretedBytes", nullptr},
};

// Every byte of the part set to every value, each on a copy of `whole`,
// given to check(db, offset, value); after the first five cases that fail
// the rest are left, as those are enough to go on. Returns the cases run.
template <typename Check>
int SweepEveryValue(const HeaderPart& part, const DatabaseFiles& whole, const Check& check) {
  int cases = 0, failed = 0;
  for (const int offset : part.offsets()) {
    for (int value = 0; value <= 255; ++value) {
      DatabaseFiles db = whole;
      part.Put(db, offset, value);
      const bool failedBefore = ::testing::Test::HasFailure();
      check(db, offset, value);
      ++cases;
      if (::testing::Test::HasFailure() && !failedBefore && ++failed == 5) return cases;
    }
  }
  return cases;
}
inline std::string HeaderPartName(const testing::TestParamInfo<HeaderPart>& info) { return info.param.label; }

// Five names (two equal keys, one beyond every letter), four individuals and
// three marriages with a deleted record, a small d, repeated slots and slots
// outside the names.
inline DatabaseFiles SmallDatabase() {
  testkit::DatabaseSpec description;
  description.names = {"SMITH", "jones", "McDONALD", "Smith", "\x8E" "berg"};
  description.individuals = {{.slots = {{1, 1}, {2, 2}, {24, 3}}},
                             {.slots = {{1, 4}}, .status = 'D'},
                             {.slots = {{6, 5}, {7, -3}, {8, 99}}},
                             {.slots = {{22, 1}, {23, 1}}, .status = 'd'}};
  description.marriages = {{.slots = {{1, 1}, {5, 2}}}, {.slots = {{2, 3}}, .status = 'D'}, {.slots = {{3, 5}}}};
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return DatabaseFiles{bytes.names, bytes.individuals, bytes.marriages};
}
inline constexpr int kSmallDatabaseNames = 5;

}  // namespace k4::damaged
