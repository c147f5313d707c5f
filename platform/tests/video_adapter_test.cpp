/*
 * Checks the text screen of VideoAdapter at its default size of 25 rows by 80 columns. The tests
 * set colours, cursor and page, print or scroll, and then read the cells, attributes and cursor
 * back. Each page has a cursor of its own, and drawing goes to the active page, which need not be
 * the visible one. One test compares long runs of pseudo-random output with a simple model that
 * writes cell by cell. The last one checks that a change counter and an observer move together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video.h"

namespace k4 {
namespace {

// Pads to the full width so that a comparison covers the whole row and also shows stray characters
// beyond the expected text.
std::string Row(const std::string& start, char fill = ' ') {
  std::string row = start;
  row.resize(kScreenCols, fill);
  return row;
}

class CountingObserver : public ScreenObserver {
 public:
  void ScreenChanged() override { ++calls; }
  int calls = 0;
};

TEST(VideoAdapterTest, StartsInTextModeWithBlankPagesAndCursorsHome) {
  VideoAdapter video;
  EXPECT_EQ(video.mode(), 3);
  EXPECT_EQ(video.columns(), 80);
  EXPECT_EQ(video.activePage(), 0);
  EXPECT_EQ(video.visiblePage(), 0);
  for (int page = 0; page < kVideoPages; ++page) {
    EXPECT_EQ(video.cursorRow(page), 1);
    EXPECT_EQ(video.cursorCol(page), 1);
    EXPECT_EQ(video.RowText(page, 13), Row(""));
    EXPECT_EQ(video.RowAttrs(page, 25), std::string(80, '\x07'));
  }
}

// The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blinking in
// bit 7. 23 on 1 is 16 + 7 on 1, so 0x80 + 0x10 + 0x07 = 0x97; 14 on 9 becomes 14 on 1, or 0x1E.
TEST(VideoAdapterTest, ColoursMakeTheAttributeByte) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  } cases[] = {
      {7, 0, 0x07}, {14, 4, 0x4E}, {7, 1, 0x17}, {15, 7, 0x7F},
      {23, 1, 0x97},  // 16 added to the foreground blinks
      {14, 9, 0x1E},  // background taken modulo 8
  };
  VideoAdapter video;
  for (const Case& c : cases) {
    video.SetColours(c.fg, c.bg);
    EXPECT_EQ(video.currentAttr(), c.attr) << c.fg << " on " << c.bg;
    // Goes back to the first cell each time, since the Print of the previous case moved the cursor
    // on.
    video.SetCursor(1, 1);
    video.Print("x");
    EXPECT_EQ(video.At(0, 1, 1).attr, c.attr);
  }
}

TEST(VideoAdapterTest, PrintAdvancesTheCursorAndWrapsPastColumn80) {
  VideoAdapter video;
  // Columns 78, 79 and 80 take ABC; DE goes to columns 1 and 2 of row 4, which leaves the cursor
  // in column 3.
  video.SetCursor(3, 78);
  video.Print("ABCDE");
  EXPECT_EQ(video.RowText(0, 3), Row(std::string(77, ' ') + "ABC"));
  EXPECT_EQ(video.RowText(0, 4), Row("DE"));
  EXPECT_EQ(video.cursorRow(), 4);
  EXPECT_EQ(video.cursorCol(), 3);
}

// Texts of every length up to three screens' worth, from many places and in
// several colours, against a teletype that writes one cell at a time.
TEST(VideoAdapterTest, PrintMatchesACellByCellTeletype) {
  // The reference for Print: it handles one character at a time and so needs no special treatment
  // of long texts.
  struct Model {
    std::vector<Cell> cells = std::vector<Cell>(kScreenRows * kScreenCols);
    int row = 1, col = 1;
    // Set once column 80 has been written. The cursor then stays on column 80, and the move to the
    // next row waits for the next character or line break.
    bool wrap = false;
    // On the last row the row number stays as it is: the first 80 cells are dropped and a blank
    // row in the given attribute is added at the end, which scrolls the page by one.
    void NextRow(std::uint8_t attr) {
      col = 1;
      wrap = false;
      if (row < kScreenRows) {
        ++row;
        return;
      }
      cells.erase(cells.begin(), cells.begin() + kScreenCols);
      cells.insert(cells.end(), kScreenCols, Cell{' ', attr});
    }
    void Put(char c, std::uint8_t attr) {
      // The pending move is made before the character is stored; otherwise it would overwrite
      // column 80.
      if (wrap) NextRow(attr);
      cells[static_cast<std::size_t>((row - 1) * kScreenCols + col - 1)] = Cell{static_cast<std::uint8_t>(c), attr};
      if (col < kScreenCols) ++col; else wrap = true;
    }
  };
  VideoAdapter video;
  Model model;
  unsigned seed = 1;
  // A small generator with a fixed seed, so each run tests the same texts. The unsigned product
  // wraps without undefined behaviour, and the comma operator returns the upper bits of the new
  // seed.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int step = 0; step < 600; ++step) {
    const int fg = static_cast<int>(next() % 32), bg = static_cast<int>(next() % 8);
    video.SetColours(fg, bg);
    // Only every third step places the cursor. The others go on where the last Print stopped, so a
    // pending wrap is also carried from one call to the next.
    if (step % 3 == 0) {
      model.row = static_cast<int>(next() % kScreenRows) + 1;
      model.col = static_cast<int>(next() % kScreenCols) + 1;
      model.wrap = false;
      video.SetCursor(model.row, model.col);
    }
    // Lengths run from 0 to 240, three rows of 80, so a single call can wrap and scroll several
    // times.
    std::string text(next() % 241, ' ');
    // Any byte value can occur, including 0 and the control codes: Print has to store them as
    // cells and not act on them.
    for (char& c : text) c = static_cast<char>(next() & 0xFF);
    const bool lineBreak = next() % 4 == 0;
    video.Print(text, lineBreak);
    for (char c : text) model.Put(c, video.currentAttr());
    // A line break also clears a pending wrap, so a row that was just filled moves on by one row
    // and not by two.
    if (lineBreak) model.NextRow(video.currentAttr());
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        ASSERT_EQ(video.At(0, r, c), model.cells[static_cast<std::size_t>((r - 1) * kScreenCols + c - 1)])
            << "step " << step << " row " << r << " col " << c;
      }
    }
    ASSERT_EQ(video.cursorRow(), model.row) << step;
    ASSERT_EQ(video.cursorCol(), model.col) << step;
  }
}

TEST(VideoAdapterTest, LineBreakMovesToColumnOneOfTheNextRow) {
  VideoAdapter video;
  video.SetCursor(2, 10);
  video.Print("hi", true);
  EXPECT_EQ(video.cursorRow(), 3);
  EXPECT_EQ(video.cursorCol(), 1);
  // A full row followed by a line break advances one row, not two.
  video.Print(std::string(80, '='), true);
  EXPECT_EQ(video.cursorRow(), 4);
  EXPECT_EQ(video.cursorCol(), 1);
}

TEST(VideoAdapterTest, FillingTheLastCellDoesNotScrollButTheNextCharacterDoes) {
  VideoAdapter video;
  video.SetCursor(24, 1);
  video.Print("row 24");
  // Six characters from column 75 end exactly on column 80, the last cell, where the wrap stays
  // pending.
  video.SetCursor(25, 75);
  video.Print("ABCDEF");
  EXPECT_EQ(video.RowText(0, 24), Row("row 24"));
  EXPECT_EQ(video.RowText(0, 25), Row(std::string(74, ' ') + "ABCDEF"));
  EXPECT_EQ(video.cursorRow(), 25);
  EXPECT_EQ(video.cursorCol(), 80);

  video.SetColours(7, 1);
  // This character carries out the pending wrap: the page scrolls first, then G lands in column 1
  // of the new last row.
  video.Print("G");
  EXPECT_EQ(video.RowText(0, 23), Row("row 24"));
  EXPECT_EQ(video.RowText(0, 24), Row(std::string(74, ' ') + "ABCDEF"));
  EXPECT_EQ(video.RowText(0, 25), Row("G"));
  EXPECT_EQ(video.RowAttrs(0, 25), std::string(80, '\x17'));  // new row in the colours set
  EXPECT_EQ(video.cursorCol(), 2);
}

TEST(VideoAdapterTest, LineBreakOnTheLastRowScrollsThePage) {
  VideoAdapter video;
  video.SetCursor(1, 1);
  video.Print("top line");
  video.SetCursor(25, 1);
  video.SetColours(15, 4);
  video.Print("bottom", true);
  EXPECT_EQ(video.RowText(0, 1), Row(""));  // the top line scrolled away
  EXPECT_EQ(video.RowText(0, 24), Row("bottom"));
  EXPECT_EQ(video.RowText(0, 25), Row(""));
  // The row scrolled in takes the current colours, 15 on 4: 4 * 16 + 15 = 0x4F.
  EXPECT_EQ(video.RowAttrs(0, 25), std::string(80, '\x4F'));
  EXPECT_EQ(video.cursorRow(), 25);
  EXPECT_EQ(video.cursorCol(), 1);
}

TEST(VideoAdapterTest, EachPageKeepsItsOwnCursorAndOutputGoesToTheActivePage) {
  VideoAdapter video;
  video.SetCursor(5, 6);
  // Switching pages must not carry the cursor along: page 2 is still at its home position, while
  // page 0 keeps row 5, column 6.
  video.SetActivePage(2);
  EXPECT_EQ(video.cursorRow(), 1);
  EXPECT_EQ(video.cursorCol(), 1);
  video.SetCursor(10, 20);
  video.Print("two");
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_EQ(video.RowText(0, 10), Row(""));
  EXPECT_EQ(video.RowText(2, 10), Row(std::string(19, ' ') + "two"));
  EXPECT_EQ(video.cursorRow(0), 5);
  EXPECT_EQ(video.cursorCol(0), 6);
  video.SetActivePage(0);
  EXPECT_EQ(video.cursorRow(), 5);
  EXPECT_EQ(video.cursorCol(), 6);
  EXPECT_EQ(video.cursorRow(2), 10);
  EXPECT_EQ(video.cursorCol(2), 23);
}

TEST(VideoAdapterTest, CopyPageCopiesCellsAndCursor) {
  VideoAdapter video;
  video.SetColours(14, 1);
  video.SetCursor(7, 3);
  video.Print("copied");
  video.CopyPage(0, 4);
  EXPECT_EQ(video.RowText(4, 7), video.RowText(0, 7));
  EXPECT_EQ(video.RowAttrs(4, 7), video.RowAttrs(0, 7));
  EXPECT_EQ(video.cursorRow(4), 7);
  EXPECT_EQ(video.cursorCol(4), 9);
  video.SetActivePage(4);
  // Printing on the copy goes on at the copied cursor, column 3 + 6 = 9, and leaves page 0 as it
  // was, so the two pages share no cells.
  video.Print("!");
  EXPECT_EQ(video.At(4, 7, 9).ch, '!');
  EXPECT_EQ(video.At(0, 7, 9).ch, ' ');
}

// Three answers to bad values: the cursor is clamped to the nearest edge, a page number outside 0
// to 7 is ignored, and reading a cell outside the screen throws.
TEST(VideoAdapterTest, OutOfRangeValuesAreClampedOrIgnored) {
  VideoAdapter video;
  video.SetCursor(0, 99);
  EXPECT_EQ(video.cursorRow(), 1);
  EXPECT_EQ(video.cursorCol(), 80);
  video.SetCursor(40, -3);
  EXPECT_EQ(video.cursorRow(), 25);
  EXPECT_EQ(video.cursorCol(), 1);
  video.SetActivePage(8);
  video.SetVisiblePage(-1);
  EXPECT_EQ(video.activePage(), 0);
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_THROW(video.At(0, 26, 1), std::out_of_range);
  EXPECT_THROW(video.At(8, 1, 1), std::out_of_range);
}

TEST(VideoAdapterTest, ClearPageBlanksInTheCurrentColoursAndHomesTheCursor) {
  VideoAdapter video;
  video.SetActivePage(1);
  video.SetCursor(9, 9);
  video.Print("gone");
  video.SetColours(7, 1);
  video.ClearPage();
  EXPECT_EQ(video.RowText(1, 9), Row(""));
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(video.RowAttrs(1, row), std::string(80, '\x17'));
  EXPECT_EQ(video.cursorRow(), 1);
  EXPECT_EQ(video.cursorCol(), 1);
  EXPECT_EQ(video.RowAttrs(0, 9), std::string(80, '\x07'));  // other pages untouched
}

// Rows 1 to 6 each hold their own digit ten times, so a moved row can be told by its digit and a
// moved column by where the digit changes.
class ScrollRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int row = 1; row <= 6; ++row) {
      video.SetCursor(row, 1);
      video.Print(std::string(10, static_cast<char>('0' + row)));
    }
  }
  VideoAdapter video;
};

TEST_F(ScrollRectTest, UpMovesRowsInsideTheRectangleOnly) {
  // The arguments are top, left, bottom, right, lines and fill attribute. Rows 4 and 5 move up to
  // 2 and 3 within columns 3 to 6, and the two rows left free are blanked with 0x1F.
  video.ScrollRect(2, 3, 5, 6, 2, 0x1F);
  EXPECT_EQ(video.RowText(0, 1), Row("1111111111"));
  EXPECT_EQ(video.RowText(0, 2), Row("2244442222"));
  EXPECT_EQ(video.RowText(0, 3), Row("3355553333"));
  EXPECT_EQ(video.RowText(0, 4), Row("44    4444"));
  EXPECT_EQ(video.RowText(0, 5), Row("55    5555"));
  EXPECT_EQ(video.RowText(0, 6), Row("6666666666"));
  EXPECT_EQ(video.At(0, 4, 3).attr, 0x1F);
  EXPECT_EQ(video.At(0, 4, 7).attr, 0x07);
}

TEST_F(ScrollRectTest, DownMovesRowsTheOtherWay) {
  // A negative count moves the rows down, so the blank row appears at the top of the rectangle and
  // the old row 5 is lost.
  video.ScrollRect(2, 1, 5, 10, -1, 0x07);
  EXPECT_EQ(video.RowText(0, 2), Row(""));
  EXPECT_EQ(video.RowText(0, 3), Row("2222222222"));
  EXPECT_EQ(video.RowText(0, 5), Row("4444444444"));
  EXPECT_EQ(video.RowText(0, 6), Row("6666666666"));
}

TEST_F(ScrollRectTest, ZeroOrTooManyLinesBlankTheRectangle) {
  // The rectangle is four rows high, so a shift of 4 or more in either direction leaves nothing of
  // it, and 0 asks for the same blanking.
  for (int lines : {0, 4, 200, -4}) {
    // Refills the rows, which the previous turn has blanked.
    SetUp();
    video.ScrollRect(2, 2, 5, 9, lines, 0x70);
    for (int row = 2; row <= 5; ++row) {
      const char c = static_cast<char>('0' + row);
      EXPECT_EQ(video.RowText(0, row), Row(std::string(1, c) + std::string(8, ' ') + c)) << lines;
    }
    EXPECT_EQ(video.At(0, 3, 5).attr, 0x70);
  }
}

TEST(VideoAdapterTest, OnlyChangesToTheVisiblePageRaiseTheGeneration) {
  VideoAdapter video;
  CountingObserver observer;
  // Attached before the start value is read, so the observer's calls and the generation are
  // counted over the same span.
  video.SetObserver(&observer);
  const std::uint64_t start = video.generation();
  std::uint64_t before = start;
  video.SetActivePage(3);
  // The switch of the active page raises the counter by itself, so the value after it is the base
  // for the hidden drawing below.
  const std::uint64_t afterPageSwitch = video.generation();
  EXPECT_GT(afterPageSwitch, before);
  video.SetCursor(4, 4);
  video.Print("hidden drawing");
  video.ClearPage();
  EXPECT_EQ(video.generation(), afterPageSwitch);  // page 3 is not shown

  video.SetVisiblePage(3);
  EXPECT_GT(video.generation(), afterPageSwitch);
  before = video.generation();
  video.Print("shown");
  EXPECT_GT(video.generation(), before);
  before = video.generation();
  video.SetCursorShape(1, 7);
  EXPECT_GT(video.generation(), before);
  before = video.generation();
  video.SetCursorVisible(false);
  EXPECT_GT(video.generation(), before);
  before = video.generation();
  // The target is page 3, which is visible by now, so the copy counts as a change to the screen.
  video.CopyPage(0, 3);
  EXPECT_GT(video.generation(), before);
  // The observer is told exactly when the generation moves.
  EXPECT_EQ(static_cast<std::uint64_t>(observer.calls), video.generation() - start);
}

}  // namespace
}  // namespace k4
