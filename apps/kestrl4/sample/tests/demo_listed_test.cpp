// A list of real names read for a sample database: each name as the old DOS
// program stored it, the lines it refuses, how many names and variants a
// database takes from it, and `kestrl4 demo --names-from`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sample/demo.h"
#include "sample/demo_listed.h"
#include "platform/fatal.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// The status and message of a refused list; status 0 when it is taken.
struct Refusal {
  int status = 0;
  std::string message;
};
Refusal Refused(std::string_view text) {
  try {
    ParseNameList(text, "names.csv");
  } catch (const ProgramEnd& end) {
    return {end.status(), end.what()};
  }
  return {};
}

TEST(NameList, EachNameIsStoredInCapitalsInCp437AndCutAt17) {
  // The capital where CP437 has one (É Ü Ñ Å), else CP437's small letter
  // (ë á ó ÿ), else the plain letter (Ł ř Ø ō); curly apostrophes straight.
  const struct {
    const char* line;
    NameKind kind;
    const char* stored;
  } cases[] = {
      {"surname,Smith", NameKind::kSurname, "SMITH"},
      {"  given ,  Mary Ann  \t", NameKind::kGiven, "MARY ANN"},
      {"place,Newcastle upon Tyne", NameKind::kPlace, "NEWCASTLE UPON TY"},
      {"other,a,b", NameKind::kOther, "A,B"},
      {"surname,O\xE2\x80\x99" "Brien", NameKind::kSurname, "O'BRIEN"},
      {"surname,O\xE2\x80\x98" "Neil", NameKind::kSurname, "O'NEIL"},
      {"given,Jos\xC3\xA9", NameKind::kGiven, "JOS\x90"},
      {"given,JOS\xC3\x89", NameKind::kGiven, "JOS\x90"},
      {"surname,M\xC3\xBCller", NameKind::kSurname, "M\x9A" "LLER"},
      {"given,\xC3\xB1u\xC3\xB1o", NameKind::kGiven, "\xA5U\xA5O"},
      {"surname,\xC3\x98" "deg\xC3\xA5rd", NameKind::kSurname, "ODEG\x8FRD"},
      {"given,Zo\xC3\xAB", NameKind::kGiven, "ZO\x89"},
      {"given,\xC3\x81ngel", NameKind::kGiven, "\xA0NGEL"},
      {"given,\xC3\xBFvonne", NameKind::kGiven, "\x98VONNE"},
      {"place,\xC5\x81\xC3\xB3\x64\xC5\xBA", NameKind::kPlace, "L\xA2" "DZ"},
      {"surname,Dvo\xC5\x99\xC3\xA1k", NameKind::kSurname, "DVOR\xA0K"},
      {"surname,Stra\xC3\x9F" "e", NameKind::kSurname, "STRA\xE1" "E"},
      {"place,T\xC5\x8Dky\xC5\x8D", NameKind::kPlace, "TOKYO"},
      {"place,G\xC3\xB6teborg", NameKind::kPlace, "G\x99TEBORG"},
      {"place,Fran\xC3\xA7" "ois", NameKind::kPlace, "FRAN\x80OIS"},
      {"surname,Fotheringham-Woodhouse", NameKind::kSurname, "FOTHERINGHAM-WOOD"},
  };
  for (const auto& c : cases) {
    const std::vector<ListedName> names = ParseNameList(c.line, "names.csv");
    ASSERT_EQ(names.size(), 1u) << c.line;
    EXPECT_EQ(names[0].kind, c.kind) << c.line;
    EXPECT_EQ(names[0].text, c.stored) << c.line;
  }
}

