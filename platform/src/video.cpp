// The colour text adapter in memory, with the BIOS teletype behaviour the
// programs rely on: a cursor per page, wrap at the last column, scrolling
// when output runs below the last row.
#include "platform/video.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

namespace k4 {

namespace {

// Pages count from 0, while rows and columns count from 1. The page setters and CopyPage ignore a
// bad page number; At throws on one.
constexpr bool ValidPage(int page) { return page >= 0 && page < kVideoPages; }

// Cells for count characters in one attribute.
void FillCells(Cell* out, const char* text, std::size_t count, std::uint8_t attr) {
  for (std::size_t k = 0; k < count; ++k) out[k] = Cell{static_cast<std::uint8_t>(text[k]), attr};
}

}  // namespace

VideoAdapter::VideoAdapter() : VideoAdapter(kScreenRows, kScreenCols) {}

VideoAdapter::VideoAdapter(int rows, int columns) : rows_(rows), cols_(columns) {
  if (rows < kScreenRows || columns < kScreenCols) {
    throw std::invalid_argument("VideoAdapter: a screen smaller than 25 by 80");
  }
  // Each page is one flat block, row after row, which Index relies on. The blocks must exist
  // before SetTextMode fills them.
  for (auto& page : pages_) page.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  SetTextMode();
}

// With 80 columns, row 2, column 1 gives 1 * 80 + 0 = 80. Nothing is checked here, so callers
// clamp or test first: row 0 would turn into a huge unsigned offset.
std::size_t VideoAdapter::Index(int row, int col) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col - 1);
}

// Resets every page and its cursor, not just the active one. The visible page is set to 0 before
// Changed, so the notice always concerns the page now shown.
void VideoAdapter::SetTextMode() {
  for (auto& page : pages_) std::fill(page.begin(), page.end(), Cell{});
  curRow_.fill(1);
  curCol_.fill(1);
  pendingWrap_.fill(false);
  active_ = visible_ = 0;
  cursorVisible_ = true;
  cursorStart_ = 6;
  cursorStop_ = 7;
  attr_ = 0x07;
  Changed(visible_);
}

void VideoAdapter::SetActivePage(int page) {
  if (!ValidPage(page) || page == active_) return;
  active_ = page;
  // Given visible_ rather than the new page, Changed goes through even when the page now written
  // to is hidden.
  Changed(visible_);
}

void VideoAdapter::SetVisiblePage(int page) {
  if (!ValidPage(page) || page == visible_) return;
  visible_ = page;
  Changed(visible_);
}

void VideoAdapter::CopyPage(int from, int to) {
  if (!ValidPage(from) || !ValidPage(to) || from == to) return;
  pages_[to] = pages_[from];
  curRow_[to] = curRow_[from];
  curCol_[to] = curCol_[from];
  // The flag travels with the cursor, because the last column alone does not tell whether its cell
  // has just been written.
  pendingWrap_[to] = pendingWrap_[from];
  Changed(to);
}

void VideoAdapter::SetCursor(int row, int col) {
  // Out-of-range positions move to the nearest edge: row 0, column 200 on an 80-column screen
  // becomes row 1, column 80.
  curRow_[active_] = std::clamp(row, 1, rows_);
  curCol_[active_] = std::clamp(col, 1, cols_);
  // Without this, a wrap left over from earlier output would send the next character to the row
  // below the place just set.
  pendingWrap_[active_] = false;
  Changed(active_);
}

int VideoAdapter::cursorRow() const { return curRow_[active_]; }
int VideoAdapter::cursorCol() const { return curCol_[active_]; }
// Unlike the setters, a bad page number throws here, through at().
int VideoAdapter::cursorRow(int page) const { return curRow_.at(page); }
int VideoAdapter::cursorCol(int page) const { return curCol_.at(page); }

void VideoAdapter::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  Changed(visible_);
}

void VideoAdapter::SetCursorShape(int startLine, int stopLine) {
  if (startLine == cursorStart_ && stopLine == cursorStop_) return;
  cursorStart_ = startLine;
  cursorStop_ = stopLine;
  Changed(visible_);
}

void VideoAdapter::SetColours(int fg, int bg) {
  // Bit 4 of fg becomes the blink bit, 0x80. For example fg 30 and bg 1 give 0x0E | 0x10 | 0x80 =
  // 0x9E. Cells already written keep their attribute.
  attr_ = static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | ((fg & 0x10) ? 0x80 : 0));
}

