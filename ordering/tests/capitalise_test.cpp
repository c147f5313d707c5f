#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "capitalise_reference.h"
#include "ordering/ordering.h"

namespace k4 {
namespace {

using namespace std::string_view_literals;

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

// The buffer form on the name field as the file gives it: 17 bytes, blanks
// after the name. The returned length leaves the blanks out, and the bytes
// after it are left as they were.
TEST(CapitaliseText, GivesTheNameAndItsLengthFromABlankPaddedField) {
  const std::vector<CapitaliseCase> cases = {
      {"MCDONALD         ", "McDonald"}, {"DE LA CRUZ       ", "de La Cruz"},
      {"SMITH OR SMYTH   ", "Smith or Smyth"}, {"O'BRIEN'S FARM OF", "O'Brien's Farm Of"},
      {"                 ", ""},
  };
  for (const auto& c : cases) {
    std::string field = c.input;
    const std::size_t length = CapitaliseNameText(field.data(), field.size());
    ASSERT_EQ(length, c.expected.size()) << c.input;
    EXPECT_EQ(field.substr(0, length), c.expected);
    EXPECT_EQ(field.substr(length), std::string(c.input.size() - length, ' ')) << c.input;
  }
}

// The fast form against the first, plain one, kept in the tests for this.
class CapitaliseAgainstFirstForm : public ::testing::Test {
 protected:
  // The interesting bytes: letters of the rules in both cases, the blank,
  // the apostrophe, punctuation, the bytes either side of A to Z and a to z,
  // a control byte, DEL and bytes of 128 on (0xC1 and 0xE1 are A and a with
  // the high bit set).
  static constexpr std::string_view kSmallAlphabet =
      "aA zZ'.-sSoOrRfFmMcCdDeEiIvVuU[@`{\x01\x7F\x80\xC1\xE1\xE9";
  // For random names: the small alphabet, every punctuation mark, digits,
  // NUL and more letters and high bytes.
  static constexpr std::string_view kWideAlphabet =
      "aA zZ'.-sSoOrRfFmMcCdDeEiIvVuU[@`{\x01\x7F\x80\xC1\xE1\xE9"
      ",()?]\"/09\0\x1F\x9A\xFF" "bBnNtTyY"sv;

  // Why `input` comes out differently from the first form, through either
  // the std::string form or the buffer form, or nothing if it does not.
  static std::optional<std::string> Mismatch(const std::string& input) {
    std::string expected = input;
    first_form::CapitaliseName(expected);

    std::string viaString = input;
    CapitaliseName(viaString);
    if (viaString != expected) return "CapitaliseName gave \"" + Shown(viaString) + "\"";

    // The buffer form inside guard bytes that any stray write would change.
    constexpr std::size_t kGuard = 8;
    std::string buffer = std::string(kGuard, 'Q') + input + std::string(kGuard, 'Q');
    const std::size_t length = CapitaliseNameText(buffer.data() + kGuard, input.size());
    if (length != expected.size()) {
      return "CapitaliseNameText returned length " + std::to_string(length) + ", not " +
             std::to_string(expected.size());
    }
    const std::string text = buffer.substr(kGuard, length);
    if (text != expected) return "CapitaliseNameText gave \"" + Shown(text) + "\"";
    if (buffer.substr(kGuard + length, input.size() - length) != input.substr(length)) {
      return "CapitaliseNameText changed the dropped blanks";
    }
    if (buffer.substr(0, kGuard) != std::string(kGuard, 'Q') ||
        buffer.substr(kGuard + input.size()) != std::string(kGuard, 'Q')) {
      return "CapitaliseNameText wrote outside the name: \"" + Shown(buffer) + "\"";
    }
    // And in a block of exactly the name's size, so that a sanitizer build
    // catches any read past its end.
    const auto exact = std::make_unique<char[]>(input.size());
    std::copy(input.begin(), input.end(), exact.get());
    if (CapitaliseNameText(exact.get(), input.size()) != length ||
        std::string_view(exact.get(), length) != expected) {
      return "CapitaliseNameText gave another result in a block of the name's own size";
    }
    return std::nullopt;
  }

