// The ASCII letter case: only the 26 letters of each case change, for every
// one of the 256 byte values, alone or in a text.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii.h"

namespace k4 {
namespace {

static_assert(AsciiUpper('a') == 'A' && AsciiUpper('z') == 'Z' && AsciiUpper('{') == '{');
static_assert(AsciiLower('A') == 'a' && AsciiLower('Z') == 'z' && AsciiLower('@') == '@');

// The rule written out on byte values: small letters are 97 to 122, capitals
// 65 to 90, and the two cases lie 32 apart.
int UpperByRule(int b) { return b >= 97 && b <= 122 ? b - 32 : b; }
int LowerByRule(int b) { return b >= 65 && b <= 90 ? b + 32 : b; }

int Byte(char c) { return static_cast<unsigned char>(c); }

TEST(AsciiCase, EveryByteValueChangesOnlyIfItIsALetterOfTheOtherCase) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(Byte(AsciiUpper(c)), UpperByRule(b)) << "byte " << b;
    EXPECT_EQ(Byte(AsciiLower(c)), LowerByRule(b)) << "byte " << b;
  }
}

TEST(AsciiCase, ATextHasEachOfItsBytesFoldedAndKeepsItsLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));  // the NUL included
  const std::string upper = AsciiUpper(all), lower = AsciiLower(all);
  ASSERT_EQ(upper.size(), 256u);
  ASSERT_EQ(lower.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(Byte(upper[static_cast<std::size_t>(b)]), UpperByRule(b)) << "byte " << b;
    EXPECT_EQ(Byte(lower[static_cast<std::size_t>(b)]), LowerByRule(b)) << "byte " << b;
  }
  EXPECT_EQ(AsciiUpper(""), "");
  EXPECT_EQ(AsciiUpper("de Vries \x8E" "rger"), "DE VRIES \x8E" "RGER");
  EXPECT_EQ(AsciiLower("McDONALD'S [X]"), "mcdonald's [x]");
}

}  // namespace
}  // namespace k4
