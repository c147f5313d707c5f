// The adapter at the PC's size and at larger ones: the teletype rules hold
// at the adapter's own last row and column, wherever those are.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/video.h"

namespace k4 {
namespace {

struct Size {
  int rows, cols;
  // GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter
  // in its messages.
  friend void PrintTo(const Size& s, std::ostream* os) { *os << s.rows << "x" << s.cols; }
};

// Each TEST_P below runs once for each listed size with a new fixture, so the expected values are
// worked out from rows and cols and not written as fixed numbers.
class VideoSizeTest : public ::testing::TestWithParam<Size> {
 protected:
  // A row of the screen: start, then blanks to the last column.
  std::string Row(const std::string& start) const {
    std::string row = start;
    row.resize(static_cast<std::size_t>(cols), ' ');
    return row;
  }
  std::string Attrs(std::uint8_t attr) const { return std::string(static_cast<std::size_t>(cols), static_cast<char>(attr)); }
  // Row 1 gives A, and row 27 is already past Z and gives [. Up to row 50, which gives r, the
  // characters stay printable and differ from each other.
  static char Letter(int row) { return static_cast<char>('A' + row - 1); }
  // Every row r full of its own letter, in 7 on 0.
  void FillRowsWithTheirLetters() {
    // Filling the last row only leaves a wrap pending on its last cell, so row 1 is not scrolled
    // away.
    for (int row = 1; row <= rows; ++row) {
      video.SetCursor(row, 1);
      video.Print(std::string(static_cast<std::size_t>(cols), Letter(row)));
    }
  }

