// The name record of NAME2.DAT: left link, the 17-byte name field, right
// link, each integer low byte first; the name is the field up to its first
// NUL, and a shorter name is written with one NUL and then the fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using testkit::Bytes;

// A name record as the file holds it, put together byte by byte.
Bytes Record(std::uint8_t leftLow, std::uint8_t leftHigh, const std::string& field17, std::uint8_t rightLow,
             std::uint8_t rightHigh) {
  // A wrong length is reported without stopping, because the fatal ASSERT form can only be used in
  // functions that return void.
  EXPECT_EQ(field17.size(), 17u) << "a test record's name field";
  Bytes bytes(field17.begin(), field17.end());
  bytes.insert(bytes.begin(), {leftLow, leftHigh});
  bytes.insert(bytes.end(), {rightLow, rightHigh});
  return bytes;
}

// The count is passed explicitly since a string made from a literal would end at its first NUL.
std::string Nuls(std::size_t n) { return std::string(n, '\0'); }
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// ---------------------------------------------------------------- layout

TEST(NameLayout, IsTheLeftLinkTheNameFieldAndTheRightLink) {
  const std::vector<FieldSpec>& layout = NameLayout();
  // This one is fatal because the loop below indexes three fields and would read past a shorter
  // layout.
  ASSERT_EQ(layout.size(), 3u);
  const FieldSpec expected[] = {{FieldKind::kInteger, FieldRole::kLink, 0, 2},
                                {FieldKind::kText, FieldRole::kNameText, 2, 17},
                                {FieldKind::kInteger, FieldRole::kLink, 19, 2}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layout[i].kind, expected[i].kind) << i;
    EXPECT_EQ(layout[i].role, expected[i].role) << i;
    EXPECT_EQ(layout[i].offset, expected[i].offset) << i;
    EXPECT_EQ(layout[i].width, expected[i].width) << i;
  }
  EXPECT_EQ(kNameTextWidth, 17);
  // The last field starts at 19 and is 2 wide, so it must end exactly at the record length of 21,
  // with no unused bytes behind it.
  EXPECT_EQ(layout.back().offset + layout.back().width, kNameRecordLength);
}

// ---------------------------------------------------------------- decode

TEST(NameRecordCodec, DecodesLinksLowByteFirstAndTheNameUpToItsFirstNul) {
  struct Case {
    const char* what;
    Bytes bytes;
    NameRecord record;
  };
  // The row without a NUL puts the letters R and S right behind the field: a reader that ran on
  // would return them as part of the name. As a link they give 0x53 * 256 + 0x52 = 0x5352. The row
  // starting with a NUL shows that later letters do not bring back a name. The link rows cover the
  // sign: 0x7F then 0xFF is 0xFF7F, which is -129.
  const std::vector<Case> cases = {
      {"NUL then NULs", Record(1, 0, "SMITH" + Nuls(12), 2, 0), {1, "SMITH", 2}},
      {"NUL then blanks", Record(1, 0, "SMITH" + Nuls(1) + Blanks(11), 2, 0), {1, "SMITH", 2}},
      {"NUL then other bytes", Record(1, 0, "SMITH" + Nuls(1) + "XYZXYZXYZXY", 2, 0), {1, "SMITH", 2}},
      {"17 bytes and no NUL", Record(0, 0, "ABCDEFGHIJKLMNOPQ", 'R', 'S'), {0, "ABCDEFGHIJKLMNOPQ", 0x5352}},
      {"16 bytes then the NUL", Record(0, 0, "ABCDEFGHIJKLMNOP" + Nuls(1), 0, 0), {0, "ABCDEFGHIJKLMNOP", 0}},
      {"NUL first", Record(0, 0, Nuls(1) + "SMITH" + Blanks(11), 0, 0), {0, "", 0}},
      {"all NULs", Record(0, 0, Nuls(17), 0, 0), {0, "", 0}},
      {"high bytes in the name", Record(0, 0, "\x8E" "RGER\xFF" + Nuls(11), 0, 0), {0, "\x8E" "RGER\xFF", 0}},
      {"links of -1 and -32768", Record(0xFF, 0xFF, "A" + Nuls(16), 0x00, 0x80), {-1, "A", -32768}},
      {"links of 32767 and 0x1234", Record(0xFF, 0x7F, "A" + Nuls(16), 0x34, 0x12), {32767, "A", 0x1234}},
      {"links of 128 and -129", Record(0x80, 0x00, "A" + Nuls(16), 0x7F, 0xFF), {128, "A", -129}},
  };
  for (const Case& c : cases) {
    const NameRecord got = DecodeNameRecord(c.bytes);
    EXPECT_EQ(got.left, c.record.left) << c.what;
    EXPECT_EQ(got.text, c.record.text) << c.what;
    EXPECT_EQ(got.right, c.record.right) << c.what;
  }
}