// On the last row the cursor's row stays put and the whole page moves up instead, with the new
// bottom row blank in the current attribute.
void VideoAdapter::NextRow() {
  int& row = curRow_[active_];
  curCol_[active_] = 1;
  pendingWrap_[active_] = false;
  if (row < rows_) {
    ++row;
  } else {
    ScrollRect(1, 1, rows_, cols_, 1, attr_);
  }
}

// Control bytes get no special treatment: a carriage return or line feed is stored as a cell like
// any other. Only lineBreak ends the row.
void VideoAdapter::Print(std::string_view bytes, bool lineBreak) {
  // Row by row: the cells of one row are filled in one go, with the cursor
  // held in locals (stores into the cell bytes would otherwise make the
  // compiler reload it for every character).
  const int p = active_;
  Page& page = pages_[p];
  const std::uint8_t attr = attr_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The cursor stays on the last column after a character is written
    // there; only a further character moves on, so a full last row does not
    // scroll by itself.
    if (pendingWrap_[p]) NextRow();
    const int row = curRow_[p], col = curCol_[p];
    const std::size_t room = static_cast<std::size_t>(cols_ - col + 1);
    const std::size_t take = std::min(room, bytes.size() - done);
    FillCells(page.data() + Index(row, col), bytes.data() + done, take, attr);
    done += take;
    // Five bytes at column 78 of 80: three fill columns 78 to 80 and leave the wrap pending, then
    // the next pass moves down, writes two and leaves the cursor at column 3.
    if (take == room) {
      curCol_[p] = cols_;
      pendingWrap_[p] = true;
    } else {
      curCol_[p] = col + static_cast<int>(take);
    }
  }
  // NextRow also clears a pending wrap, so a text that exactly fills the row moves down one row,
  // not two.
  if (lineBreak) NextRow();
  Changed(p);
}

void VideoAdapter::ClearPage() {
  std::fill(pages_[active_].begin(), pages_[active_].end(), Cell{' ', attr_});
  curRow_[active_] = curCol_[active_] = 1;
  pendingWrap_[active_] = false;
  Changed(active_);
}

// Positive lines move the text up, negative ones down, and 0 blanks the rectangle. It works on the
// active page and leaves the cursor alone.
void VideoAdapter::ScrollRect(int top, int left, int bottom, int right, int lines,
                              std::uint8_t attr) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, rows_);
  right = std::min(right, cols_);
  if (top > bottom || left > right) return;
  Page& page = pages_[active_];
  const int height = bottom - top + 1;
  const Cell blank{' ', attr};
  // In a rectangle of 10 rows, 3 and -3 both shift by 3, while 0, 12 and -12 give 10, which leaves
  // no row to copy and blanks them all.
  const int shift = (lines == 0 || lines >= height || -lines >= height) ? height : std::abs(lines);
  auto copyRow = [&](int from, int to) {
    std::copy_n(page.begin() + Index(from, left), right - left + 1, page.begin() + Index(to, left));
  };
  auto blankRow = [&](int row) {
    std::fill_n(page.begin() + Index(row, left), right - left + 1, blank);
  };
  if (lines >= 0) {
    // Going up, rows are handled from the top so that each source row is read before it is
    // overwritten; going down needs the reverse order.
    for (int row = top; row <= bottom; ++row) {
      if (row + shift <= bottom) copyRow(row + shift, row); else blankRow(row);
    }
  } else {
    for (int row = bottom; row >= top; --row) {
      if (row - shift >= top) copyRow(row - shift, row); else blankRow(row);
    }
  }
  Changed(active_);
}

// The reference points into the page itself, so later output shows through it.
const Cell& VideoAdapter::At(int page, int row, int col) const {
  if (!ValidPage(page) || row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("VideoAdapter::At: no such cell");
  }
  return pages_[page][Index(row, col)];
}

std::string VideoAdapter::RowText(int page, int row) const {
  std::string text(static_cast<std::size_t>(cols_), ' ');
  for (int col = 1; col <= cols_; ++col) text[col - 1] = static_cast<char>(At(page, row, col).ch);
  return text;
}

std::string VideoAdapter::RowAttrs(int page, int row) const {
  std::string attrs(static_cast<std::size_t>(cols_), '\0');
  for (int col = 1; col <= cols_; ++col) attrs[col - 1] = static_cast<char>(At(page, row, col).attr);
  return attrs;
}

// Writes to a hidden page neither count nor notify. Callers finish their own changes first,
// because the observer may draw the page from within this call.
void VideoAdapter::Changed(int page) {
  if (page != visible_) return;
  ++generation_;
  if (observer_ != nullptr) observer_->ScreenChanged();
}

}  // namespace k4
