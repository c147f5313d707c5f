// The glyph table against glibc's CP437 converter, the adapter's own glyphs
// for the control bytes, and the UTF-8 helpers.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace k4 {
namespace {

// One byte through iconv, CP437 to UTF-32LE.
char32_t IconvGlyph(iconv_t cd, std::uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  // A call with null buffers puts the converter back in its initial state, so that one byte's
  // result never depends on the bytes converted before it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  EXPECT_NE(r, static_cast<std::size_t>(-1)) << "byte " << int(byte);
  EXPECT_EQ(sizeof out - outLeft, 4u) << "byte " << int(byte);
  // The output is little-endian, lowest byte first: for byte 0xC9 it is 54 25 00 00, which makes
  // 0x2554, the corner ╔.
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp437Table, AgreesWithIconvOutsideTheControlBytes) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  // iconv_open signals failure with -1 cast to its type, not with null. The assertion ends the
  // test before the loop can use such a descriptor.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc lacks the CP437 converter";
  int compared = 0;
  for (int b = 0; b < 256; ++b) {
    // For these bytes the table holds pictures where iconv gives control codes, so the two cannot
    // agree; the next test covers them.
    if (b < 32 || b == 127) continue;
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(b)), IconvGlyph(cd, static_cast<std::uint8_t>(b)))
        << "byte " << b;
    ++compared;
  }
  iconv_close(cd);
  // 256 bytes less the 32 low ones and byte 127 leave 223, which proves that the loop skipped
  // nothing else.
  EXPECT_EQ(compared, 223);
}

TEST(Cp437Table, ControlBytesShowTheAdaptersGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
    const char* what;
  };
  const Case cases[] = {
      {0, U' ', "byte 0 is blank"},  {1, U'☺', "smiley"},     {2, U'☻', "black smiley"},
      {3, U'♥', "heart"},            {6, U'♠', "spade"},      {7, U'•', "bullet"},
      {10, U'◙', "inverse circle"},  {13, U'♪', "note"},      {16, U'►', "right pointer"},
      {17, U'◄', "Enter sign's left pointer"},                {19, U'‼', "double bang"},
      {24, U'↑', "up arrow"},        {25, U'↓', "down arrow"}, {26, U'→', "right arrow"},
      {27, U'←', "left arrow"},      {30, U'▲', "up triangle"}, {31, U'▼', "down triangle"},
      {127, U'⌂', "house"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << c.what;
  // None of the 256 is a control code a terminal would act on.
  for (int b = 0; b < 256; ++b) {
    const char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    // The ranges refused are U+0000 to U+001F and U+007F to U+009F. Byte 127 passes because its
    // glyph is the house, not U+007F.
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b;
  }
}

// The letters are A to Z, a to z and the bytes whose glyph is a Latin-1
// letter (U+00C0 to U+00FF but the signs of multiplication and division).
TEST(Cp437Table, LettersAreTheAsciiAndLatinOneLetters) {
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    const bool ascii = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    // Byte 0x81 shows ü, U+00FC, and counts as a letter; byte 0xE0 shows the Greek α, U+03B1,
    // which lies outside the range and does not.
    const bool latin = b >= 0x80 && glyph >= 0xC0 && glyph <= 0xFF && glyph != 0xD7 && glyph != 0xF7;
    EXPECT_EQ(IsCp437Letter(static_cast<std::uint8_t>(b)), ascii || latin) << b;
  }
}

TEST(Cp437Table, EveryByteButZeroComesBackFromItsGlyph) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows the same blank as byte 32, and the way back can name only
  // one of them: 32, as the last check says.
  for (int b = 1; b < 256; ++b) {
    const char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second) << "glyph of byte " << b << " used twice";
    EXPECT_EQ(UnicodeToCp437(g), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b))) << "byte " << b;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), std::optional<std::uint8_t>(32));
}

