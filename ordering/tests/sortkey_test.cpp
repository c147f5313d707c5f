/*
 * Checks the folding of a name into its key and the byte comparison of two keys separately, then
 * both together as the comparator of a sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ordering/ordering.h"

namespace k4 {
namespace {

TEST(SortKey, UpperCasesOnlyTheLettersAToZ) {
  EXPECT_EQ(SortKey("de Vries"), "DE VRIES");
  EXPECT_EQ(SortKey("McDonald's [x]"), "MCDONALD'S [X]");
  // The explicit length 6 keeps the bytes after the embedded NUL, where a plain literal would end
  // the string.
  EXPECT_EQ(SortKey(std::string("a\x84z\x00{`", 6)), std::string("A\x84Z\x00{`", 6));
  EXPECT_EQ(SortKey(""), "");
}

// Reduces a result to -1, 0 or 1, so the cases fix its sign but not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

struct OrderCase {
  std::string a, b;
  int sign;  // of CompareKeys(a, b)
};

TEST(CompareKeys, OrdersBytesUnsignedWithAPrefixFirst) {
  const std::vector<OrderCase> cases = {
      {"SMITH", "SMITH", 0},
      {"SMITH", "SMITHE", -1},
      {"SMITHE", "SMITH", 1},
      {"", "A", -1},
      {"", "", 0},
      {"Z", "[", -1},         // [ lies just above Z
      {"Z", "\x80", -1},      // accented letters after every letter
      {"\x7F", "\x80", -1},   // unsigned, not signed char order
      {"\xFF", "\x80", 1},
      {std::string("A\0", 2), "A", 1},  // a NUL byte still makes the key longer
      {std::string("A\0", 2), "AA", -1},
      {"MAYER", "MCDONALD", -1},
      {"SMITH", "Smith", -1},  // the comparison itself does not fold case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareKeys(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(CompareKeys, SortsNamesInTheDatabaseOrder) {
  std::vector<std::string> names = {"Mead", "McDonald", "\x8E" "rger", "MacKay", "Mayer",
                                    "de Vries", "MacDonald", "Dean", "[unknown]", "Smithe", "SMITH"};
  // Folding both sides makes de Vries DE VRIES, ahead of DEAN because a blank (0x20) is below A
  // (0x41); unfolded, its d (0x64) would fall after [ (0x5B).
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareKeys(SortKey(a), SortKey(b)) < 0;
  });
  // No two keys are equal, so the unstable std::sort has one possible result.
  const std::vector<std::string> expected = {"de Vries", "Dean", "MacDonald", "MacKay", "Mayer",
                                             "McDonald", "Mead", "SMITH", "Smithe", "[unknown]",
                                             "\x8E" "rger"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace k4