TEST(NameList, CommentsBlankLinesAndNamesMetAgainAreSkipped) {
  const std::string text =
      "\xEF\xBB\xBF# surnames of a census\r\n"
      "surname,Smith\r\n"
      "\r\n"
      "   # indented comment\n"
      "given,John\n"
      "surname,SMITH\n"  // the same as stored
      "place,smith\n"    // whatever its kind
      "place,Newcastle upon Tyne\n"
      "place,Newcastle upon Tyneside\n"  // the same once cut
      "given,Mary";                      // no line end
  const std::vector<ListedName> names = ParseNameList(text, "names.csv");
  const std::vector<std::pair<NameKind, std::string>> expected = {
      {NameKind::kSurname, "SMITH"}, {NameKind::kGiven, "JOHN"}, {NameKind::kPlace, "NEWCASTLE UPON TY"},
      {NameKind::kGiven, "MARY"}};
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].kind, expected[i].first) << i;
    EXPECT_EQ(names[i].text, expected[i].second) << i;
  }
  EXPECT_TRUE(ParseNameList("", "empty.csv").empty());
}

TEST(NameList, ALineOfAnyOtherShapeIsRefusedWithItsNumber) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"surname,Smith\nSmith\n", "names.csv line 2: a line is kind,name"},
      {"person,Smith", "line 1: the kind is surname, given, place or other, not 'person'"},
      {"Surname,Smith", "not 'Surname'"},
      {",Smith", "not ''"},
      {"# one\n\nsurname,", "line 3: the name is empty"},
      {"given,   ", "the name is empty"},
      {"given,Mary\tAnn", "'Mary\tAnn' holds U+0009, which a name cannot hold"},
      {"place,\xE6\x9D\xB1\xE4\xBA\xAC", "holds U+6771"},
      {"given,\xC5\x92" "dipe", "holds U+0152"},
      {"given,x\xC3\x97y", "holds U+00D7"},
      {"given,\xC2\xA3", "holds U+00A3"},
      {"given,A\x80", "the name is not UTF-8 text"},
      {"given,\xC0\x80", "not UTF-8"},            // overlong NUL
      {"given,\xE0\x81\x81", "not UTF-8"},        // overlong A
      {"given,\xED\xA0\x80", "not UTF-8"},        // a surrogate
      {"given,\xF4\x90\x80\x80", "not UTF-8"},    // past U+10FFFF
      {"given,Jos\xC3", "not UTF-8"},             // cut short
      {"given,Jos\xE2\x80", "not UTF-8"},
      {"given,\xC3" "A", "not UTF-8"},            // no continuation byte
  };
  for (const auto& c : cases) {
    const Refusal refusal = Refused(c.text);
    EXPECT_EQ(refusal.status, 2) << c.text;
    EXPECT_NE(refusal.message.find(c.message), std::string::npos) << c.text << ": " << refusal.message;
    EXPECT_EQ(refusal.message.rfind("demo: names.csv line ", 0), 0u) << refusal.message;
  }
}