TEST(Cp437Table, LookAlikesMapToTheirTwinAndOthersToNothing) {
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> byte;
  };
  // ß and β share byte 0xE1 because the table has a single glyph for both. U+FFFD maps to nothing,
  // so input that failed to decode does not turn into a byte.
  const Case cases[] = {
      {U'ß', 0xE1}, {U'β', 0xE1}, {U'µ', 0xE6}, {U'μ', 0xE6}, {U'Ω', 0xEA}, {U'Ω', 0xEA},
      {U'é', 0x82}, {U'Ñ', 0xA5}, {U'€', std::nullopt}, {U'ő', std::nullopt},
      {U'中', std::nullopt}, {U'😀', std::nullopt}, {0xFFFD, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeToCp437(c.typed), c.byte) << "U+" << std::hex << int(c.typed);
}

TEST(Utf8, EncodesEachLengthAndReplacesWhatIsNoCharacter) {
  struct Case {
    char32_t cp;
    const char* utf8;
  };
  // The cases sit at the edges of the lengths: 0x7FF is the last code of two bytes, 0xFFFF the
  // last of three. 0xE9 is 11101001 in binary, split into 110-00011 and 10-101001, hence C3 A9. A
  // surrogate and a value past 0x10FFFF become U+FFFD.
  const Case cases[] = {
      {U'A', "A"},        {0xE9, "\xC3\xA9"},      {0x7FF, "\xDF\xBF"},       {0x2550, "\xE2\x95\x90"},
      {0xFFFF, "\xEF\xBF\xBF"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(c.cp), c.utf8) << std::hex << int(c.cp);
    std::size_t len = 0;
    const char32_t back = DecodeUtf8(c.utf8, len);
    EXPECT_EQ(len, std::strlen(c.utf8));
    const bool valid = c.cp < 0xD800 || (c.cp > 0xDFFF && c.cp <= 0x10FFFF);
    EXPECT_EQ(back, valid ? c.cp : char32_t{0xFFFD});
  }
}

TEST(Utf8, DecodingRefusesMalformedInputOneByteAtATime) {
  // In order: a stray continuation byte, a lead byte at the end, one followed by a plain
  // character, a cut three-byte form, two overlong forms of the slash, a surrogate, a value past
  // 0x10FFFF, and a byte that UTF-8 never uses.
  const char* bad[] = {"\x80", "\xC3", "\xC3(", "\xE2\x95", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                       "\xF4\x90\x80\x80", "\xFF"};
  for (const char* s : bad) {
    std::size_t len = 0;
    EXPECT_EQ(DecodeUtf8(s, len), 0xFFFDu) << s;
    // A length of 1 lets a caller step on and resume at the next byte: after the bad 0xC3 in the
    // third case, the bracket is still there to be decoded.
    EXPECT_EQ(len, 1u);
  }
}

TEST(Utf8, TheFirstMalformedByteIsFoundAndAWrittenReplacementCharacterIsNone) {
  // A cut or refused sequence is reported at its lead byte. A written U+FFFD decodes with length 3
  // and a malformed byte with length 1, which tells them apart. The last text is in two literals
  // because B is a hex digit and would join the escape before it.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", std::string::npos},           {"Jos\xC3\xA9", std::string::npos}, {"A\xEF\xBF\xBD", std::string::npos},
      {"\xF0\x9F\x98\x80!", std::string::npos}, {"ab\x80", 2},                {"M\xFCller", 1},
      {"Sm\xC3", 2},                     {"A\xC0\x80", 1},                   {"A\xED\xA0\x80" "B", 1},
  };
  for (const auto& [text, first] : cases) EXPECT_EQ(FirstNonUtf8Byte(text), first) << text;
  // Every byte alone: a character below 0x80, else malformed.
  for (int b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    EXPECT_EQ(FirstNonUtf8Byte(text), b < 0x80 ? std::string::npos : 0u) << b;
  }
}

TEST(Cp437ToUtf8, ConvertsAFrameAndTheMenuHint) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(Cp437ToUtf8(std::string("\x18 \x19 \x11\xC4\xD9", 7)), "↑ ↓ ◄─┘");
  // The length is given because the zero byte would otherwise end the string after A; it comes out
  // as a space.
  EXPECT_EQ(Cp437ToUtf8(std::string("A\0B", 3)), "A B");
  EXPECT_EQ(Cp437ToUtf8("M\x81ller \xDB\xB1"), "Müller █▒");
}

}  // namespace
}  // namespace k4
