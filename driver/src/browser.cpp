// The name browser: every name of the sorted table with its use count, 80 to
// a page in four columns of 20, and a highlight moved by the arrow keys.
#include "driver/browser.h"

#include "driver/screens.h"
#include "platform/input.h"
#include "textui/textui.h"

namespace k4 {

namespace {

// Run draws the table a page at a time, column by column, then HandleKeys takes keys until one
// leaves the page. The two share one number: going in it is the position drawn last, coming back
// it is the position before the next page's first, so paging, jumping and editing all work by
// setting it. The highlight ties a screen cell to a table position, and MoveHighlight keeps it on
// the current page. An edit saves it, so the redrawn page shows it where it was.
constexpr int kRows = 20;
constexpr int kLastColumn = 61;
// Equal to kRows, so one step right adds the same 20 to the screen column and to the table
// position; the 59, 80 and 160 below rest on both values too.
constexpr int kColumnStep = 20;

// Within a page, pos is pageStart_ + (col - 1) + (row - 1): row 3, column 21 of a page starting at
// 81 is position 103.
struct Cell {
  int row = 1, col = 1, pos = 1;
};

// What leaves a full page.
enum class PageExit { kNewPage, kEdited, kQuit };

class Browser {
 public:
  explicit Browser(BrowserContext& ctx) : ctx_(ctx), m_(ctx.machine), n_(ctx.edit.table.size()) {}

  void Run() {
    if (n_ == 0) return;
    int s = 1;
    for (;;) {
      // Draw from s until the page is full; i is then the position drawn last.
      int i = s;
      for (;; ++i) {
        DrawCell(drawRow_, drawCol_, i, kNormalColours);
        if (drawRow_ == 1 && drawCol_ == 1) {
          highlight_ = {1, 1, i};
          pageStart_ = i;
        }
        // Has to come after the reset above, which at the page's first cell would otherwise send
        // the highlight back to the top left after an edit.
        if (restore_) {
          highlight_ = saved_;
          restore_ = false;
        }
        if (++drawRow_ == kRows + 1) {
          drawRow_ = 1;
          drawCol_ += kColumnStep;
          if (drawCol_ == kLastColumn + kColumnStep) {
            drawCol_ = 1;
            pageFull_ = true;
          }
        }
        if (i == n_) {
          drawRow_ = 1;
          drawCol_ = 1;
          pageFull_ = true;
        }
        if (pageFull_) break;
      }
      ShowFullPage();
      if (HandleKeys(i) == PageExit::kQuit) return;
      // HandleKeys leaves in i the position before the new page's first.
      s = i + 1;
      SetColours(m_, kNormalColours);
      m_.video.ClearPage();
      drawRow_ = 1;
      drawCol_ = 1;
      pageFull_ = false;
    }
  }

 private:
  void DrawCell(int row, int col, int pos, Colours colours) {
    SetColours(m_, colours);
    PrintAt(m_, row, col, CellText(ctx_.edit.table.ReadNameEntry(pos)));
  }

  void ShowFullPage() {
    DrawCell(highlight_.row, highlight_.col, highlight_.pos, kHighlightColours);
    SetColours(m_, kNormalColours);
    PrintAt(m_, 22, 5,
            std::string("Use <PageUp>, <PageDown> to view names, ") + "\x18\x20\x19\x20\x1A\x20\x1B" +
                " to high light names,");
    PrintAt(m_, 23, 10, "<Esc> to quit, <Ctrl-F10> to delete the highlighted name,");
    PrintAt(m_, 24, 8, "and <Home> and <End> to go to the beginning and end of names.");
  }

