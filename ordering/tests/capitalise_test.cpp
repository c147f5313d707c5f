#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordering/ordering.h"

namespace k4 {
namespace {

struct CapitaliseCase {
  std::string input;
  std::string expected;
};

std::string Capitalised(std::string name) {
  CapitaliseName(name);
  return name;
}

class CapitaliseTest : public ::testing::TestWithParam<CapitaliseCase> {};

TEST_P(CapitaliseTest, GivesTheStandardForm) {
  EXPECT_EQ(Capitalised(GetParam().input), GetParam().expected) << "input \"" << GetParam().input << "\"";
}

// The worked results that the database owners agreed on.
INSTANTIATE_TEST_SUITE_P(WorkedResults, CapitaliseTest,
                         ::testing::Values(CapitaliseCase{"MCDONALD", "McDonald"},
                                           CapitaliseCase{"MACK", "MacK"},
                                           CapitaliseCase{"MAC", "Mac"},
                                           CapitaliseCase{"O'BRIEN", "O'Brien"},
                                           CapitaliseCase{"JONES'S", "Jones's"},
                                           CapitaliseCase{"JOHN'S PLACE", "John's Place"},
                                           CapitaliseCase{"DE LA CRUZ", "de La Cruz"},
                                           CapitaliseCase{"ISLE OF MAN", "Isle of Man"},
                                           CapitaliseCase{"SMITH OR SMYTH", "Smith or Smyth"},
                                           CapitaliseCase{"ST. JOHN", "St. John"},
                                           CapitaliseCase{"ANNE-MARIE", "Anne-Marie"},
                                           CapitaliseCase{"SMITH [JONES]", "Smith [Jones]"},
                                           CapitaliseCase{"usa", "USA"},
                                           CapitaliseCase{"iv", "IV"},
                                           CapitaliseCase{"ELIZABETH II", "Elizabeth Ii"},
                                           CapitaliseCase{"SMITH  ", "Smith"}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CapitaliseTest,
    ::testing::Values(
        CapitaliseCase{"", ""},
        // Short names keep their case, except IV.
        CapitaliseCase{"x", "x"}, CapitaliseCase{"X", "X"}, CapitaliseCase{"ab", "ab"},
        CapitaliseCase{"MC", "MC"}, CapitaliseCase{"Iv", "IV"}, CapitaliseCase{"iV", "IV"},
        CapitaliseCase{"IV", "IV"}, CapitaliseCase{"ivy", "Ivy"}, CapitaliseCase{"iii", "III"},
        CapitaliseCase{"Usa", "USA"}, CapitaliseCase{"USAF", "Usaf"}, CapitaliseCase{"II", "II"},
        // Mc, Mac and de need enough length.
        CapitaliseCase{"MCX", "McX"}, CapitaliseCase{"mcdonald", "McDonald"},
        CapitaliseCase{"MACHADO", "MacHado"}, CapitaliseCase{"DE ", "De"},
        CapitaliseCase{"DE VRIES", "de Vries"}, CapitaliseCase{"DEVRIES", "Devries"},
        // Trailing and doubled blanks.
        CapitaliseCase{"SMITH ", "Smith"}, CapitaliseCase{"A ", "A"}, CapitaliseCase{"   ", ""},
        // Blank-padded to the 17 bytes of a name field.
        CapitaliseCase{"MCDONALD         ", "McDonald"}, CapitaliseCase{"DE LA CRUZ       ", "de La Cruz"},
        CapitaliseCase{"SMITH OR SMYTH   ", "Smith or Smyth"}, CapitaliseCase{"O'BRIEN'S FARM OF", "O'Brien's Farm Of"},
        CapitaliseCase{"                 ", ""},
        CapitaliseCase{"ANN  MARY", "Ann  Mary"}, CapitaliseCase{"A B", "A B"},
        CapitaliseCase{" SMITH", " Smith"},
        // or / of only as inner words.
        CapitaliseCase{"SMITH OR", "Smith Or"}, CapitaliseCase{"MAN OF", "Man Of"},
        CapitaliseCase{"A OR B OF C", "A or B of C"}, CapitaliseCase{"JOHN ORR", "John Orr"},
        CapitaliseCase{"HOUSE OFFA", "House Offa"}, CapitaliseCase{"A (OR B)", "A (Or B)"},
        CapitaliseCase{"A -OF B", "A -Of B"}, CapitaliseCase{"X OR  Y", "X or  Y"},
        // Punctuation marks, each of the ten.
        CapitaliseCase{"A,B,C", "A,B,C"}, CapitaliseCase{"SMITH(JONES)X", "Smith(Jones)X"},
        CapitaliseCase{"WHO?KNOWS", "Who?Knows"}, CapitaliseCase{"AB]CD[EF", "Ab]Cd[Ef"},
        CapitaliseCase{"J.R.R.", "J.R.R."}, CapitaliseCase{"THE \"KID\"", "The \"Kid\""},
        CapitaliseCase{"SMITH/JONES", "Smith/Jones"}, CapitaliseCase{"SMITH-", "Smith-"},
        CapitaliseCase{"ab-cd", "Ab-Cd"},
        // Apostrophes.
        CapitaliseCase{"O'", "O'"}, CapitaliseCase{"DON'T", "Don't"}, CapitaliseCase{"O'S", "O's"},
        CapitaliseCase{"JO'S X", "Jo's X"}, CapitaliseCase{"JO'SX", "Jo'Sx"},
        CapitaliseCase{"D'ARCY'S", "D'Arcy's"},
        // Combinations: the later steps win.
        CapitaliseCase{"MCDONALD'S FARM", "McDonald's Farm"},
        CapitaliseCase{"DE LA MCX", "de La Mcx"},
        CapitaliseCase{"MC-DONALD", "Mc-Donald"}));

// Bytes above 127 (accented letters of the code page) are never touched, and
// letters next to them are treated as usual.
TEST(CapitaliseBytes, LeavesTheCodePageAbove127Alone) {
  // 0x8E is A with diaeresis, 0x84 a with diaeresis, 0x9A U with diaeresis.
  const std::vector<CapitaliseCase> cases = {
      {"\x8E\x42\x43", "\x8E" "bc"},
      {"M\x84NNER", "M\x84nner"},
      {"\x9A" "BER \x84NGST", "\x9A" "ber \x84ngst"},
      {"\xFF\xFE\x80", "\xFF\xFE\x80"},
      {"A \x84" "B", "A \x84" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Capitalised(c.input), c.expected) << c.input;
}

// Only the case of letters and trailing blanks change: the upper-case form
// (the key of the alphabetical order and of merge detection) is the same
// before and after.
TEST(CapitaliseBytes, KeepsTheUpperCaseFormApartFromTrailingBlanks) {
  const std::vector<std::string> names = {"mcdonald's farm ", "A (OR B)", "de la CRUZ", "\x8E" "x-y's  ",
                                          "IV", "o'brien", "j.r.r. tolkien", "smith or  "};
  for (std::string name : names) {
    std::string expected = SortKey(name);
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    CapitaliseName(name);
    EXPECT_EQ(SortKey(name), expected);
  }
}

// A capitalised name has reached its standard form: capitalising it again
// changes nothing.
TEST(CapitaliseBytes, IsStableOnItsOwnResults) {
  const std::vector<std::string> names = {"MCDONALD", "DE LA CRUZ", "SMITH OR SMYTH", "A (OR B)",
                                          "JOHN'S PLACE", "ANNE-MARIE", "MACHADO", "ISLE OF MAN"};
  for (const std::string& name : names) {
    const std::string once = Capitalised(name);
    EXPECT_EQ(Capitalised(once), once) << name;
  }
}

}  // namespace
}  // namespace k4
