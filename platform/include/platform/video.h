// The colour text adapter: eight display pages of 25 rows by 80 cells, each
// cell a CP437 byte and an attribute, with the BIOS's cursor and colour state.
// The programs always have that PC screen; a full-screen command of the tool
// may make a larger one to fill the terminal. It is pure memory; a terminal
// backend shows the visible page of it, and tests read any page of it
// directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k4 {

// The PC's screen, the one the programs are written for.
constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kVideoPages = 8;

// Attribute byte as the adapter stores it: bits 0-3 foreground, bits 4-6
// background, bit 7 blink.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Told when what the terminal should show may have changed.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void ScreenChanged() = 0;
};

class VideoAdapter {
 public:
  VideoAdapter();  // 25 by 80
  // Pages of rows by columns, at least 25 by 80 (std::invalid_argument
  // otherwise). Everything below uses this size where the PC has 25 and 80.
  VideoAdapter(int rows, int columns);

  // Mode 3, colour text: all pages blank (7 on 0), page 0 active and
  // visible, every page's cursor at (1, 1).
  void SetTextMode();
  int mode() const { return 3; }
  int rows() const { return rows_; }
  int columns() const { return cols_; }

  int activePage() const { return active_; }
  int visiblePage() const { return visible_; }
  void SetActivePage(int page);   // 0..7; other values ignored
  void SetVisiblePage(int page);  // 0..7; other values ignored
  void CopyPage(int from, int to);  // cells and cursor position

  // Cursor of the active page, 1-based. Out-of-range values are clamped.
  void SetCursor(int row, int col);
  int cursorRow() const;
  int cursorCol() const;
  int cursorRow(int page) const;
  int cursorCol(int page) const;
  void SetCursorVisible(bool visible);
  bool cursorVisible() const { return cursorVisible_; }
  void SetCursorShape(int startLine, int stopLine);
  int cursorStart() const { return cursorStart_; }
  int cursorStop() const { return cursorStop_; }

  // Colours for what is printed next: fg 0..31 (16 added means blink),
  // bg 0..7 (higher values taken modulo 8).
  void SetColours(int fg, int bg);
  std::uint8_t currentAttr() const { return attr_; }

  // Prints CP437 bytes at the active page's cursor in the current colours.
  // Past the last column the text wraps to the next row; a line break after
  // the text moves to column 1 of the next row. Going below the last row
  // scrolls the page up by one row, the new row blank in the current
  // colours. As with the BIOS teletype, a character written in the last
  // column leaves the cursor there; the wrap happens when the next character
  // (or line break) comes, so filling the last cell of the last row does not
  // scroll.
  void Print(std::string_view bytes, bool lineBreak = false);
  // Blanks the whole active page in the current colours; cursor to (1, 1).
  void ClearPage();
  // BIOS scroll of a rectangle (1-based, inclusive) on the active page: lines
  // > 0 up, < 0 down, 0 blanks it; freed rows blank in attribute attr.
  void ScrollRect(int top, int left, int bottom, int right, int lines, std::uint8_t attr);

  const Cell& At(int page, int row, int col) const;  // 1-based
  // The bytes of a row (columns() of them), and their attributes, for tests
  // and the backends.
  std::string RowText(int page, int row) const;
  std::string RowAttrs(int page, int row) const;

  void SetObserver(ScreenObserver* observer) { observer_ = observer; }
  // A change counter, raised by every change that can alter the visible page.
  std::uint64_t generation() const { return generation_; }

 private:
  using Page = std::vector<Cell>;  // rows_ * cols_, row by row
  std::size_t Index(int row, int col) const;
  void Changed(int page);
  void NextRow();
  int rows_, cols_;
  std::array<Page, kVideoPages> pages_;
  std::array<int, kVideoPages> curRow_{}, curCol_{};
  std::array<bool, kVideoPages> pendingWrap_{};
  int active_ = 0, visible_ = 0;
  bool cursorVisible_ = true;
  int cursorStart_ = 6, cursorStop_ = 7;
  std::uint8_t attr_ = 0x07;
  ScreenObserver* observer_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace k4
