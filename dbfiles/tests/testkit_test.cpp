// The test database builder is the ground truth of many other tests, so its
// files are checked here byte by byte against the file layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "testkit/testkit.h"

namespace k4 {
namespace {

using namespace testkit;

// Offsets count from 0 and are not checked, so the range must lie inside the file; the tests
// settle the sizes first.
std::string Field(const Bytes& file, std::size_t from, std::size_t length) {
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(from),
                     file.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// Slots are given as {slot, name number}. 0x0203 has two different bytes so that byte order shows,
// and the third name has 19 letters, two more than its field holds.
DatabaseSpec Sample() {
  DatabaseSpec description;
  description.names = {"SMITH", NameSpec("JONES", 1, 3), "ABCDEFGHIJKLMNOPQRS"};
  description.individuals = {{.slots = {{1, 1}, {24, 0x0203}}}, {.slots = {{6, 2}}, .status = 'D'}};
  description.marriages = {{.slots = {{5, 3}}, .status = 'x'}};
  return description;
}

TEST(TestkitBuild, LaysOutTheThreeFiles) {
  const DatabaseBytes db = BuildDatabaseBytes(Sample());
  // Each file is a header record of the same length as its data records, followed by those
  // records: 21 * (1 + 3), 92 * (1 + 2) and 28 * (1 + 1).
  ASSERT_EQ(db.names.size(), 21u * 4);
  ASSERT_EQ(db.individuals.size(), 92u * 3);
  ASSERT_EQ(db.marriages.size(), 28u * 2);
  EXPECT_EQ(Field(db.names, 1, 10), " 3        ");
  EXPECT_EQ(Field(db.individuals, 1, 10), " 2        ");
  EXPECT_EQ(Field(db.marriages, 1, 10), " 1        ");

  // Name 2 is record 3: links around a NUL-ended, NUL-filled name.
  EXPECT_EQ(Field(db.names, 42, 21), std::string("\1\0JONES", 7) + std::string(12, '\0') + std::string("\3\0", 2));
  // The two bytes skipped are the left link. A name that fills all 17 bytes loses the rest (here R
  // and S) and gets no closing NUL.
  EXPECT_EQ(Field(db.names, 63 + 2, 17), "ABCDEFGHIJKLMNOPQ");

  // Individual 1: slot 1 at bytes 1-2, slot 24 at bytes 73-74.
  EXPECT_EQ(db.individuals[92], 1);
  EXPECT_EQ(db.individuals[93], 0);
  // Low byte first: 0x0203 is stored as 3, then 2.
  EXPECT_EQ(db.individuals[92 + 72], 3);
  EXPECT_EQ(db.individuals[92 + 73], 2);
  EXPECT_EQ(db.individuals[92 + 10], ' ');
  EXPECT_EQ(db.individuals[184 + 10], 'D');
  // Slots are not evenly spaced: slot 6 is not at 2 * 5 = 10, which is the status byte, but at 15.
  EXPECT_EQ(db.individuals[184 + 15], 2);  // slot 6 of individual 2
  // Marriage 1: slot 5 at bytes 22-23, status byte 28.
  EXPECT_EQ(db.marriages[28 + 21], 3);
  EXPECT_EQ(db.marriages[28 + 27], 'x');
}

TEST(TestkitBuild, UnnamedSlotsAreZeroAndCarriedBytesAreFiller) {
  const DatabaseBytes db = BuildDatabaseBytes(Sample());
  // Unnamed slots must be 0 and not filler, or a test database would hold name uses its
  // description never asked for.
  EXPECT_EQ(IndividualSlots(db.individuals, 2),
            (std::vector<std::int16_t>{0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(MarriageSlots(db.marriages, 1), (std::vector<std::int16_t>{0, 0, 0, 0, 3}));
  // Text 8 of individual 2 and number 1 of marriage 1 hold filler.
  for (int i = 80; i < 90; ++i) EXPECT_EQ(db.individuals[static_cast<std::size_t>(184 + i)], FillerByte(92, 3, i));
  // FillerByte takes the record's place in the file, counting the header as 1, so marriage 1 is
  // record 2.
  EXPECT_EQ(db.marriages[28], FillerByte(28, 2, 0));
  // Filler is varied: some high bytes, no long runs of one value.
  std::set<std::uint8_t> seen;
  for (int i = 0; i < 92; ++i) seen.insert(FillerByte(92, 2, i));
  EXPECT_GT(seen.size(), 80u);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::uint8_t b) { return b >= 128; }));
  for (int i = 1; i < 92; ++i) EXPECT_NE(FillerByte(92, 2, i), FillerByte(92, 2, i - 1));
  // The same offset differs between records, so reading the wrong record shows up.
  EXPECT_NE(FillerByte(92, 2, 5), FillerByte(92, 3, 5));
}

TEST(TestkitBuild, TakesRawFieldsRecordsAndHeaders) {
  DatabaseSpec description;
  description.names = {NameSpec::RawField(ToBytes(std::string("AB\0CD", 5) + std::string(12, 'Z')), -1, 2)};
  Bytes raw(92);
  // Values run from 255 down to 164 without a repeat, so a single shifted byte would fail the
  // comparison.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(255 - i);
  description.individuals = {{.raw = raw}};
  description.nameFill = ' ';
  description.nameFile.header = ToBytes("H 77       tail......");
  description.individualFile.countText = "\t+5";
  description.marriageFile.cutTo = 10;
  description.marriageFile.extra = {1, 2};
  const DatabaseBytes db = BuildDatabaseBytes(description);
  EXPECT_EQ(Field(db.names, 0, 21), "H 77       tail......");
  const auto names = NameRecordsOf(db.names);
  // The header text says 77, yet one record comes back: the header's number does not decide how
  // many are returned.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].left, -1);
  EXPECT_EQ(names[0].right, 2);
  EXPECT_EQ(names[0].text(), "AB");
  EXPECT_EQ(RecordOf(db.individuals, 92, 1), raw);
  EXPECT_EQ(Field(db.individuals, 1, 10), "\t+5       ");
  // The cut comes before the extra bytes: 28 header bytes are cut to 10, then 2 are added.
  EXPECT_EQ(db.marriages.size(), 12u);
  EXPECT_EQ(db.marriages[10], 1);

  // nameFill is still a blank from above, but the NUL is written first and only the 14 bytes after
  // it are blanks.
  description.names = {"AB"};  // blank fill after the NUL
  EXPECT_EQ(Field(BuildDatabaseBytes(description).names, 23, 17), std::string("AB\0", 3) + std::string(14, ' '));
}

TEST(TestkitBuild, RefusesSlotsARecordDoesNotHave) {
  DatabaseSpec description;
  description.marriages = {{.slots = {{6, 1}}}};
  EXPECT_THROW(BuildDatabaseBytes(description), std::invalid_argument);
  // Cleared so that the next throw can come only from the individual's slot 0; slots count from 1.
  description.marriages = {};
  description.individuals = {{.slots = {{0, 1}}}};
  EXPECT_THROW(BuildDatabaseBytes(description), std::invalid_argument);
}

TEST(TestkitFiles, WritesTheSameBytesToMemoryAndToTheHost) {
  const DatabaseSpec description = Sample();
  const DatabaseBytes db = BuildDatabaseBytes(description);
  MemoryFileServices memory;
  WriteDatabase(description, memory, "C:\\DB\\");
  // Lower case and forward slashes must find the same file as the DOS spelling.
  EXPECT_EQ(MemoryFile(memory, "c:/db/name2.dat"), db.names);
  EXPECT_EQ(MemoryFile(memory, "C:\\DB\\INDIV2.DAT"), db.individuals);
  EXPECT_EQ(MemoryFile(memory, "C:\\DB\\MARR2.DAT"), db.marriages);
  EXPECT_THROW(MemoryFile(memory, "C:\\DB\\NAME2.NEW"), std::runtime_error);

  std::string kept;
  {
    // The inner block ends temp's life before the last check; the path is copied out because temp
    // is gone by then.
    TempDir temp;
    kept = temp.path();
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    EXPECT_EQ(temp.dosDirectory().back(), '\\');
    WriteDatabase(description, temp.path());
    EXPECT_EQ(ReadHostFile(temp.file("NAME2.DAT")), db.names);
    EXPECT_EQ(ReadHostFile(temp.file("INDIV2.DAT")), db.individuals);
    EXPECT_EQ(ReadHostFile(temp.file("MARR2.DAT")), db.marriages);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace k4