  // Members are initialised in the order of their declaration, so the two sizes must stand before
  // the adapter that is built from them.
  const int rows = GetParam().rows, cols = GetParam().cols;
  VideoAdapter video{rows, cols};
};

TEST_P(VideoSizeTest, StartsBlankAtItsOwnSize) {
  EXPECT_EQ(video.rows(), rows);
  EXPECT_EQ(video.columns(), cols);
  EXPECT_EQ(video.mode(), 3);
  for (int page = 0; page < kVideoPages; ++page) {
    for (int row = 1; row <= rows; ++row) {
      ASSERT_EQ(video.RowText(page, row), Row("")) << page << " " << row;
      ASSERT_EQ(video.RowAttrs(page, row), Attrs(0x07)) << page << " " << row;
    }
    EXPECT_EQ(video.cursorRow(page), 1);
    EXPECT_EQ(video.cursorCol(page), 1);
  }
}

TEST_P(VideoSizeTest, CellsAndCursorEndAtTheLastRowAndColumn) {
  // Page 7 is the last one, so this is the very last cell the adapter holds; reading one row or
  // column further has to throw.
  EXPECT_NO_THROW(video.At(7, rows, cols));
  EXPECT_THROW(video.At(0, rows + 1, 1), std::out_of_range);
  EXPECT_THROW(video.At(0, 1, cols + 1), std::out_of_range);
  EXPECT_THROW(video.At(0, 0, 1), std::out_of_range);
  EXPECT_THROW(video.RowText(0, rows + 1), std::out_of_range);
  // Unlike reading a cell, placing the cursor beyond the edge is clamped, here to the last cell.
  // The character printed there must stay in it without a scroll.
  video.SetCursor(rows + 5, cols + 5);
  EXPECT_EQ(video.cursorRow(), rows);
  EXPECT_EQ(video.cursorCol(), cols);
  video.Print("z");
  EXPECT_EQ(video.At(0, rows, cols).ch, 'z');
}

TEST_P(VideoSizeTest, PrintWrapsPastTheLastColumn) {
  // Three columns are left from here to the edge, so ABC fits and DE wraps, whatever the width.
  video.SetCursor(3, cols - 2);
  video.Print("ABCDE");
  EXPECT_EQ(video.RowText(0, 3), Row(std::string(static_cast<std::size_t>(cols - 3), ' ') + "ABC"));
  EXPECT_EQ(video.RowText(0, 4), Row("DE"));
  EXPECT_EQ(video.cursorRow(), 4);
  EXPECT_EQ(video.cursorCol(), 3);
}

TEST_P(VideoSizeTest, FillingTheLastCellDoesNotScrollButTheNextCharacterDoes) {
  video.SetCursor(1, 1);
  video.Print("first");
  video.SetCursor(2, 1);
  video.Print("second");
  // Six characters from cols - 5 end on the last column: with 80 columns they take 75 to 80, after
  // 74 blanks.
  video.SetCursor(rows, cols - 5);
  video.Print("ABCDEF");
  EXPECT_EQ(video.RowText(0, 1), Row("first"));
  EXPECT_EQ(video.RowText(0, rows), Row(std::string(static_cast<std::size_t>(cols - 6), ' ') + "ABCDEF"));
  EXPECT_EQ(video.cursorRow(), rows);
  EXPECT_EQ(video.cursorCol(), cols);

  video.SetColours(7, 1);
  video.Print("G");
  // The scroll caused by G drops row 1 and moves the others up by one, so the text of row 2 now
  // stands on top.
  EXPECT_EQ(video.RowText(0, 1), Row("second"));
  EXPECT_EQ(video.RowText(0, rows - 1), Row(std::string(static_cast<std::size_t>(cols - 6), ' ') + "ABCDEF"));
  EXPECT_EQ(video.RowText(0, rows), Row("G"));
  EXPECT_EQ(video.RowAttrs(0, rows), Attrs(0x17));
  EXPECT_EQ(video.cursorRow(), rows);
  EXPECT_EQ(video.cursorCol(), 2);
}

TEST_P(VideoSizeTest, LineBreakOnTheLastRowScrollsThePage) {
  // Written on row 2 so that it is still there, on row 1, after the single scroll.
  video.SetCursor(2, 1);
  video.Print("kept");
  video.SetCursor(rows, 1);
  video.SetColours(15, 4);
  video.Print("bottom", true);
  EXPECT_EQ(video.RowText(0, 1), Row("kept"));
  EXPECT_EQ(video.RowText(0, rows - 1), Row("bottom"));
  EXPECT_EQ(video.RowText(0, rows), Row(""));
  EXPECT_EQ(video.RowAttrs(0, rows), Attrs(0x4F));
  EXPECT_EQ(video.cursorRow(), rows);
  EXPECT_EQ(video.cursorCol(), 1);
}

// A text of one screenful fills every cell in reading order and leaves the
// cursor on the last cell; one character more scrolls the page once.
TEST_P(VideoSizeTest, AScreenfulFillsThePageAndOneMoreScrollsIt) {
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  std::string text(cells + 1, ' ');
  // Gives characters from 33 to 122, all printable and none a blank. As 7 and 90 share no factor,
  // the pattern repeats after 90 characters; no tested width is a multiple of 90, so neighbouring
  // rows differ and a row in the wrong place is noticed.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(33 + (i * 7) % 90);
  video.Print(text.substr(0, cells));
  for (int row = 1; row <= rows; ++row) {
    ASSERT_EQ(video.RowText(0, row), text.substr(static_cast<std::size_t>((row - 1) * cols), static_cast<std::size_t>(cols)))
        << row;
  }
  EXPECT_EQ(video.cursorRow(), rows);
  EXPECT_EQ(video.cursorCol(), cols);
  video.Print(text.substr(cells));
  for (int row = 1; row < rows; ++row) {
    // After one scroll, row r shows what row r + 1 held, and that text starts at index r * cols.
    ASSERT_EQ(video.RowText(0, row), text.substr(static_cast<std::size_t>(row * cols), static_cast<std::size_t>(cols)))
        << row;
  }
  EXPECT_EQ(video.RowText(0, rows), Row(text.substr(cells)));
  EXPECT_EQ(video.cursorCol(), 2);
}

TEST_P(VideoSizeTest, ClearPageBlanksEveryCellOfTheActivePage) {
  FillRowsWithTheirLetters();
  // Page 0 stays full of letters, so the check below can tell whether clearing page 2 touched
  // another page.
  video.SetActivePage(2);
  FillRowsWithTheirLetters();
  video.SetColours(0, 7);
  video.ClearPage();
  for (int row = 1; row <= rows; ++row) {
    ASSERT_EQ(video.RowText(2, row), Row("")) << row;
    // Colours 0 on 7 make the attribute 7 * 16 + 0 = 0x70.
    ASSERT_EQ(video.RowAttrs(2, row), Attrs(0x70)) << row;
    ASSERT_EQ(video.RowText(0, row), std::string(static_cast<std::size_t>(cols), Letter(row))) << row;
  }
  EXPECT_EQ(video.cursorRow(), 1);
  EXPECT_EQ(video.cursorCol(), 1);
}

// A rectangle reaching past the screen is cut at its last row and column.
TEST_P(VideoSizeTest, ScrollRectStopsAtTheEdgesOfTheScreen) {
  FillRowsWithTheirLetters();
  // Cut at the edges, this is the last three rows and the last four columns, moved up by one. With
  // 25 by 80 it covers rows 23 to 25 and columns 77 to 80.
  video.ScrollRect(rows - 2, cols - 3, rows + 10, cols + 10, 1, 0x1F);
  // Builds an expected row from the columns left of the rectangle, which keep their letter, and
  // the four columns inside it.
  auto row = [&](char left, const std::string& right) {
    return std::string(static_cast<std::size_t>(cols - 4), left) + right;
  };
  EXPECT_EQ(video.RowText(0, rows - 3), row(Letter(rows - 3), std::string(4, Letter(rows - 3))));
  EXPECT_EQ(video.RowText(0, rows - 2), row(Letter(rows - 2), std::string(4, Letter(rows - 1))));
  EXPECT_EQ(video.RowText(0, rows - 1), row(Letter(rows - 1), std::string(4, Letter(rows))));
  EXPECT_EQ(video.RowText(0, rows), row(Letter(rows), "    "));
  EXPECT_EQ(video.RowAttrs(0, rows), std::string(static_cast<std::size_t>(cols - 4), '\x07') + "\x1F\x1F\x1F\x1F");

  // Starts from the result of the first scroll: the last but one row, with its four columns
  // already replaced, moves to the last row and leaves a blank row behind.
  video.ScrollRect(rows - 1, 1, rows, cols, -1, 0x07);  // down, over the whole width
  EXPECT_EQ(video.RowText(0, rows - 1), Row(""));
  EXPECT_EQ(video.RowText(0, rows), row(Letter(rows - 1), std::string(4, Letter(rows))));

  video.ScrollRect(1, 1, rows, cols, 0, 0x70);  // the whole screen blanked
  for (int r = 1; r <= rows; ++r) {
    ASSERT_EQ(video.RowText(0, r), Row("")) << r;
    ASSERT_EQ(video.RowAttrs(0, r), Attrs(0x70)) << r;
  }
}

TEST_P(VideoSizeTest, CopyPageTakesEveryCellAndTheCursor) {
  FillRowsWithTheirLetters();  // leaves the cursor on the last cell
  // The cursor is copied along with the cells, so page 5 ends with its cursor on the last cell
  // although nothing was printed there.
  video.CopyPage(0, 5);
  for (int row = 1; row <= rows; ++row) {
    ASSERT_EQ(video.RowText(5, row), std::string(static_cast<std::size_t>(cols), Letter(row))) << row;
  }
  EXPECT_EQ(video.cursorRow(5), rows);
  EXPECT_EQ(video.cursorCol(5), cols);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoSizeTest, ::testing::Values(Size{25, 80}, Size{30, 100}, Size{50, 132}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           // Names the instances by size, such as 25x80. GoogleTest allows only
                           // letters, digits and underscores here, and each name must be unique.
                           return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols);
                         });

TEST(VideoSizeLimitsTest, TheDefaultIsThePcScreenAndNothingSmallerCanBeMade) {
  VideoAdapter pc;
  EXPECT_EQ(pc.rows(), 25);
  EXPECT_EQ(pc.columns(), 80);
  // Each pair is too small in at least one direction. The last one is wide enough but has a
  // negative row count, which must be refused and not converted into a huge unsigned size.
  for (auto [rows, cols] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{0, 0}, std::pair{-25, 132}}) {
    EXPECT_THROW(VideoAdapter(rows, cols), std::invalid_argument) << rows << "x" << cols;
  }
}

}  // namespace
}  // namespace k4
