// Framed windows on stacked display pages, and the menu run over a window's
// lines. The visible page number is the depth of the window stack.
#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "textui/BIOSCALL.h"
#include "textui/MOUSSUBS.h"
#include "textui/textui.h"

namespace k4 {

namespace {

// Page 0 holds the screen without windows, so up to seven windows can be stacked. With page 7
// showing, OpenWindow works out page 8 and ends the run with an error.
constexpr int kLastPage = 7;
constexpr int kMouseStep = 17;  // vertical mickeys beyond which the menu moves

// Screen cells counted from 1. `width` is the width of the text alone; the frame and one blank on
// each side come on top of it.
struct Geometry {
  int top, left, bottom, right, width;
};

// Page 0 is shown again, the message printed there and the run ends.
[[noreturn]] void WindowError(Machine& m, const std::string& message) {
  // Printing goes to the active page, which may already be the page of the half-built window, so
  // both pages must be switched for the message to be seen.
  m.video.SetActivePage(0);
  m.video.SetVisiblePage(0);
  m.video.Print(message, true);
  throw ProgramEnd(1, message);
}

// DrawWindow picks the characters by index, so the order is fixed. OpenWindow refuses edges
// outside 0 to 2 before it asks for them.
std::array<std::uint8_t, 6> EdgeCharacters(int edge) {
  // top-left, top-right, bottom-left, bottom-right, vertical, horizontal
  switch (edge) {
    case 0: return {32, 32, 32, 32, 32, 32};
    case 1: return {218, 191, 192, 217, 179, 196};
    case 2: return {201, 187, 200, 188, 186, 205};
    default: return {0, 0, 0, 0, 0, 0};
  }
}

std::string Padded(const std::string& text, int width) {
  std::string field = text;
  field.resize(static_cast<std::size_t>(width), ' ');
  return field;
}

void PrintIn(Machine& m, int row, int col, int fg, int bg, const std::string& text) {
  m.video.SetColours(fg, bg);
  PrintAt(m, row, col, text);
}

// Repaints the text cells of one item, counted from 1. The field is padded to the full width so
// the highlight makes an even bar, and `left + 2` skips the frame and the blank beside it.
void DrawItem(Machine& m, const WindowDef& def, const Geometry& g, const WindowLines& lines,
              int item, bool highlighted) {
  const std::string field = Padded(lines.lines[static_cast<std::size_t>(item - 1)], g.width);
  if (highlighted) {
    PrintIn(m, g.top + item, g.left + 2, def.highFg, def.highBg, field);
  } else {
    PrintIn(m, g.top + item, g.left + 2, def.textFg, def.textBg, field);
  }
}

// Paints frame and body first, then the title and footer over the finished borders. The cursor is
// hidden here and not shown again by the window code.
void DrawWindow(Machine& m, const WindowDef& def, const Geometry& g, const WindowLines& lines,
                const std::array<std::uint8_t, 6>& edge, const std::string& title,
                const std::string& footer) {
  auto ch = [&](int i) { return std::string(1, static_cast<char>(edge[static_cast<std::size_t>(i)])); };
  const std::string horizontal(static_cast<std::size_t>(g.width + 2), static_cast<char>(edge[5]));
  m.video.SetCursorVisible(false);
  PrintIn(m, g.top, g.left, def.frameFg, def.frameBg, ch(0) + horizontal + ch(1));
  for (int row = g.top + 1; row < g.bottom; ++row) {
    // `bottom` is `top` plus the line count plus 1, so the rows strictly between them match the
    // lines one to one and the index stays in range.
    const std::string& text = lines.lines[static_cast<std::size_t>(row - g.top - 1)];
    PrintIn(m, row, g.left, def.frameFg, def.frameBg, ch(4));
    PrintIn(m, row, g.left + 1, def.textFg, def.textBg, " " + Padded(text, g.width) + " ");
    PrintIn(m, row, g.right, def.frameFg, def.frameBg, ch(4));
  }
  PrintIn(m, g.bottom, g.left, def.frameFg, def.frameBg, ch(2) + horizontal + ch(3));
  // Centres a text on the frame. With left 1 and width 10, right is 14 and span 16: a title of 4
  // starts at column 6, leaving 5 border cells on either side. An odd remainder puts the extra
  // cell on the right.
  const int span = g.left + g.right + 1;
  if (!title.empty()) {
    PrintIn(m, g.top, (span - static_cast<int>(title.size())) / 2, def.titleFg, def.titleBg, title);
  }
  if (!footer.empty()) {
    PrintIn(m, g.bottom, (span - static_cast<int>(footer.size())) / 2, def.footFg, def.footBg, footer);
  }
}

// One character per item: the first character of its text (leading blanks
// dropped, letters in capitals) that no earlier item has taken.
std::string HotCharacters(Machine& m, const WindowLines& lines) {
  std::string hot;
  for (const std::string& item : lines.lines) {
    // For an item that is empty or all blanks the search gives npos. The minimum turns that into
    // the item's size, so the text is empty and the menu ends in the error below.
    std::string text = item.substr(std::min(item.find_first_not_of(' '), item.size()));
    bool found = false;
    // "Open", "Options", "Print" give O, P and R, since P is already taken when "Print" is
    // reached. Position j in the string belongs to item j + 1.
    for (char c : text) {
      c = AsciiUpper(c);
      if (hot.find(c) == std::string::npos) {
        hot.push_back(c);
        found = true;
        break;
      }
    }
    if (!found) WindowError(m, "Error: Windows - No unique character");
  }
  return hot;
}

// Returns the chosen item from 1 to n, or -1 for Esc. Each pass reads motion, key and buttons in
// that order, then repaints if the choice moved, and waits only when nothing happened.
int RunMenu(Machine& m, const WindowDef& def, const Geometry& g, const WindowLines& lines) {
  const int n = static_cast<int>(lines.lines.size());
  // The result field is also an input: a definition that came back with 3 opens its menu on item 3
  // again, while 0 or -1 starts at item 1.
  int current = (def.result >= 1 && def.result <= n) ? def.result : 1;
  std::int16_t dx = 0, dy = 0;
  MouseMotion(m, dx, dy);  // motion made before the menu opened does not count
  int accumulated = 0;
  const std::string hot = HotCharacters(m, lines);
  DrawItem(m, def, g, lines, current, true);
  int shown = current;
  int result = 0;
  int carried = 0;  // motion that arrived while this pass looked for keys
  std::int16_t lastLeft = 0, lastRight = 0;
  while (result == 0) {
    MouseMotion(m, dx, dy);
    const int vertical = dy + carried;
    const bool moved = dx != 0 || vertical != 0;
    carried = 0;
    accumulated += vertical;
    // Small motions add up over the passes: 7, 7 and 7 make 21, which is beyond 17 and moves one
    // item. The sum then restarts at 0, so even a large motion moves one item per pass.
    if (accumulated < -kMouseStep) {
      accumulated = 0;
      if (current > 1) --current;
    } else if (accumulated > kMouseStep) {
      accumulated = 0;
      if (current < n) ++current;
    }

    int key = PollKey(m);
    // The range check keeps extended codes out of the cast to char, which would cut them down to
    // some other key.
    if (key >= 0 && key < 128) key = AsciiUpper(static_cast<char>(key));  // the keys with a case
    if (key == keys::kUp) {
      if (current > 1) --current;
    } else if (key == keys::kDown) {
      if (current < n) ++current;
    } else if (key == keys::kEnter) {
      result = current;
    } else if (key == keys::kEsc) {
      result = -1;
    } else if (key >= 1 && key <= 255) {
      // The cast gives codes 128 to 255 the same char value as the stored text. Setting `current`
      // too moves the highlight to the item before the loop ends.
      const auto j = hot.find(static_cast<char>(key));
      if (j != std::string::npos) result = current = static_cast<int>(j) + 1;
    }

    std::int16_t left = 0, right = 0, x = 0, y = 0;
    MouseButtons(m, left, right, x, y);
    // The button takes the highlighted item; the pointer position is not used.
    if (left != 0) result = current;

    if (current != shown) {
      DrawItem(m, def, g, lines, shown, false);
      DrawItem(m, def, g, lines, current, true);
      shown = current;
    }

    // Nothing can change without new input: rather than poll again at once,
    // wait for the terminal. Motion handed to the driver while the keyboard
    // was polled is read first and counted in the next pass.
    const bool buttonsChanged = left != lastLeft || right != lastRight;
    lastLeft = left;
    lastRight = right;
    if (result == 0 && key == 0 && !moved && !buttonsChanged) {
      std::int16_t lateX = 0, lateY = 0;
      // Reading the motion sets the driver's count back to 0, so a late vertical value must be
      // carried over or it would be lost.
      MouseMotion(m, lateX, lateY);
      if (lateX == 0 && lateY == 0) {
        m.keyboard.WaitForInput();
      } else {
        carried = lateY;
      }
    }
  }
  return result;
}

}  // namespace

// Builds the window on the page after the visible one, shows it, then runs its mode. The result is
// a key code in mode 1, the menu's answer in mode 2 and 0 otherwise. CloseWindow takes back one
// such step.
void OpenWindow(Machine& m, WindowDef& def, const WindowLines& lines, const std::string& title,
                const std::string& footer) {
  std::int16_t videoMode = 0, columns = 0, page = 0;
  GetVideoState(m, videoMode, columns, page);
  const int row = m.video.cursorRow(), col = m.video.cursorCol();
  const int next = page + 1;
  if (next > kLastPage) WindowError(m, "Error: Windows - not enough video pages");
  // The copy keeps what lies around the window in view, and the page below stays untouched, so
  // closing needs no repainting.
  m.video.CopyPage(page, next);
  m.video.SetActivePage(next);

  if (lines.first != 1 || lines.lines.empty()) {
    WindowError(m, "Error: Windows - text array dimensioned incorrectly");
  }
  std::size_t width = 0;
  for (const std::string& line : lines.lines) width = std::max(width, line.size());
  width = std::max({width, title.size(), footer.size()});
  Geometry g{};
  g.top = def.top;
  g.left = def.left;
  g.width = static_cast<int>(width);
  g.bottom = def.top + static_cast<int>(lines.lines.size()) + 1;
  // With left 5 and width 10 the frame stands in columns 5 and 18, the blanks in 6 and 17 and the
  // text in 7 to 16.
  g.right = def.left + g.width + 3;
  if (g.top < 1 || g.left < 1 || g.bottom > m.video.rows() || g.right > m.video.columns()) {
    WindowError(m, "Error: Windows - part of window is off screen");
  }
  if (def.edge < 0 || def.edge > 2) WindowError(m, "Error: Windows - Edge line type incorrect");

  DrawWindow(m, def, g, lines, EdgeCharacters(def.edge), title, footer);
  // Shown only after drawing is complete, so the window appears at once.
  m.video.SetVisiblePage(next);

  if (def.mode == 1) {
    def.result = static_cast<std::int16_t>(WaitKey(m));
  } else if (def.mode == 2) {
    def.result = static_cast<std::int16_t>(RunMenu(m, def, g, lines));
  } else {
    def.result = 0;
  }
  m.video.SetCursor(row, col);
}

// Steps both pages back by one, so printing follows what is seen. On page 0 no window is open and
// nothing happens.
void CloseWindow(Machine& m) {
  std::int16_t videoMode = 0, columns = 0, page = 0;
  GetVideoState(m, videoMode, columns, page);
  if (page > 0) {
    m.video.SetActivePage(page - 1);
    m.video.SetVisiblePage(page - 1);
  }
}

}  // namespace k4