// ---------------------------------------------------------------- encode

TEST(NameRecordCodec, EncodesEveryByteWithTheNameCutOrEndedByANulThenTheFill) {
  struct Case {
    const char* what;
    NameRecord record;
    std::uint8_t fill;
    Bytes bytes;
  };
  // A 16-byte name leaves room for its NUL and no fill, a 17-byte name has no NUL at all, and a
  // longer one loses its end. The fill applies only behind the NUL, so an empty name with blank
  // fill is one NUL and 16 blanks. The link 300 is 1 * 256 + 44 and is stored as 44, 1.
  const std::vector<Case> cases = {
      {"NUL fill", {1, "SMITH", 2}, 0, Record(1, 0, "SMITH" + Nuls(12), 2, 0)},
      {"blank fill", {1, "SMITH", 2}, ' ', Record(1, 0, "SMITH" + Nuls(1) + Blanks(11), 2, 0)},
      {"empty, NUL fill", {0, "", 0}, 0, Record(0, 0, Nuls(17), 0, 0)},
      {"empty, blank fill", {0, "", 0}, ' ', Record(0, 0, Nuls(1) + Blanks(16), 0, 0)},
      {"16 bytes", {0, "ABCDEFGHIJKLMNOP", 0}, ' ', Record(0, 0, "ABCDEFGHIJKLMNOP" + Nuls(1), 0, 0)},
      {"17 bytes", {0, "ABCDEFGHIJKLMNOPQ", 0}, ' ', Record(0, 0, "ABCDEFGHIJKLMNOPQ", 0, 0)},
      {"cut to 17", {0, "ABCDEFGHIJKLMNOPQRSTU", 0}, 0, Record(0, 0, "ABCDEFGHIJKLMNOPQ", 0, 0)},
      {"high bytes", {-1, "\x8E" "RGER", -32768}, 0, Record(0xFF, 0xFF, "\x8E" "RGER" + Nuls(12), 0x00, 0x80)},
      {"links", {0x1234, "A", 300}, ' ', Record(0x34, 0x12, "A" + Nuls(1) + Blanks(15), 44, 1)},
  };
  for (const Case& c : cases) {
    Bytes bytes(kNameRecordLength, 0xEE);  // every byte must be written
    EncodeNameRecord(c.record, c.fill, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

// Every value at every byte position of a record whose name fills its field:
// the decoded record is what the rule gives, and encoding it again gives the
// same bytes, except that a NUL in the name field ends the name and the
// field is NUL-filled after it.
TEST(NameRecordCodec, EveryValueAtEveryPositionDecodesByTheRuleAndEncodesBack) {
  // No byte here is 0, so a NUL can only come from the value under test. The links are 0x4321 and
  // 0x8765, whose two bytes differ, so swapping them would show.
  const Bytes base = Record(0x21, 0x43, "ABCDEFGHIJKLMNOPQ", 0x65, 0x87);
  for (std::size_t p = 0; p < base.size(); ++p) {
    for (int v = 0; v < 256; ++v) {
      Bytes bytes = base;
      bytes[p] = static_cast<std::uint8_t>(v);
      std::string field(bytes.begin() + 2, bytes.begin() + 19);
      // The expected record is worked out here by plain shifts and a search, independent of the
      // codec. The right link starts as 0x8765 = 34661, which becomes -30875 as a signed 16-bit
      // number. If no NUL is found, substr takes the whole field.
      const NameRecord expected{static_cast<std::int16_t>(bytes[0] | bytes[1] << 8),
                                field.substr(0, field.find('\0')),
                                static_cast<std::int16_t>(bytes[19] | bytes[20] << 8)};
      const NameRecord got = DecodeNameRecord(bytes);
      // Fatal checks end the test at the first mismatch; the loops run through 21 * 256 = 5376
      // records and could otherwise repeat one fault thousands of times.
      ASSERT_EQ(got.left, expected.left) << "byte " << p << " = " << v;
      ASSERT_EQ(got.text, expected.text) << "byte " << p << " = " << v;
      ASSERT_EQ(got.right, expected.right) << "byte " << p << " = " << v;

      Bytes canonical = bytes;
      // Decoding drops what follows a NUL, so those bytes cannot come back. With a 0 at byte 7 the
      // name is "ABCDE", and bytes 7 to 18 are expected as 0. A 0 in a link is an ordinary value
      // and needs no such change.
      if (v == 0 && p >= 2 && p < 19) {
        std::fill(canonical.begin() + static_cast<std::ptrdiff_t>(p), canonical.begin() + 19, 0);
      }
      Bytes again(kNameRecordLength, 0xEE);
      EncodeNameRecord(got, 0, again);
      ASSERT_EQ(again, canonical) << "byte " << p << " = " << v;
    }
  }
}

TEST(NameRecordCodec, ARecordOfAnyOtherLengthIsRefused) {
  // The lengths include the name field alone (17), one byte less and one more than a record (20
  // and 22), and the work file's record (25). The encoder has to check the length before its first
  // write, or the comparison with the untouched bytes would fail.
  for (const std::size_t length : {0u, 17u, 20u, 22u, 25u}) {
    Bytes bytes(length, 'A');
    EXPECT_THROW(DecodeNameRecord(bytes), std::logic_error) << length;
    EXPECT_THROW(EncodeNameRecord({1, "A", 2}, 0, bytes), std::logic_error) << length;
    EXPECT_EQ(bytes, Bytes(length, 'A')) << "a refused encode writes nothing";
  }
}

// ---------------------------------------------------------------- name fields

TEST(NameField, ReadsUpToTheFirstNulOfTheSeventeenBytes) {
  struct Case {
    Bytes field;
    std::string text;
  };
  auto field = [](const std::string& s) { return testkit::ToBytes(s); };
  // The explicit length 6 keeps the NUL in the string; without it the literal would end there and
  // the field would come out one byte short.
  const std::vector<Case> cases = {
      {field(std::string("SMITH\0", 6) + std::string(11, '\0')), "SMITH"},
      {field(std::string("SMITH\0", 6) + std::string(11, ' ')), "SMITH"},
      {field(std::string("SMITH\0", 6) + "XYZXYZXYZXY"), "SMITH"},
      {field("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOPQ"},
      {field(std::string(17, '\0')), ""},
      {field(std::string("\0SMITH", 6) + std::string(11, ' ')), ""},
      {field("\x8E" "RGER" + std::string(12, '\0')), "\x8E" "RGER"},
      {field("ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNOPQ"},  // bytes after the field are not the name
  };
  // The failure message shows the field as text, since a list of byte values would be hard to
  // match to its row.
  for (const auto& c : cases) EXPECT_EQ(NameFieldText(c.field), c.text) << testkit::ToText(c.field);
}

TEST(NameField, IsCutToSeventeenOrEndedByOneNulThenTheFill) {
  struct Case {
    std::string text;
    std::uint8_t fill;
    std::string field;
  };
  // Here the field is built on its own, without links. The rows with 16, 17 and 21 letters stand
  // on both sides of the point where the closing NUL no longer fits.
  const std::vector<Case> cases = {
      {"SMITH", 0, std::string("SMITH") + std::string(12, '\0')},
      {"SMITH", ' ', std::string("SMITH\0", 6) + std::string(11, ' ')},
      {"", ' ', std::string(1, '\0') + std::string(16, ' ')},
      {"", 0, std::string(17, '\0')},
      {"ABCDEFGHIJKLMNOP", ' ', std::string("ABCDEFGHIJKLMNOP\0", 17)},
      {"ABCDEFGHIJKLMNOPQ", ' ', "ABCDEFGHIJKLMNOPQ"},
      {"ABCDEFGHIJKLMNOPQRSTU", 0, "ABCDEFGHIJKLMNOPQ"},
  };
  for (const auto& c : cases) {
    const auto field = MakeNameField(c.text, c.fill);
    EXPECT_EQ(std::string(field.begin(), field.end()), c.field) << c.text;
    // Reading the field back gives the first 17 bytes of the name whichever fill was used. This
    // holds because no name in the table contains a NUL itself.
    EXPECT_EQ(NameFieldText(field), c.text.substr(0, 17)) << c.text;
  }
}

}  // namespace
}  // namespace k4
