/*
 * Checks the frame, placement, page handling and error endings of OpenWindow and CloseWindow by
 * reading the cells of an in-memory screen. Each successful open copies the shown page to the next
 * one, draws there and then shows it; closing goes back one page. The expected positions follow
 * from W, the longest of the lines, title and footer: bottom = top + lines + 1 and right = left +
 * W + 3. Errors arrive as a ProgramEnd exception, with the message also printed on page 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/fatal.h"
#include "textui/BIOSCALL.h"
#include "textui/textui.h"
#include "ui_fixture.h"

namespace k4 {
namespace {

using testing::Attrs;
using testing::Repeat;
using testing::Text;

// Gives each part of the window its own attribute, so a test can tell from a cell's colour which
// part painted it. The mode keeps its default, which makes a plain window with result 0.
WindowDef Def(int edge, int top, int left) {
  WindowDef def;
  def.edge = static_cast<std::int16_t>(edge);
  def.top = static_cast<std::int16_t>(top);
  def.left = static_cast<std::int16_t>(left);
  def.frameFg = 14, def.frameBg = 0;   // 0x0E
  def.textFg = 7, def.textBg = 1;      // 0x17
  def.highFg = 14, def.highBg = 4;     // 0x4E
  def.titleFg = 15, def.titleBg = 4;   // 0x4F
  def.footFg = 0, def.footBg = 7;      // 0x70
  return def;
}

// The 1 is the index of the first line; OpenWindow rejects a text array that starts at 0.
WindowLines Lines(std::initializer_list<std::string> lines) { return WindowLines{1, lines}; }

class WindowTest : public ::testing::Test {
 protected:
  testing::UiMachine ui;
  VideoAdapter& video = ui.video;
};

TEST_F(WindowTest, SingleLineFrameWithTitleAndFooterGoldenRows) {
  WindowDef def = Def(1, 3, 5);
  // A leftover value, there to show that OpenWindow resets the field.
  def.result = 9;
  OpenWindow(ui.m, def, Lines({"One", "Three"}), "T", "Foot");
  // W = 5, bottom = 3 + 2 + 1 = 6, right = 5 + 5 + 3 = 13.
  EXPECT_EQ(Text(video, 1, 3, 1, 14), "    \xDA\xC4\xC4\xC4T\xC4\xC4\xC4\xBF ");
  EXPECT_EQ(Text(video, 1, 4, 1, 14), "    \xB3 One   \xB3 ");
  EXPECT_EQ(Text(video, 1, 5, 1, 14), "    \xB3 Three \xB3 ");
  // The literal is split because F is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(Text(video, 1, 6, 1, 14), "    \xC0\xC4" "Foot\xC4\xC4\xD9 ");
  EXPECT_EQ(Attrs(video, 1, 3, 1, 14), Repeat(4, 0x07) + Repeat(4, 0x0E) + "\x4F" + Repeat(4, 0x0E) + "\x07");
  EXPECT_EQ(Attrs(video, 1, 4, 1, 14), Repeat(4, 0x07) + "\x0E" + Repeat(7, 0x17) + "\x0E\x07");
  EXPECT_EQ(Attrs(video, 1, 6, 1, 14), Repeat(4, 0x07) + Repeat(2, 0x0E) + Repeat(4, 0x70) + Repeat(3, 0x0E) + "\x07");
  EXPECT_EQ(video.RowText(1, 2), std::string(80, ' '));
  EXPECT_EQ(video.RowText(1, 7), std::string(80, ' '));
  EXPECT_EQ(def.result, 0);  // mode 0
}

TEST_F(WindowTest, DoubleAndBlankEdges) {
  WindowDef def = Def(2, 10, 20);
  OpenWindow(ui.m, def, Lines({"ab"}), "", "");
  // One line: three rows high. No title or footer: unbroken borders.
  EXPECT_EQ(Text(video, 1, 10, 20, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(Text(video, 1, 11, 20, 6), "\xBA ab \xBA");
  EXPECT_EQ(Text(video, 1, 12, 20, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(Text(video, 1, 13, 20, 6), "      ");

  WindowDef blank = Def(0, 10, 40);
  blank.frameBg = 2;  // 0x2E: a visible frame made of blanks
  // The first window is still open, so this one lands on page 2.
  OpenWindow(ui.m, blank, Lines({"ab"}), "", "");
  for (int row = 10; row <= 12; ++row) {
    EXPECT_EQ(Text(video, 2, row, 40, 6), row == 11 ? "  ab  " : "      ");
    EXPECT_EQ(Attrs(video, 2, row, 40, 1), "\x2E");
    EXPECT_EQ(Attrs(video, 2, row, 45, 1), "\x2E");
  }
  EXPECT_EQ(Attrs(video, 2, 10, 41, 4), Repeat(4, 0x2E));
  // The blanks beside the text belong to the text area and take its colour; only the outer columns
  // are frame.
  EXPECT_EQ(Attrs(video, 2, 11, 41, 4), Repeat(4, 0x17));
}

TEST_F(WindowTest, LongTitleWidensTheWindowAndStartsTwoColumnsIn) {
  WindowDef def = Def(1, 2, 1);
  // The title starts at (1 + 16 + 1 - 12) / 2 = 3, which leaves one border character between it
  // and the corner.
  OpenWindow(ui.m, def, Lines({"x", "yz"}), "A long title", "ft");
  // W = 12: right = 1 + 12 + 3 = 16.
  EXPECT_EQ(Text(video, 1, 2, 1, 17), "\xDA\xC4" "A long title\xC4\xBF ");
  EXPECT_EQ(Text(video, 1, 3, 1, 17), "\xB3 x            \xB3 ");
  // Footer at (1 + 16 + 1 - 2) div 2 = 8.
  EXPECT_EQ(Text(video, 1, 5, 7, 4), "\xC4" "ft\xC4");
}

TEST_F(WindowTest, DrawsOnTheNextPageAndKeepsThePageBelow) {
  PrintAt(ui.m, 1, 1, "base screen");
  video.SetCursor(12, 34);
  WindowDef def = Def(1, 5, 5);
  OpenWindow(ui.m, def, Lines({"hello"}), "", "");
  EXPECT_EQ(video.visiblePage(), 1);
  EXPECT_EQ(video.activePage(), 1);
  EXPECT_EQ(Text(video, 1, 1, 1, 11), "base screen");  // a copy of the screen below
  EXPECT_EQ(Text(video, 0, 6, 5, 9), std::string(9, ' '));  // page 0 untouched
  EXPECT_EQ(video.cursorRow(), 12);
  EXPECT_EQ(video.cursorCol(), 34);
  EXPECT_FALSE(video.cursorVisible());

  // This text goes to page 1 only, so it disappears with the window and row 24 of page 0 stays
  // blank.
  PrintAt(ui.m, 24, 1, "progress");  // output while open lands on the window's page
  CloseWindow(ui.m);
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_EQ(video.activePage(), 0);
  EXPECT_EQ(Text(video, 0, 24, 1, 8), std::string(8, ' '));
  // The page starts at -1 so that the 0 checked below must have been written by the call.
  std::int16_t mode = 0, columns = 0, page = -1;
  GetVideoState(ui.m, mode, columns, page);
  EXPECT_EQ(page, 0);
}

TEST_F(WindowTest, ShownOnlyWhenComplete) {
  // The visible page must not change while the window is drawn.
  struct Watch : ScreenObserver {
    explicit Watch(VideoAdapter& v) : video(v) {}
    void ScreenChanged() override {
      // Keeps row 5, the bottom border, as it was the first time page 1 was seen. A window shown
      // too early could lack its footer here.
      if (video.visiblePage() == 1 && firstShown.empty()) firstShown = video.RowText(1, 5);
      // Row 4 would hold the body text, so anything on it while page 0 is visible means that
      // drawing happened in view.
      if (video.visiblePage() == 0 && video.RowText(1, 4) != std::string(80, ' ')) drawnOnShownPage = true;
    }
    VideoAdapter& video;
    std::string firstShown;
    bool drawnOnShownPage = false;
  } watch(video);
  video.SetObserver(&watch);
  WindowDef def = Def(1, 3, 3);
  OpenWindow(ui.m, def, Lines({"body"}), "", "footer");
  video.SetObserver(nullptr);
  EXPECT_FALSE(watch.drawnOnShownPage);
  // W = 6 gives right = 3 + 6 + 3 = 12, so columns 3 to 12 hold the whole border; substr counts
  // from 0.
  EXPECT_EQ(watch.firstShown.substr(2, 10), "\xC0\xC4" "footer\xC4\xD9");
}

TEST_F(WindowTest, BottomRightCornerOfTheScreenCanBeUsedWithoutScrolling) {
  PrintAt(ui.m, 1, 1, "first row");
  WindowDef def = Def(1, 23, 71);
  // Filling the last cell of the screen must not scroll the page, which would push "first row" out
  // of row 1.
  OpenWindow(ui.m, def, Lines({"123456"}), "", "");  // bottom 25, right 80
  EXPECT_EQ(Text(video, 1, 1, 1, 9), "first row");
  EXPECT_EQ(Text(video, 1, 25, 71, 10), "\xC0" + Repeat(8, 0xC4) + "\xD9");
  EXPECT_EQ(Text(video, 1, 24, 71, 10), "\xB3 123456 \xB3");
}

TEST_F(WindowTest, ModeOneWaitsForAKeyAndOtherModesGiveZero) {
  WindowDef def = Def(1, 3, 3);
  def.mode = 1;
  ui.keyboard.Idle(2).Key(keys::kF1);
  OpenWindow(ui.m, def, Lines({"press a key"}), "", "");
  EXPECT_EQ(def.result, keys::kF1);
  EXPECT_EQ(ui.keyboard.waits(), 2);  // waited instead of spinning
  for (int mode : {0, 3, -1}) {
    def.mode = static_cast<std::int16_t>(mode);
    // A value no mode returns here, so the 0 must come from the call. These windows stay open,
    // using pages 2 to 4.
    def.result = 77;
    OpenWindow(ui.m, def, Lines({"x"}), "", "");
    EXPECT_EQ(def.result, 0) << mode;
  }
  EXPECT_EQ(ui.keyboard.remaining(), 0u);
}

TEST_F(WindowTest, SevenWindowsStackAndTheEighthIsAnError) {
  video.SetCursor(10, 5);
  for (int k = 1; k <= 7; ++k) {
    // Windows are three rows high and start three rows apart, so none hides another. Number k
    // shows its digit at row 3k - 1, column 5k + 2.
    WindowDef def = Def(1, 3 * k - 2, 5 * k);
    OpenWindow(ui.m, def, Lines({std::string(1, static_cast<char>('0' + k))}), "", "");
    std::int16_t mode = 0, columns = 0, page = 0;
    GetVideoState(ui.m, mode, columns, page);
    EXPECT_EQ(page, k);
    EXPECT_EQ(columns, 80);
    // Each page shows every window opened so far.
    for (int j = 1; j <= 7; ++j) {
      EXPECT_EQ(Text(video, k, 3 * j - 1, 5 * j + 2, 1), j <= k ? std::string(1, static_cast<char>('0' + j)) : " ");
    }
  }
  // Pages 1 to 7 are now taken and page 0 holds the base screen, so no page is left.
  WindowDef def = Def(1, 15, 15);
  try {
    OpenWindow(ui.m, def, Lines({"eight"}), "", "");
    FAIL() << "no error";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_STREQ(e.what(), "Error: Windows - not enough video pages");
  }
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_EQ(video.activePage(), 0);
  // At page 0's cursor, in the colours last set (the frame's), then a line break.
  EXPECT_EQ(Text(video, 0, 10, 5, 39), "Error: Windows - not enough video pages");
  EXPECT_EQ(Attrs(video, 0, 10, 5, 39), Repeat(39, 0x0E));
  EXPECT_EQ(video.cursorRow(), 11);
  EXPECT_EQ(video.cursorCol(), 1);
  // Where the eighth window's text would have been: the failed call must not draw over page 7.
  EXPECT_EQ(Text(video, 7, 16, 17, 5), std::string(5, ' '));
}

TEST_F(WindowTest, ClosingUnwindsOnePageAtATimeAndDoesNothingOnPageZero) {
  WindowDef a = Def(1, 2, 2), b = Def(2, 8, 8);
  OpenWindow(ui.m, a, Lines({"a"}), "", "");
  OpenWindow(ui.m, b, Lines({"b"}), "", "");
  CloseWindow(ui.m);
  EXPECT_EQ(video.visiblePage(), 1);
  EXPECT_EQ(video.activePage(), 1);
  // Window b was drawn on page 2 only, so its cell on page 1 is still blank.
  EXPECT_EQ(Text(video, 1, 9, 10, 1), " ");
  EXPECT_EQ(Text(video, 1, 3, 4, 1), "a");
  CloseWindow(ui.m);
  // One close more than there are windows; it must leave page 0 shown and active.
  CloseWindow(ui.m);
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_EQ(video.activePage(), 0);
  EXPECT_EQ(video.RowText(0, 3), std::string(80, ' '));
}

// One failing call: the arguments for OpenWindow and the exact message it must end with.
struct ErrorCase {
  const char* what;
  WindowDef def;
  WindowLines lines;
  std::string title, footer;
  std::string message;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }
};

class WindowErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WindowErrorTest, EndsTheRunWithItsMessageOnPageZero) {
  const ErrorCase& c = GetParam();
  testing::UiMachine ui;
  // A window is already open, so the error has to find its way back from page 1 to page 0.
  WindowDef first = Def(1, 1, 1);
  OpenWindow(ui.m, first, Lines({"under"}), "", "");
  // The cursor belongs to a page, so page 0 is made active just long enough to place its cursor
  // where the message should appear.
  ui.video.SetActivePage(0);
  ui.video.SetCursor(20, 1);
  ui.video.SetActivePage(1);
  ui.video.SetColours(15, 1);
  WindowDef def = c.def;
  try {
    OpenWindow(ui.m, def, c.lines, c.title, c.footer);
    FAIL() << "no error";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.what(), c.message);
  }
  EXPECT_EQ(ui.video.visiblePage(), 0);
  EXPECT_EQ(ui.video.activePage(), 0);
  // One column more than the message is compared, to show that nothing follows it on the row.
  EXPECT_EQ(Text(ui.video, 0, 20, 1, static_cast<int>(c.message.size()) + 1), c.message + " ");
  EXPECT_EQ(ui.video.cursorRow(), 21);
  EXPECT_EQ(ui.video.cursorCol(), 1);
}

WindowDef Menu(WindowDef def) {
  def.mode = 2;
  return def;
}

// The limits are missed by exactly one: 24 + 1 + 1 = 26 rows, 72 + 6 + 3 = 81 columns, and 60 + 18
// + 3 = 81 when the title sets the width. A title does not make up for missing lines. In menus
// each item needs a character of its own, ignoring case: "AB" takes A and "BA" takes B, which
// leaves nothing for "  ab".
INSTANTIATE_TEST_SUITE_P(
    AllFive, WindowErrorTest,
    ::testing::Values(
        ErrorCase{"lines from 0", Def(1, 5, 5), WindowLines{0, {"a"}}, "", "",
                  "Error: Windows - text array dimensioned incorrectly"},
        ErrorCase{"no lines", Def(1, 5, 5), WindowLines{1, {}}, "T", "",
                  "Error: Windows - text array dimensioned incorrectly"},
        ErrorCase{"top 0", Def(1, 0, 5), Lines({"a"}), "", "", "Error: Windows - part of window is off screen"},
        ErrorCase{"left 0", Def(1, 5, 0), Lines({"a"}), "", "", "Error: Windows - part of window is off screen"},
        ErrorCase{"bottom 26", Def(1, 24, 5), Lines({"a"}), "", "", "Error: Windows - part of window is off screen"},
        ErrorCase{"right 81", Def(1, 5, 72), Lines({"123456"}), "", "",
                  "Error: Windows - part of window is off screen"},
        ErrorCase{"title too wide", Def(1, 5, 60), Lines({"a"}), std::string(18, 't'), "",
                  "Error: Windows - part of window is off screen"},
        ErrorCase{"edge 3", Def(3, 5, 5), Lines({"a"}), "", "", "Error: Windows - Edge line type incorrect"},
        ErrorCase{"edge -1", Def(-1, 5, 5), Lines({"a"}), "", "", "Error: Windows - Edge line type incorrect"},
        ErrorCase{"same item twice", Menu(Def(1, 5, 5)), Lines({"A", "a"}), "", "",
                  "Error: Windows - No unique character"},
        ErrorCase{"blank item", Menu(Def(1, 5, 5)), Lines({"Yes", "   "}), "", "",
                  "Error: Windows - No unique character"},
        ErrorCase{"empty item", Menu(Def(1, 5, 5)), Lines({""}), "", "", "Error: Windows - No unique character"},
        ErrorCase{"all characters taken", Menu(Def(1, 5, 5)), Lines({"AB", "BA", "  ab"}), "", "",
                  "Error: Windows - No unique character"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
      std::string name = info.param.what;
      // GoogleTest accepts only letters, digits and underscores in test names, so "edge -1"
      // becomes "edge__1".
      for (char& ch : name) if (ch == ' ' || ch == '-') ch = '_';
      return name;
    });

TEST_F(WindowTest, MenuErrorComesAfterTheWindowIsShown) {
  WindowDef def = Menu(Def(1, 5, 5));
  EXPECT_THROW(OpenWindow(ui.m, def, Lines({"Same", "s"}), "", ""), ProgramEnd);
  // Page 0 is the shown page after the error, but page 1 keeps what was drawn on it.
  EXPECT_EQ(Text(video, 1, 6, 7, 4), "Same");  // drawn on page 1 before the menu started
}

TEST_F(WindowTest, BoundsUseTheLastRowAndColumnAndNotOneMore) {
  WindowDef def = Def(1, 24, 5);
  // With one line the bottom is 24 + 2 = 26, one row too low; a top of 23 ends on row 25 and fits.
  EXPECT_THROW(OpenWindow(ui.m, def, Lines({"a"}), "", ""), ProgramEnd);
  def.top = 23;
  EXPECT_NO_THROW(OpenWindow(ui.m, def, Lines({"a"}), "", ""));
  WindowDef wide = Def(1, 1, 71);
  EXPECT_NO_THROW(OpenWindow(ui.m, wide, Lines({"abcdef"}), "", ""));
  // Reading page 2 also shows that the failed call used up no page. The corner is in column 71 + 6
  // + 3 = 80.
  EXPECT_EQ(Text(video, 2, 1, 80, 1), "\xBF");
}

// The screen's edge is the adapter's: a frame may end on its last row and
// column, wherever those are, and not one further.
TEST(WindowScreenSizeTest, FramesFitTheAdapterAndNotOneCellMore) {
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{30, 100}, std::pair{50, 132}}) {
    // Adds the screen size to each failure message, since the same checks run for several sizes.
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    testing::UiMachine ui(rows, cols);
    // One line of six: the frame is three rows high and ten columns wide.
    WindowDef corner = Def(1, rows - 2, cols - 9);
    EXPECT_NO_THROW(OpenWindow(ui.m, corner, Lines({"123456"}), "", ""));
    EXPECT_EQ(Text(ui.video, 1, rows, cols - 9, 10), "\xC0" + Repeat(8, 0xC4) + "\xD9");
    EXPECT_EQ(Text(ui.video, 1, rows - 1, cols - 9, 10), "\xB3 123456 \xB3");

    // First one row too low, then one column too far right, each with the other direction still
    // fitting.
    for (auto [top, left] : {std::pair{rows - 1, cols - 9}, std::pair{rows - 2, cols - 8}}) {
      testing::UiMachine past(rows, cols);
      WindowDef def = Def(1, top, left);
      try {
        OpenWindow(past.m, def, Lines({"123456"}), "", "");
        // Unlike FAIL, this does not return, so the remaining positions and sizes are still
        // checked.
        ADD_FAILURE() << "no error at " << top << ", " << left;
      } catch (const ProgramEnd& e) {
        EXPECT_STREQ(e.what(), "Error: Windows - part of window is off screen");
      }
    }
  }
}

}  // namespace
}  // namespace k4
