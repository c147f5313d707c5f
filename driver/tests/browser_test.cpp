// Paging and highlight moves of the name browser, on tables of 1 to 170
// names whose sorted position can be read back from each cell.
#include <gtest/gtest.h>

#include "platform/ascii.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using testkit::DatabaseSpec;

// The name at sorted position p (1-based): K and three letters counting up.
std::string NameAt(int p) {
  const int k = p - 1;
  std::string name = "K";
  name += static_cast<char>('a' + k / 676);
  name += static_cast<char>('a' + k / 26 % 26);
  name += static_cast<char>('a' + k % 26);
  return name;
}

// n names stored in capitals in reverse order, so that the first sort has
// work to do: name number k sorts to position n + 1 - k.
DatabaseSpec Names(int n) {
  DatabaseSpec db;
  for (int k = 1; k <= n; ++k) {
    db.names.emplace_back(AsciiUpper(NameAt(n + 1 - k)));
  }
  return db;
}

// The positions the page shows, cell by cell (0 = empty cell), read back.
struct Shown {
  std::vector<int> cells;  // 80: column-major, as the browser fills them
  int highlightRow = 0, highlightCol = 0, highlights = 0;
};
Shown ReadPage(const PageShot& page) {
  Shown s;
  for (int c = 0; c < 4; ++c) {
    for (int r = 1; r <= 20; ++r) {
      const int col = 1 + 20 * c;
      const std::string text = page.Text(r).substr(col - 1, 4);
      int pos = 0;
      if (text[0] == 'K') pos = 676 * (text[1] - 'a') + 26 * (text[2] - 'a') + (text[3] - 'a') + 1;
      s.cells.push_back(pos);
      if (page.Attrs(r)[col - 1] == kHighlight) {
        ++s.highlights;
        s.highlightRow = r;
        s.highlightCol = col;
      }
    }
  }
  return s;
}
std::vector<int> PageFrom(int start, int n) {
  std::vector<int> cells(80, 0);
  for (int k = 0; k < 80 && start + k <= n; ++k) cells[k] = start + k;
  return cells;
}

struct Paging {
  const char* name;
  int n;
  std::vector<int> keys;
  int start;  // the first position of the page then shown
};
void PrintTo(const Paging& c, std::ostream* os) { *os << c.name; }

class BrowserPaging : public testing::TestWithParam<std::tuple<Program, Paging>> {};

TEST_P(BrowserPaging, ShowsThePageThatStartsWhereExpected) {
  const auto [program, c] = GetParam();
  ProgramRun run(program);
  run.Database(Names(c.n));
  run.keys().Key(keys::kF1);
  for (int k : c.keys) run.keys().Key(k);
  ASSERT_FALSE(run.Run());
  const Shown s = ReadPage(run.Shown());
  EXPECT_EQ(s.cells, PageFrom(c.start, c.n));
  // A new page has its highlight in the first cell.
  EXPECT_EQ(s.highlights, 1);
  EXPECT_EQ(s.highlightRow, 1);
  EXPECT_EQ(s.highlightCol, 1);
  EXPECT_EQ(run.Shown().Text(24), RowOf({{8, "and <Home> and <End> to go to the beginning and end of names."}}));
  // Keys the browser does not take are ignored without a sound; only
  // KESTRL4B's beep after the first sort is heard.
  EXPECT_TRUE(run.console.speaker.tones().empty());
  EXPECT_EQ(run.console.speaker.beeps(), program == Program::kB ? 1 : 0);
}