  // Keys on a full page, until one leaves it; i may be changed to the
  // position before the next page's first.
  PageExit HandleKeys(int& i) {
    for (;;) {
      const int key = WaitKey(m_);
      switch (key) {
        case keys::kEnter:
        case keys::kCtrlF10:
          EditName(ctx_, key, highlight_.pos);
          saved_ = highlight_;
          i = pageStart_ - 1;
          restore_ = true;
          return PageExit::kEdited;
        case keys::kEsc:
          return PageExit::kQuit;
        case keys::kHome:
          i = 0;
          return ResetHighlight(i);
        case keys::kEnd:
          // With 100 names i becomes 20 and the page shows 21 to 100; with 80 or fewer it starts
          // at 1.
          i = n_ - 80;
          if (i < 1) i = 0;
          return ResetHighlight(i);
        case keys::kPgUp:
          // From a page showing 161 to 240, 240 - 160 = 80 makes 81 the next first position.
          i -= 160;
          if (i <= 1) i = 0;
          return ResetHighlight(i);
        case keys::kPgDn:
          // Nothing follows the last name, and leaving the page here would make Run read past the
          // table.
          if (i == n_) break;
          return PageExit::kNewPage;
        case keys::kUp:
        case keys::kDown:
        case keys::kLeft:
        case keys::kRight:
          MoveHighlight(key);
          break;
        default:
          break;
      }
    }
  }

  PageExit ResetHighlight(int i) {
    highlight_ = {1, 1, i + 1};
    return PageExit::kNewPage;
  }

  void MoveHighlight(int key) {
    previous_ = highlight_;
    Cell& h = highlight_;
    switch (key) {
      case keys::kUp:
        --h.row;
        --h.pos;
        if (h.row < 1) {
          if (h.col == 1) {
            h = previous_;
          } else {
            h.row = kRows;
            h.col -= kColumnStep;
          }
        }
        break;
      case keys::kDown:
        ++h.row;
        ++h.pos;
        if (h.row > kRows) {
          if (h.col == kLastColumn) {
            h = previous_;
          } else {
            h.row = 1;
            h.col += kColumnStep;
          }
        }
        if (h.pos > n_) h = previous_;
        break;
      case keys::kRight:
        h.col += kColumnStep;
        h.pos += kColumnStep;
        if (h.col > kLastColumn) {
          if (h.row < kRows) {
            h.col = 1;
            ++h.row;
            // From row 1, column 61, position 61, the wrap lands on row 2, column 1, position 2.
            h.pos = previous_.pos - 59;
          } else {
            h = previous_;
          }
        }
        // With 25 names, Right at position 23 gives 43, steps back to 3, then goes down to 4.
        if (h.pos > n_) {
          // Past the last name: back to column 1 of the row, then one row down.
          while (h.col > 1) {
            h.col -= kColumnStep;
            h.pos -= kColumnStep;
          }
          ++h.row;
          ++h.pos;
          if (h.row > kRows || h.pos > n_) h = previous_;
        }
        break;
      case keys::kLeft:
        h.col -= kColumnStep;
        h.pos -= kColumnStep;
        if (h.col < 1) {
          if (h.row > 1) {
            h.col = kLastColumn;
            --h.row;
            h.pos = previous_.pos + 59;
          } else {
            h = previous_;
          }
        }
        if (h.pos > n_) h = previous_;
        break;
      default:
        return;
    }
    // The old cell goes first: after a refused move both cells are the same, and the other order
    // would leave nothing highlighted.
    DrawCell(previous_.row, previous_.col, previous_.pos, kNormalColours);
    DrawCell(h.row, h.col, h.pos, kHighlightColours);
    SetColours(m_, kNormalColours);
  }

  BrowserContext& ctx_;
  Machine& m_;
  const int n_;
  int drawRow_ = 1, drawCol_ = 1;
  bool pageFull_ = false;
  Cell highlight_, previous_, saved_;
  int pageStart_ = 1;
  bool restore_ = false;
};

}  // namespace

// A count of 3 gives "Adams 3 " and -3 gives "Adams-3 ", the sign taking the blank's place.
std::string CellText(const NameEntry& entry) {
  const int uses = entry.uses;
  const std::string digits = std::to_string(uses < 0 ? -uses : uses);
  return entry.text + (uses < 0 ? "-" : " ") + digits + " ";
}

void BrowseNames(BrowserContext& ctx) { Browser(ctx).Run(); }

}  // namespace k4