  // A name readable in a failure message: bytes outside blank to ~ as \xNN.
  static std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F && c != '\\') {
        shown += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        shown += hex;
      }
    }
    return shown;
  }

  // Fails on the first name the two forms disagree on; the count of names
  // tried, to show the run did its work.
  static void ExpectSame(const std::string& input, std::size_t& tried, bool& failed) {
    ++tried;
    if (failed) return;
    if (const auto why = Mismatch(input)) {
      std::string expected = input;
      first_form::CapitaliseName(expected);
      ADD_FAILURE() << "first mismatch on \"" << Shown(input) << "\" (length " << input.size() << "): " << *why
                    << "; the first form gives \"" << Shown(expected) << "\"";
      failed = true;
    }
  }
};

// Every name of up to four characters over the small alphabet.
TEST_F(CapitaliseAgainstFirstForm, AgreesOnEveryShortName) {
  std::size_t tried = 0;
  bool failed = false;
  const std::size_t size = kSmallAlphabet.size();
  for (std::size_t length = 0; length <= 4 && !failed; ++length) {
    std::vector<std::size_t> digit(length, 0);
    std::string name(length, kSmallAlphabet[0]);
    while (!failed) {
      ExpectSame(name, tried, failed);
      // The next name, the last character counting fastest.
      std::size_t k = length;
      while (k > 0 && ++digit[k - 1] == size) digit[--k] = 0;
      if (k == 0) break;
      for (std::size_t j = k - 1; j < length; ++j) name[j] = kSmallAlphabet[digit[j]];
    }
  }
  std::size_t expectedCount = 0;
  for (std::size_t length = 0, count = 1; length <= 4; ++length, count *= size) expectedCount += count;
  if (!failed) {
    EXPECT_EQ(tried, expectedCount);
  }
}

// Random names of the lengths found in the name file, from a fixed seed so
// that a failure comes back on every run.
TEST_F(CapitaliseAgainstFirstForm, AgreesOnRandomNames) {
  std::mt19937 random(20240517);
  std::size_t tried = 0;
  bool failed = false;
  std::string name;
  for (int n = 0; n < 300000 && !failed; ++n) {
    name.assign(random() % 21, ' ');
    for (char& c : name) c = kWideAlphabet[random() % kWideAlphabet.size()];
    ExpectSame(name, tried, failed);
  }
}

// Longer names, names ending in runs of blanks of every length, and names
// half made of blanks, so that every split of a name into eight-byte words
// and every run of blanks inside and at the end of a name is met.
TEST_F(CapitaliseAgainstFirstForm, AgreesOnLongNamesAndTrailingBlanks) {
  std::mt19937 random(1987);
  std::size_t tried = 0;
  bool failed = false;
  std::string name;
  for (int n = 0; n < 20000 && !failed; ++n) {
    name.assign(random() % 256, ' ');
    for (char& c : name) c = kWideAlphabet[random() % kWideAlphabet.size()];
    ExpectSame(name, tried, failed);
  }
  for (int n = 0; n < 50000 && !failed; ++n) {
    const std::size_t blanks = random() % 30;
    name.assign(random() % 30, ' ');
    for (char& c : name) c = kWideAlphabet[random() % kWideAlphabet.size()];
    name.append(blanks, ' ');
    ExpectSame(name, tried, failed);
  }
  for (int n = 0; n < 50000 && !failed; ++n) {
    name.assign(random() % 40, ' ');
    for (char& c : name) c = random() % 2 == 0 ? ' ' : kWideAlphabet[random() % kWideAlphabet.size()];
    ExpectSame(name, tried, failed);
  }
}

}  // namespace
}  // namespace k4