using namespace keys;
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserPaging,
    testing::Combine(
        testing::Values(Program::kA, Program::kB),
        testing::Values(Paging{"N170First", 170, {}, 1},
                        Paging{"N170PgDn", 170, {kPgDn}, 81},
                        Paging{"N170PgDnPgDn", 170, {kPgDn, kPgDn}, 161},
                        Paging{"N170PgDnOnLastPageStays", 170, {kPgDn, kPgDn, kPgDn}, 161},
                        Paging{"N170PgUpFromShortLastPage", 170, {kPgDn, kPgDn, kPgUp}, 11},
                        Paging{"N170PgUpFromSecondPage", 170, {kPgDn, kPgUp}, 1},
                        Paging{"N170End", 170, {kEnd}, 91},
                        Paging{"N170EndHome", 170, {kEnd, kHome}, 1},
                        Paging{"N170IgnoredKeys", 170, {'x', kF2, kIns, kTab}, 1},
                        Paging{"N170KeysOfNoCharacterIgnored", 170, {0x2D00, kKeypad5, kUnmapped}, 1},
                        Paging{"N161End", 161, {kEnd}, 82},
                        Paging{"N161EndPgUp", 161, {kEnd, kPgUp}, 1},
                        Paging{"N50End", 50, {kEnd}, 1},
                        Paging{"N50PgDnStays", 50, {kPgDn}, 1},
                        Paging{"N80End", 80, {kEnd}, 1},
                        Paging{"N81End", 81, {kEnd}, 2},
                        Paging{"N1EveryPageKey", 1, {kPgDn, kHome, kEnd, kPgUp}, 1},
                        Paging{"N1Arrows", 1, {kUp, kDown, kLeft, kRight}, 1})),
    [](const auto& info) {
      return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

struct Move {
  const char* name;
  int n;
  std::vector<int> keys;  // paging and moves
  int row, col;           // the highlighted cell afterwards
};
void PrintTo(const Move& c, std::ostream* os) { *os << c.name; }

class HighlightMoves : public testing::TestWithParam<std::tuple<Program, Move>> {};

TEST_P(HighlightMoves, EndOnTheExpectedCellWithOneHighlight) {
  const auto [program, c] = GetParam();
  ProgramRun run(program);
  run.Database(Names(c.n));
  run.keys().Key(kF1);
  for (int k : c.keys) run.keys().Key(k);
  ASSERT_FALSE(run.Run());
  const PageShot page = run.Shown();
  const Shown s = ReadPage(page);
  EXPECT_EQ(s.highlights, 1);
  EXPECT_EQ(s.highlightRow, c.row);
  EXPECT_EQ(s.highlightCol, c.col);
  // Every cell, the highlighted one too, shows the entry of its own place.
  for (std::size_t k = 0; k < s.cells.size(); ++k) {
    if (s.cells[k] != 0) {
      EXPECT_EQ(s.cells[k], s.cells[0] + static_cast<int>(k)) << "cell " << k;
    }
  }
  // The whole highlighted cell and nothing else.
  const int index = (c.col - 1) / 20 * 20 + c.row - 1;
  ASSERT_NE(s.cells[index], 0);
  const std::string cell = NameAt(s.cells[index]) + " 0 ";
  std::string attrs(80, kNormal);
  attrs.replace(c.col - 1, cell.size(), std::string(cell.size(), kHighlight));
  EXPECT_EQ(page.Attrs(c.row), attrs);
}

const std::vector<int> kDown4 = {kDown, kDown, kDown, kDown};
std::vector<int> Then(std::vector<int> a, std::initializer_list<int> b) {
  a.insert(a.end(), b);
  return a;
}
std::vector<int> Times(int key, int n) { return std::vector<int>(n, key); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightMoves,
    testing::Combine(
        testing::Values(Program::kA, Program::kB),
        testing::Values(
            Move{"RightFromColumn61Row5WrapsToRow6", 170, Then(kDown4, {kRight, kRight, kRight, kRight}), 6, 1},
            Move{"RightFromColumn61Row20Stays", 170, Then(Times(kDown, 19), {kRight, kRight, kRight, kRight}), 20, 61},
            Move{"UpFromColumn21Row1GoesToColumn1Row20", 170, {kRight, kUp}, 20, 1},
            Move{"LeftFromColumn1Row1Stays", 170, {kLeft}, 1, 1},
            Move{"UpFromColumn1Row1Stays", 170, {kUp}, 1, 1},
            Move{"DownFromRow20GoesToNextColumn", 170, Then(Times(kDown, 20), {}), 1, 21},
            Move{"DownFromColumn61Row20Stays", 170, Then(Times(kDown, 79), {kDown}), 20, 61},
            Move{"LeftFromColumn1Row3GoesToColumn61Row2", 170, {kDown, kDown, kLeft}, 2, 61},
            Move{"LeftFromColumn41", 170, {kRight, kRight, kDown, kLeft}, 2, 21},
            Move{"Page25RightFromRow10FindsRow11", 25, Then(Times(kDown, 9), {kRight}), 11, 1},
            Move{"Page25LeftFromRow3Stays", 25, {kDown, kDown, kLeft}, 3, 1},
            Move{"Page25DownFromColumn21Row5Stays", 25, Then({kRight}, {kDown, kDown, kDown, kDown, kDown}), 5, 21},
            Move{"Page25RightFromColumn21Row1ToRow2", 25, {kRight, kRight}, 2, 1},
            Move{"Page5RightFromRow5Stays", 5, Then(kDown4, {kRight}), 5, 1},
            Move{"Page5DownPastTheLastStays", 5, Then(kDown4, {kDown}), 5, 1},
            Move{"ShortLastPageRightGoesDown", 170, {kPgDn, kPgDn, kRight}, 2, 1},
            Move{"ShortLastPageDownPastTheLastStays", 170, Then({kPgDn, kPgDn}, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}), 10, 1},
            Move{"NewPageResetsTheHighlight", 170, {kDown, kRight, kPgDn}, 1, 1})),
    [](const auto& info) {
      return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST(BrowserEmpty, NoNamesReturnsAtOnceWithoutAKey) {
  for (Program p : {Program::kA, Program::kB}) {
    ProgramRun run(p);
    DatabaseSpec db;  // a header that counts 0 names
    run.Database(db);
    run.keys().Key(kF1);  // no Esc: the browser never waits
    ASSERT_TRUE(run.Run()) << ProgramName(p);
    EXPECT_EQ(run.status, 0);
  }
}

// A damaged header that counts fewer than no names loads none: the browser
// leaves at once as for 0, and the closing sequence writes the header back
// (KESTRL4A keeping the old file as NAME2.OLD). The file holds no name
// records: names past the count stop the run before the census instead.
TEST(BrowserEmpty, ANameCountBelowOneReturnsAtOnceWithoutAKey) {
  for (Program p : {Program::kA, Program::kB}) {
    for (const char* count : {"-1", "        -3", "- 2", "-32768"}) {
      SCOPED_TRACE(ProgramName(p) + " counting \"" + count + "\"");
      ProgramRun run(p);
      DatabaseSpec db;
      db.nameFile.countText = count;
      db.individuals = {Person({{1, 1}, {2, 2}})};
      run.Database(db);
      const Bytes names = run.File("NAME2.DAT");
      const Bytes individuals = run.File("INDIV2.DAT");
      run.keys().Key(kF1);
      bool ended = false;
      EXPECT_NO_THROW(ended = run.Run());
      if (!ended) {
        ADD_FAILURE() << "waits on: " << run.Shown().Text(1);
        continue;
      }
      EXPECT_EQ(run.status, 0) << run.message;
      EXPECT_EQ(run.File("INDIV2.DAT"), individuals);
      EXPECT_EQ(run.File("NAME2.DAT"), names);
      if (p == Program::kA) {
        EXPECT_EQ(run.File("NAME2.OLD"), names);
      }
    }
  }
}

}  // namespace
}  // namespace k4::drivertest