TEST(NameList, EveryByteAndEveryLatinLetterIsStoredAsOneByteOrRefused) {
  // A byte within a name: printable ASCII is taken (a to z in capitals),
  // every control byte and every byte that starts no UTF-8 character not.
  for (int b = 0; b < 256; ++b) {
    if (b == '\n') continue;  // ends the line
    const std::string line = std::string("given,A") + static_cast<char>(b) + "B";
    if (b >= 0x20 && b < 0x7F) {
      const char stored = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
      const std::vector<ListedName> names = ParseNameList(line, "names.csv");
      ASSERT_EQ(names.size(), 1u) << b;
      EXPECT_EQ(names[0].text, std::string("A") + stored + "B") << b;
    } else {
      EXPECT_EQ(Refused(line).status, 2) << b;
    }
  }
  // Every character from U+0080 to U+024F: refused, or one byte that is a
  // capital or one of CP437's letters (0x80-0xA5 and sharp s, 0xE1).
  int taken = 0;
  for (char32_t c = 0x80; c < 0x250; ++c) {
    const std::string utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    try {
      const std::vector<ListedName> names = ParseNameList("given,A" + utf8 + "B", "names.csv");
      ASSERT_EQ(names.size(), 1u);
      ASSERT_EQ(names[0].text.size(), 3u) << std::hex << static_cast<unsigned>(c);
      const auto byte = static_cast<unsigned char>(names[0].text[1]);
      EXPECT_TRUE((byte >= 'A' && byte <= 'Z') || (byte >= 0x80 && byte <= 0xA5) || byte == 0xE1)
          << std::hex << static_cast<unsigned>(c) << " as " << static_cast<unsigned>(byte);
      ++taken;
    } catch (const ProgramEnd&) {
      // Every letter of Latin-1 and Latin Extended-A is taken but thorn,
      // kra, eng, the ligatures and the n after an apostrophe.
      EXPECT_FALSE(c >= 0xC0 && c < 0x180 && c != 0xD7 && c != 0xF7 && c != 0xDE && c != 0xFE && c != 0x132 &&
                   c != 0x133 && c != 0x138 && (c < 0x149 || c > 0x14B) && c != 0x152 && c != 0x153)
          << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_GE(taken, 0x180 - 0xC0 - 15);
}

TEST(ListedNames, ADatabaseTakesTheListsFirstNamesAndOneVariantForEvery25) {
  const struct {
    std::size_t listSize;
    int count;
    std::size_t listed, variants;
  } cases[] = {
      {0, 100, 0, 0}, {10, 0, 0, 0},       {10, 100, 10, 0},   {50, 100, 50, 2},      {100, 25, 25, 0},
      {100, 26, 25, 1}, {1000, 4160, 1000, 40}, {5000, 4160, 4000, 160}, {5000, 32767, 5000, 200},
  };
  for (const auto& c : cases) {
    std::vector<ListedName> list;
    for (std::size_t i = 0; i < c.listSize; ++i) {
      // Names of six letters, the kinds in turn.
      std::string text = "N";
      for (std::size_t v = i; text.size() < 6; v /= 10) text += static_cast<char>('A' + v % 10 * 2);
      list.push_back({static_cast<NameKind>(i % kNameKinds), text});
    }
    DemoRandom random(7);
    const std::vector<DemoName> names = MakeListedDemoNames(list, c.count, random);
    ASSERT_EQ(names.size(), c.listed + c.variants) << c.listSize << " for " << c.count;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i < c.listed) {
        EXPECT_EQ(names[i].text, list[i].text);
        EXPECT_EQ(names[i].kind, list[i].kind);
        EXPECT_TRUE(names[i].typedFor.empty());
      } else {
        const auto meant = std::find_if(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(c.listed),
                                        [&](const ListedName& n) { return n.text == names[i].typedFor; });
        ASSERT_NE(meant, list.begin() + static_cast<std::ptrdiff_t>(c.listed)) << names[i].text;
        EXPECT_EQ(names[i].kind, meant->kind);
        EXPECT_NE(names[i].text, meant->text);
        EXPECT_LE(names[i].text.size(), 17u);
        EXPECT_EQ(names[i].rank, 2);
      }
    }
  }
}

TEST(ListedNames, TheFirstTwentiethOfEachKindIsFrequentAndTheLastQuarterRare) {
  std::vector<ListedName> list;
  for (int i = 0; i < 120; ++i) list.push_back({i % 3 == 0 ? NameKind::kSurname : NameKind::kPlace, "P" + std::to_string(i)});
  DemoRandom random(1);
  const std::vector<DemoName> names = MakeListedDemoNames(list, 32767, random);
  ASSERT_EQ(names.size(), 124u);
  // 40 surnames: 2 frequent, 10 rare; 80 places: 4 frequent, 20 rare.
  int surname = 0, place = 0;
  for (std::size_t i = 0; i < 120; ++i) {
    const int nth = names[i].kind == NameKind::kSurname ? surname++ : place++;
    const int of = names[i].kind == NameKind::kSurname ? 40 : 80;
    const int expected = nth < of / 20 ? 0 : nth >= of - of / 4 ? 2 : 1;
    EXPECT_EQ(names[i].rank, expected) << names[i].text;
  }
}

}  // namespace
}  // namespace k4
