/*
 * Checks how the records of INDIV2.DAT and MARR2.DAT become bytes and back, from single 16-bit
 * integers over field layouts and whole records to reading and writing in files. AllLayouts states
 * the expected shape of both record types once, and the layout and codec tests loop over it. The
 * record access tests write a small database before each test, keep its bytes, and compare whole
 * files afterwards, so that a change outside the intended bytes shows. A record counts from 0 in a
 * file, the header being 0, so item n starts at n times the record length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "platform/fatal.h"
#include "platform/memory_files.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using testkit::Bytes;

// ---------------------------------------------------------------- codec

struct Int16Case {
  // The low byte comes first in a file: -129 is 0xFF7F and is stored as 127, 255.
  std::int16_t value;
  std::uint8_t low, high;
};

TEST(Int16Codec, EncodesAndDecodesLowByteFirst) {
  const std::vector<Int16Case> cases = {
      {0, 0, 0},       {258, 2, 1},      {-1, 255, 255},  {-32768, 0, 128},
      {32767, 255, 127}, {1, 1, 0},      {256, 0, 1},     {-256, 0, 255},
      {255, 255, 0},   {-129, 127, 255}, {128, 128, 0},
  };
  for (const auto& c : cases) {
    const auto bytes = EncodeInt16(c.value);
    EXPECT_EQ(bytes[0], c.low) << c.value;
    EXPECT_EQ(bytes[1], c.high) << c.value;
    const std::array<std::uint8_t, 2> pair{c.low, c.high};
    EXPECT_EQ(DecodeInt16(pair, 1), c.value) << int{c.low} << "," << int{c.high};
  }
}

TEST(Int16Codec, EveryBytePairSurvivesDecodeThenEncode) {
  for (int low = 0; low < 256; ++low) {
    for (int high = 0; high < 256; ++high) {
      const std::array<std::uint8_t, 2> pair{static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
      // Decoding all 65,536 pairs and encoding them again proves that no two pairs share a value.
      // The check is fatal so that one fault does not produce thousands of messages.
      ASSERT_EQ(EncodeInt16(DecodeInt16(pair, 1)), pair) << low << "," << high;
    }
  }
}

TEST(Int16Codec, DecodesAtAOneBasedPosition) {
  // The position counts bytes, not integers, so reads may overlap: position 1 takes 9 and 0x34 for
  // 0x3409, and position 2 takes 0x34 and 0x12 for 0x1234.
  const std::array<std::uint8_t, 5> buffer{9, 0x34, 0x12, 0xFF, 0x7F};
  EXPECT_EQ(DecodeInt16(buffer, 1), 0x3409);
  EXPECT_EQ(DecodeInt16(buffer, 2), 0x1234);
  EXPECT_EQ(DecodeInt16(buffer, 4), 32767);
}

// ---------------------------------------------------------------- layouts

struct LayoutFacts {
  const char* file;
  // Held by reference, so the layout must outlive these facts; AllLayouts returns them by value,
  // but the layouts behind them are not copied.
  const std::vector<FieldSpec>& layout;
  int length;
  // The integers include those that are not name slots: INDIV2.DAT has 28 of them but only 24
  // slots.
  std::size_t fields, integers;
  std::vector<int> slotOffsets;  // slot 1 first
  int statusOffset;
  std::vector<int> textWidths;   // in file order, the status byte included
};

std::vector<LayoutFacts> AllLayouts() {
  // The figures must agree with each other. For INDIV2.DAT, 28 integers and 9 texts make 37
  // fields, and 28 * 2 + 36 bytes of text make 92. For MARR2.DAT, 10 and 3 make 13, and 20 + 8
  // make 28.
  return {
      {"INDIV2.DAT", IndividualLayout(), kIndividualRecordLength, 37, 28,
       {0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72},
       10, {1, 4, 4, 4, 4, 3, 3, 3, 10}},
      {"MARR2.DAT", MarriageLayout(), kMarriageRecordLength, 13, 10, {10, 12, 14, 16, 21}, 27, {4, 3, 1}},
  };
}

TEST(RecordLayouts, CoverEveryByteInOrderWithoutGaps) {
  for (const auto& facts : AllLayouts()) {
    // Holds where the next field has to start. Comparing it with the offset catches a gap as well
    // as an overlap, and after the last field it must equal the record length.
    int next = 0;
    for (const FieldSpec& f : facts.layout) {
      EXPECT_EQ(f.offset, next) << facts.file;
      EXPECT_GT(f.width, 0) << facts.file;
      if (f.kind == FieldKind::kInteger) {
        EXPECT_EQ(f.width, 2) << facts.file << " offset " << f.offset;
      }
      next = f.offset + f.width;
    }
    EXPECT_EQ(next, facts.length) << facts.file;
  }
}

TEST(RecordLayouts, PlaceNameSlotsStatusAndTextsWhereTheFilesHaveThem) {
  for (const auto& facts : AllLayouts()) {
    std::vector<int> slots, widths;
    std::size_t integers = 0;
    // The -1 stays if no status field is found. The count is needed too, because with two such
    // fields the offset would simply be that of the later one.
    int status = -1, statusFields = 0;
    for (const FieldSpec& f : facts.layout) {
      if (f.kind == FieldKind::kInteger) ++integers;
      if (f.kind == FieldKind::kText) widths.push_back(f.width);
      if (f.role == FieldRole::kNameSlot) {
        EXPECT_EQ(f.kind, FieldKind::kInteger);
        slots.push_back(f.offset);
      }
      if (f.role == FieldRole::kStatus) {
        EXPECT_EQ(f.kind, FieldKind::kText);
        status = f.offset;
        ++statusFields;
      }
    }
    EXPECT_EQ(facts.layout.size(), facts.fields) << facts.file;
    EXPECT_EQ(integers, facts.integers) << facts.file;
    EXPECT_EQ(slots, facts.slotOffsets) << facts.file;
    EXPECT_EQ(status, facts.statusOffset) << facts.file;
    EXPECT_EQ(statusFields, 1) << facts.file;
    EXPECT_EQ(widths, facts.textWidths) << facts.file;
  }
}

TEST(RecordLayouts, SlotOffsetsAreTakenFromTheLayouts) {
  for (const auto& facts : AllLayouts()) {
    // The record length tells the two kinds apart, 92 for individuals and 28 for marriages.
    const SlotOffsets& offsets =
        facts.length == kIndividualRecordLength ? IndividualSlotOffsets() : MarriageSlotOffsets();
    EXPECT_EQ(offsets.slots, facts.slotOffsets) << facts.file;
    EXPECT_EQ(offsets.status, facts.statusOffset) << facts.file;
  }
}

// ---------------------------------------------------------------- decode / encode

Bytes RandomBytes(std::mt19937& random, int length) {
  // Drawn as int and then narrowed, because the standard distribution does not support byte-sized
  // types.
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(static_cast<std::size_t>(length));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

TEST(RecordCodec, ReproducesEveryByteOfAnyRecord) {
  // A fixed seed lets a failing sample come up again on the next run.
  std::mt19937 random(20240611);
  for (const auto& facts : AllLayouts()) {
    // Three uniform records come before the random ones. As integers they are 0, -1 and 0x8080 =
    // -32640, so both signs and values with equal halves are covered.
    std::vector<Bytes> samples = {Bytes(static_cast<std::size_t>(facts.length), 0),
                                  Bytes(static_cast<std::size_t>(facts.length), 0xFF),
                                  Bytes(static_cast<std::size_t>(facts.length), 0x80)};
    for (int i = 0; i < 300; ++i) samples.push_back(RandomBytes(random, facts.length));
    for (const Bytes& bytes : samples) {
      // The general record type works for both layouts here. It starts without a shape of its own
      // being set, and the number of integers is checked after decoding.
      DecodedRecord record;
      DecodeRecord(facts.layout, bytes, record);
      EXPECT_EQ(record.integers.size(), facts.integers);
      // The starting value 0x5A occurs in none of the uniform samples, so a byte that the encoder
      // skips shows up there at once.
      Bytes again(bytes.size(), 0x5A);
      EncodeRecord(facts.layout, record, again);
      ASSERT_EQ(again, bytes) << facts.file;
    }
  }
}

TEST(RecordCodec, TextFieldsKeepNulsAndBlanksAtTheirFullWidth) {
  Bytes bytes(kIndividualRecordLength, 0);
  // Byte 10 is the status, which counts as text 0, so text 1 is bytes 11 to 14. Trimming or
  // stopping at a NUL would lose bytes that must be written back later.
  bytes[10] = ' ';
  bytes[12] = 'A';  // text 1 is NUL, 'A', NUL, NUL
  bytes[80] = ' ';
  bytes[89] = ' ';  // text 8 is blank, eight NULs, blank
  IndividualRecord record;
  DecodeRecord(IndividualLayout(), bytes, record);
  EXPECT_EQ(record.texts.at(0), " ");
  EXPECT_EQ(record.texts.at(1), std::string("\0A\0\0", 4));
  EXPECT_EQ(record.texts.at(8), " " + std::string(8, '\0') + " ");
}

TEST(RecordCodec, SlotsAndStatusAreReachedAtTheirOffsets) {
  for (const auto& facts : AllLayouts()) {
    Bytes bytes(static_cast<std::size_t>(facts.length), 0xEE);
    for (std::size_t s = 0; s < facts.slotOffsets.size(); ++s) {
      // Each slot gets its own value so that a mix-up shows. The index here starts at 0 while
      // slot() starts at 1, hence the 999 + s below: slot 1 holds 1000 and slot 24 holds 1023.
      const auto value = EncodeInt16(static_cast<std::int16_t>(1000 + s));
      bytes[static_cast<std::size_t>(facts.slotOffsets[s])] = value[0];
      bytes[static_cast<std::size_t>(facts.slotOffsets[s]) + 1] = value[1];
    }
    bytes[static_cast<std::size_t>(facts.statusOffset)] = 'D';
    if (facts.length == kIndividualRecordLength) {
      IndividualRecord record;
      DecodeRecord(facts.layout, bytes, record);
      for (int s = 1; s <= kIndividualNameSlots; ++s) EXPECT_EQ(record.slot(s), 999 + s);
      EXPECT_EQ(record.status(), 'D');
      EXPECT_TRUE(record.deleted());
    } else {
      MarriageRecord record;
      DecodeRecord(facts.layout, bytes, record);
      for (int s = 1; s <= kMarriageNameSlots; ++s) EXPECT_EQ(record.slot(s), 999 + s);
      EXPECT_EQ(record.status(), 'D');
      EXPECT_TRUE(record.deleted());
    }
  }
}

TEST(RecordCodec, OnlyACapitalDMarksADeletedRecord) {
  // Lower-case d, blank and NUL must all count as not deleted, and so must '\x84', which may be
  // negative where char is signed.
  for (const char status : {'D', 'd', ' ', '\0', 'L', '\x84'}) {
    Bytes individual(kIndividualRecordLength, 0), marriage(kMarriageRecordLength, 0);
    individual[10] = static_cast<std::uint8_t>(status);
    marriage[27] = static_cast<std::uint8_t>(status);
    IndividualRecord i;
    MarriageRecord m;
    DecodeRecord(IndividualLayout(), individual, i);
    DecodeRecord(MarriageLayout(), marriage, m);
    // The status is printed as a number, since a NUL or a high byte would be unreadable in the
    // message.
    EXPECT_EQ(i.deleted(), status == 'D') << int{status};
    EXPECT_EQ(m.deleted(), status == 'D') << int{status};
  }
}

TEST(RecordCodec, ChangingASlotChangesOnlyItsTwoBytes) {
  std::mt19937 random(7);
  const Bytes bytes = RandomBytes(random, kIndividualRecordLength);
  for (int s = 1; s <= kIndividualNameSlots; ++s) {
    IndividualRecord record;
    DecodeRecord(IndividualLayout(), bytes, record);
    // Flipping seven bits in both halves guarantees that both bytes change whatever the random
    // slot held. Adding 1 would usually alter only the low byte and leave the high one untested.
    record.slot(s) = static_cast<std::int16_t>(record.slot(s) ^ 0x7F7F);
    Bytes changed(bytes.size());
    EncodeRecord(IndividualLayout(), record, changed);
    std::vector<int> differing;
    for (int i = 0; i < kIndividualRecordLength; ++i) {
      if (changed[static_cast<std::size_t>(i)] != bytes[static_cast<std::size_t>(i)]) differing.push_back(i);
    }
    // Entry 0 of AllLayouts is INDIV2.DAT. The expected offset comes from those written-out
    // figures and not from the layout being tested.
    const int offset = AllLayouts()[0].slotOffsets[static_cast<std::size_t>(s - 1)];
    EXPECT_EQ(differing, (std::vector<int>{offset, offset + 1})) << "slot " << s;
  }
}

TEST(RecordCodec, ABlankRecordHasItsLayoutsShape) {
  IndividualRecord individual;
  MarriageRecord marriage;
  // The 0x33 shows that the encoder covers the whole record. A record that was never decoded must
  // already have its integers and full-width texts, and these come out as NULs, not blanks.
  Bytes bytes(kIndividualRecordLength, 0x33);
  EncodeRecord(IndividualLayout(), individual, bytes);
  EXPECT_EQ(bytes, Bytes(kIndividualRecordLength, 0));
  Bytes mbytes(kMarriageRecordLength, 0x33);
  EncodeRecord(MarriageLayout(), marriage, mbytes);
  EXPECT_EQ(mbytes, Bytes(kMarriageRecordLength, 0));
}

// ---------------------------------------------------------------- header counts

Bytes HeaderWithCount(const std::string& bytes2to11) {
  Bytes header(kHeaderLength, '9');  // digits around the field must not join it
  // The field is ten bytes, padded with blanks or cut, and byte 2 is index 1. With a 9 on either
  // side, reading one byte too many would turn "5" into another number.
  std::string field = bytes2to11;
  field.resize(10, ' ');
  std::copy(field.begin(), field.end(), header.begin() + 1);
  return header;
}

TEST(HeaderCount, ReadsBytesTwoToElevenAsADecimalNumber) {
  struct Case {
    std::string field;
    std::int16_t count;
  };
  // Blanks, tabs and line feeds are dropped before the number is formed, so "1 2. 9" is 12.9 and
  // gives 13. A second point or a stray sign ends the number: "12.7.9" is read as 12.7. Two of the
  // literals are split in the middle because "\034" and "\xB312" would each be taken as a single
  // escape.
  const std::vector<Case> cases = {
      {"5", 5},
      {"         5", 5},
      {" 1234", 1234},
      {"\t\t12", 12},
      {"\n12\n", 12},
      {" 1 2  3", 123},  // blanks inside the number are skipped as well
      {"1\t0\n0", 100},
      {"+7", 7},
      {"-7", -7},
      {" - 7", -7},
      {"+ 7", 7},
      {"", 0},
      {"          ", 0},
      {"\t\n \t", 0},
      {"NONE", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"12ABC34", 12},
      {"12-3", 12},
      {"12.7", 13},  // a fraction goes to the nearest whole number
      {"12.49", 12},
      {"12.51", 13},
      {"12.5", 12},  // an exact half goes to the even neighbour
      {"13.5", 14},
      {"13.50", 14},
      {"-2.5", -2},
      {"-2.6", -3},
      {".6", 1},
      {"1 2. 9", 13},
      {"12.", 12},
      {"12.7.9", 13},
      {"32767.4", 32767},
      {"\r12", 0},  // a carriage return is not one of the skipped bytes
      {"0000000042", 42},
      {"32767", 32767},
      {"-32768", -32768},
      {"0", 0},
      {"-0", 0},
      {std::string("12\0" "34", 5), 12},
      {"\xB3" "12", 0},
  };
  for (const auto& c : cases) {
    // The path only serves the error message, so it has no influence on these results.
    EXPECT_EQ(ParseRecordCount(HeaderWithCount(c.field), "C:\\TVR\\INDIV2.DAT"), c.count)
        << "\"" << c.field << "\"";
  }
}

TEST(HeaderCount, ACountBeyondSixteenBitsEndsTheRunNamingTheFile) {
  // The range is checked after blanks are dropped and the fraction is rounded: " 4 0 0 0 0" is
  // 40000, and "32767.5" goes to the even neighbour 32768, just too large. "32767.4" in the test
  // before still fits.
  for (const std::string field : {"32768", "-32769", "9999999999", "-999999999", " 4 0 0 0 0", "32767.5"}) {
    try {
      ParseRecordCount(HeaderWithCount(field), "C:\\TVR\\MARR2.DAT");
      ADD_FAILURE() << "no error for " << field;
    } catch (const FileError&) {
      ADD_FAILURE() << "a count is not a file failure";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status(), 1);
      EXPECT_NE(std::string(end.what()).find("C:\\TVR\\MARR2.DAT"), std::string::npos) << end.what();
      EXPECT_NE(std::string(end.what()).find("record count"), std::string::npos) << end.what();
    }
  }
}

// ---------------------------------------------------------------- record access

class RecordAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    description.names = {"SMITH", "JONES", "BROWN"};
    // Slots not named here are written as 0, and the other undescribed bytes get filler, so the
    // comparisons below also cover fields that no test mentions. Item 2 in both files is marked
    // deleted.
    description.individuals = {{.slots = {{1, 1}, {24, 2}}},
                        {.slots = {{6, 3}, {22, 1}}, .status = 'D'},
                        {.slots = {{5, 2}, {23, 3}}, .status = 'x'}};
    description.marriages = {{.slots = {{1, 1}, {5, 2}}}, {.slots = {{3, 3}}, .status = 'D'}};
    testkit::WriteDatabase(description, files, dir);
    // Taken after writing and before the test does anything, as the state that later comparisons
    // start from.
    before = {testkit::MemoryFile(files, dir + "INDIV2.DAT"), testkit::MemoryFile(files, dir + "MARR2.DAT")};
  }
  Bytes Individuals() { return testkit::MemoryFile(files, dir + "INDIV2.DAT"); }
  Bytes Marriages() { return testkit::MemoryFile(files, dir + "MARR2.DAT"); }

  MemoryFileServices files;
  const std::string dir = "C:\\TVR\\DATA\\";
  testkit::DatabaseSpec description;
  std::pair<Bytes, Bytes> before;
};

TEST_F(RecordAccess, ReadsIndividualNFromRecordNPlusOne) {
  for (int n = 1; n <= 3; ++n) {
    IndividualRecord record;
    ReadIndividual(files, dir, n, record);
    Bytes encoded(kIndividualRecordLength);
    EncodeRecord(IndividualLayout(), record, encoded);
    // Encoding the record again and comparing all 92 bytes checks the fields that have no accessor
    // in this test. Individual 1 is bytes 92 to 183, behind the header.
    EXPECT_EQ(encoded, Bytes(before.first.begin() + 92 * n, before.first.begin() + 92 * (n + 1))) << n;
    EXPECT_EQ(files.openHandles(), 0);
  }
  IndividualRecord first;
  ReadIndividual(files, dir, 1, first);
  EXPECT_EQ(first.slot(1), 1);
  EXPECT_EQ(first.slot(24), 2);
  EXPECT_FALSE(first.deleted());
  IndividualRecord second;
  ReadIndividual(files, dir, 2, second);
  EXPECT_EQ(second.slot(6), 3);
  EXPECT_TRUE(second.deleted());
}

TEST_F(RecordAccess, ReadsMarriageNFromRecordNPlusOne) {
  for (int n = 1; n <= 2; ++n) {
    MarriageRecord record;
    ReadMarriage(files, dir, n, record);
    Bytes encoded(kMarriageRecordLength);
    EncodeRecord(MarriageLayout(), record, encoded);
    // The same rule with 28-byte records: marriage 1 is bytes 28 to 55.
    EXPECT_EQ(encoded, Bytes(before.second.begin() + 28 * n, before.second.begin() + 28 * (n + 1))) << n;
  }
  MarriageRecord first;
  ReadMarriage(files, dir, 1, first);
  EXPECT_EQ(first.slot(1), 1);
  EXPECT_EQ(first.slot(5), 2);
  EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(RecordAccess, ReadingAndWritingBackLeavesTheFilesByteForByte) {
  // Going backwards makes each access find its own position instead of relying on where the one
  // before it ended.
  for (int n = 3; n >= 1; --n) {
    IndividualRecord record;
    ReadIndividual(files, dir, n, record);
    WriteIndividual(files, dir, n, record);
  }
  for (int n = 1; n <= 2; ++n) {
    MarriageRecord record;
    ReadMarriage(files, dir, n, record);
    WriteMarriage(files, dir, n, record);
  }
  EXPECT_EQ(Individuals(), before.first);
  EXPECT_EQ(Marriages(), before.second);
  EXPECT_EQ(files.openHandles(), 0);
}

// The bytes of a record travel as they stand, at record n + 1, through one
// open, transfer and close each.
TEST_F(RecordAccess, RawRecordsAreRecordNPlusOneByteForByte) {
  struct File {
    std::string name;
    int length, count;
    Bytes bytes;
  };
  for (const File& f : {File{dir + kIndividualFileName, kIndividualRecordLength, 3, before.first},
                        File{dir + kMarriageFileName, kMarriageRecordLength, 2, before.second}}) {
    Bytes expected = f.bytes;
    const auto length = static_cast<std::size_t>(f.length);
    for (int n = 1; n <= f.count; ++n) {
      // The buffer's size tells how much to read. It starts as 0xAA so that a read which leaves it
      // alone does not match.
      Bytes raw(length, 0xAA);
      ReadRecordBytes(files, f.name, n, raw);
      EXPECT_EQ(raw, Bytes(f.bytes.begin() + f.length * n, f.bytes.begin() + f.length * (n + 1))) << f.name << n;
      EXPECT_EQ(files.openHandles(), 0);
    }
    const Bytes changed(length, 0x84);
    WriteRecordBytes(files, f.name, 2, changed);
    // Only record 2 is replaced in the expected bytes, and comparing the whole file then also
    // shows that its length and the other records stay. For marriages this is the last record.
    std::copy(changed.begin(), changed.end(), expected.begin() + 2 * f.length);
    EXPECT_EQ(testkit::MemoryFile(files, f.name), expected) << f.name;
    EXPECT_EQ(files.openHandles(), 0);
  }
}

TEST_F(RecordAccess, ChangingSlotTwentyFourChangesOnlyBytesSeventyThreeAndFour) {
  IndividualRecord record;
  ReadIndividual(files, dir, 2, record);
  // The value is 0xFFFE in 16 bits, and slot 24 lies at offset 72, so bytes 256 and 257 of the
  // file change. Individual 2 is marked deleted, which does not prevent reading or writing it.
  record.slot(24) = -2;  // 0xFE 0xFF
  WriteIndividual(files, dir, 2, record);
  Bytes expected = before.first;
  expected[2 * 92 + 72] = 0xFE;
  expected[2 * 92 + 73] = 0xFF;
  EXPECT_EQ(Individuals(), expected);
}

TEST_F(RecordAccess, ChangingAMarriageSlotChangesOnlyItsBytes) {
  MarriageRecord record;
  ReadMarriage(files, dir, 2, record);
  record.slot(5) = 0x0203;
  WriteMarriage(files, dir, 2, record);
  Bytes expected = before.second;
  // Slot 5 is at offset 21, so the low byte 3 goes to byte 77 of the file and the high byte 2 to
  // byte 78.
  expected[2 * 28 + 21] = 3;
  expected[2 * 28 + 22] = 2;
  EXPECT_EQ(Marriages(), expected);
  EXPECT_EQ(Individuals(), before.first);
}

TEST_F(RecordAccess, WritesBackRawRecordsWithHighBytesAndNuls) {
  Bytes raw(kIndividualRecordLength, 0xFF);  // every number field 65535 as unsigned bytes
  std::fill(raw.begin() + 11, raw.begin() + 15, 0);  // text 1 all NUL
  raw[10] = 0;
  description.individuals = {{.raw = raw}};
  testkit::WriteDatabase(description, files, dir);
  IndividualRecord record;
  ReadIndividual(files, dir, 1, record);
  // Slot 3 is at offset 4, where both bytes are 0xFF, and these must read as -1 and not as 65535.
  // After the change only those two bytes may differ, with the NUL text and the high bytes kept.
  EXPECT_EQ(record.slot(3), -1);
  record.slot(3) = 7;
  WriteIndividual(files, dir, 1, record);
  raw[4] = 7;
  raw[5] = 0;
  EXPECT_EQ(testkit::RecordOf(Individuals(), kIndividualRecordLength, 1), raw);
}

TEST_F(RecordAccess, AMissingFileIsAnErrorAndIsNotCreated) {
  const std::string elsewhere = "C:\\NOWHERE\\";
  IndividualRecord record;
  MarriageRecord marriage;
  EXPECT_THROW(ReadIndividual(files, elsewhere, 1, record), FileError);
  // Writing has to open an existing file and must not create one: a new file would hold a single
  // record without a header. The checks below look for such a file and for handles left open by
  // the failures.
  EXPECT_THROW(WriteIndividual(files, elsewhere, 1, record), FileError);
  EXPECT_THROW(ReadMarriage(files, elsewhere, 1, marriage), FileError);
  EXPECT_THROW(WriteMarriage(files, elsewhere, 1, marriage), FileError);
  EXPECT_THROW(ReadRecordCount(files, elsewhere, "INDIV2.DAT"), FileError);
  EXPECT_FALSE(files.Exists(elsewhere + "INDIV2.DAT"));
  EXPECT_FALSE(files.Exists(elsewhere + "MARR2.DAT"));
  EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(RecordAccess, ReadsTheRecordCountsOfTheHeaders) {
  EXPECT_EQ(ReadRecordCount(files, dir, "INDIV2.DAT"), 3);
  EXPECT_EQ(ReadRecordCount(files, dir, "MARR2.DAT"), 2);
  // The name file keeps its count in the same place, so one function serves the three files.
  EXPECT_EQ(ReadRecordCount(files, dir, "NAME2.DAT"), 3);
  EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(RecordAccess, AHeaderShorterThanTwentyOneBytesIsAnError) {
  // The text reaches past bytes 2 to 11, so the count itself could be read, but the header as a
  // whole is shorter than 21 bytes and is refused.
  files.SetFile(dir + "MARR2.DAT", testkit::ToBytes(" 12       12345678"));
  EXPECT_THROW(ReadRecordCount(files, dir, "MARR2.DAT"), FileError);
  EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(RecordAccess, AnOverlargeCountNamesTheDatabaseFile) {
  // Replaces the real count in the header while the three records stay. 40000 does not fit in 16
  // bits, and the message must carry the full path, directory included.
  description.individualFile.countText = " 40000";
  testkit::WriteDatabase(description, files, dir);
  try {
    ReadRecordCount(files, dir, "INDIV2.DAT");
    FAIL() << "no error";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(std::string(end.what()).find(dir + "INDIV2.DAT"), std::string::npos) << end.what();
  }
  // The error arises after the file was opened, so this makes sure that the handle is released on
  // that way out too.
  EXPECT_EQ(files.openHandles(), 0);
}

// The same files on the host, through the real file services.
TEST(RecordAccessOnHost, ReadsChangesAndWritesBackARecordInPlace) {
  testkit::TempDir temp;
  testkit::DatabaseSpec description;
  description.names = {"SMITH", "JONES"};
  description.individuals = {{.slots = {{1, 1}}}, {.slots = {{2, 2}, {24, 1}}}};
  description.marriages = {{.slots = {{1, 2}}}};
  testkit::WriteDatabase(description, temp.path());
  const Bytes individuals = testkit::ReadHostFile(temp.file("INDIV2.DAT"));
  const Bytes marriages = testkit::ReadHostFile(temp.file("MARR2.DAT"));

  auto files = MakeHostFileServices();
  // The name is passed in lower case although the file was written as INDIV2.DAT, so the host
  // services must find it regardless of case.
  EXPECT_EQ(ReadRecordCount(*files, temp.dosDirectory(), "indiv2.dat"), 2);
  IndividualRecord record;
  ReadIndividual(*files, temp.dosDirectory(), 2, record);
  EXPECT_EQ(record.slot(24), 1);
  record.slot(24) = 0;
  WriteIndividual(*files, temp.dosDirectory(), 2, record);
  MarriageRecord marriage;
  ReadMarriage(*files, temp.dosDirectory(), 1, marriage);
  // Written back without a change, so MARR2.DAT must come out identical at the end.
  WriteMarriage(*files, temp.dosDirectory(), 1, marriage);
  // Gives up the services before the files are read directly, so the comparison uses what is on
  // disk once they are gone.
  files.reset();

  Bytes expected = individuals;
  // Slot 24 of individual 2 went from 1 to 0. Its two bytes are at 2 * 92 + 72 = 256 and 257, and
  // the rest of the file must match the bytes read at the start.
  expected[2 * 92 + 72] = 0;
  expected[2 * 92 + 73] = 0;
  EXPECT_EQ(testkit::ReadHostFile(temp.file("INDIV2.DAT")), expected);
  EXPECT_EQ(testkit::ReadHostFile(temp.file("MARR2.DAT")), marriages);
}

}  // namespace
}  // namespace k4
