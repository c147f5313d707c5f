// kestrl4-termcheck: a small program for trying out the real terminal. It
// shows the adapter's glyphs and colours, a framed menu, and the key codes
// and mouse counts of what is typed, so that a person or a tmux test can see
// what the terminal backend makes of the terminal. With --fill it shows
// instead an adapter as large as the terminal, its edge drawn, until q.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "platform/fatal.h"
#include "platform/terminal.h"
#include "textui/MOUSSUBS.h"
#include "textui/textui.h"

namespace k4 {
namespace {

const WindowLines kItems{1, {"Keys and mouse", "Line editor", "Window error", "Abort", "Quit"}};
enum Item { kKeys = 1, kLineEditor, kWindowError, kAbort, kQuit };

// " <Character> ", up, blank, down, blank, the Enter sign, " or use mouse ".
const std::string kHint = std::string(" <Character> \x18 \x19 \x11\xC4\xD9 or use mouse ");

void DrawBase(Machine& m) {
  m.video.SetColours(7, 1);
  m.video.ClearPage();
  m.video.SetCursorVisible(false);
  PrintAt(m, 1, 2, "kestrl4 terminal check");
  // Pictures of the control bytes, box lines, blocks and accented letters.
  PrintAt(m, 3, 2, std::string("Glyphs: \x01\x02\x03\x04\x05\x06 \x18\x19\x1A\x1B \x11\xC4\xD9 ") +
                       "\xB0\xB1\xB2\xDB \xC9\xCD\xBB \xDA\xC4\xBF \x82\x81\x84\xE1 \x7F");
  PrintAt(m, 4, 2, "Colours:");
  for (int c = 0; c < 16; ++c) {
    m.video.SetColours(c, c == 0 ? 7 : 0);
    PrintAt(m, 4, 11 + 3 * c, c < 10 ? " " + std::to_string(c) : std::to_string(c));
  }
  m.video.SetColours(14 + 16, 1);  // 16 more is blinking
  PrintAt(m, 5, 40, "Blinking");
  m.video.SetColours(7, 1);
}

std::string KeyText(int key) {
  char text[32];
  std::snprintf(text, sizeof text, "%6d = %04Xh", key, static_cast<unsigned>(key) & 0xFFFF);
  return text;
}

// Shows the codes of the keys typed and the mouse counts until Esc.
void ShowKeys(Machine& m) {
  constexpr int kShown = 6;
  WindowDef def;
  def.mode = 0;
  def.edge = 1;
  def.top = 9;
  def.left = 20;
  def.frameFg = 15, def.frameBg = 0, def.textFg = 7, def.textBg = 0;
  def.titleFg = 14, def.titleBg = 0, def.footFg = 7, def.footBg = 0;
  WindowLines lines{1, std::vector<std::string>(kShown + 2, std::string(36, ' '))};
  OpenWindow(m, def, lines, " Keys, newest first ", " Esc leaves ");
  std::deque<int> keys;
  long across = 0, down = 0;
  bool left = false, right = false;
  const auto show = [&] {
    m.video.SetColours(7, 0);
    for (int i = 0; i < kShown; ++i) {
      const std::string text = i < static_cast<int>(keys.size()) ? "key " + KeyText(keys[static_cast<std::size_t>(i)]) : "";
      PrintAt(m, def.top + 1 + i, def.left + 2, text + std::string(36 - text.size(), ' '));
    }
    const std::string mouse = "mouse " + std::to_string(across) + " across " + std::to_string(down) +
                              " down" + (left ? " left" : "") + (right ? " right" : "");
    m.video.SetColours(11, 0);
    PrintAt(m, def.top + kShown + 2, def.left + 2, mouse + std::string(36 - std::min<std::size_t>(36, mouse.size()), ' '));
  };
  show();
  for (;;) {
    std::int16_t h = 0, v = 0, l = 0, r = 0, x = 0, y = 0;
    const int key = PollKey(m);
    MouseMotion(m, h, v);
    MouseButtons(m, l, r, x, y);
    const bool changed = key != 0 || h != 0 || v != 0 || (l != 0) != left || (r != 0) != right;
    across += h;
    down += v;
    left = l != 0;
    right = r != 0;
    if (key == 27) break;
    if (key != 0) {
      keys.push_front(key);
      if (keys.size() > kShown) keys.pop_back();
    }
    if (changed) {
      show();
    } else {
      m.keyboard.WaitForInput();
    }
  }
  CloseWindow(m);
}

// The line editor on a field of 16 characters; what it returns is shown in
// brackets on the base screen.
void EditOneLine(Machine& m) {
  WindowDef def;
  def.mode = 0;
  def.edge = 1;
  def.top = 9;
  def.left = 20;
  def.frameFg = 15, def.frameBg = 0, def.textFg = 7, def.textBg = 0;
  def.titleFg = 14, def.titleBg = 0;
  OpenWindow(m, def, WindowLines{1, {"Type a text, then Enter:", ""}}, " Line editor ", "");
  m.video.SetColours(15, 0);
  m.video.SetCursor(def.top + 2, def.left + 2);
  std::string text;
  std::int16_t status = -1;
  EditLine(m, text, status, 16);
  CloseWindow(m);
  m.video.SetCursorVisible(false);
  m.video.SetColours(7, 1);
  const std::string edited = "Edited: [" + text + "]";
  PrintAt(m, 8, 2, edited + std::string(30 - edited.size(), ' '));
}

void RunCheck(Machine& m) {
  std::int16_t present = 0;
  MouseReset(m, present);
  DrawBase(m);
  PrintAt(m, 5, 2, present ? "Mouse driver installed" : "No mouse driver");
  PrintAt(m, 6, 2, "Command tail: [" + m.commandTail + "]");
  // For the tests of the entry wrapper: an exception that is no ProgramEnd.
  if (m.commandTail == "internal error") throw std::logic_error("asked to fail");
  WindowDef menu;
  menu.mode = 2;
  menu.edge = 2;
  menu.top = 12;
  menu.left = 22;
  menu.frameFg = 14, menu.frameBg = 1, menu.textFg = 7, menu.textBg = 1;
  menu.highFg = 14, menu.highBg = 4, menu.titleFg = 15, menu.titleBg = 1;
  menu.footFg = 7, menu.footBg = 1, menu.result = 1;
  for (;;) {
    OpenWindow(m, menu, kItems, " Terminal check ", kHint);
    const int choice = menu.result;
    CloseWindow(m);
    m.video.SetColours(7, 1);
    const std::string chosen =
        choice < 1 ? "Chosen: Esc" : "Chosen: " + std::to_string(choice) + " " + kItems.lines[static_cast<std::size_t>(choice - 1)];
    PrintAt(m, 7, 2, chosen + std::string(30 - chosen.size(), ' '));
    switch (choice) {
      case kKeys:
        ShowKeys(m);
        break;
      case kLineEditor:
        EditOneLine(m);
        break;
      case kWindowError: {
        WindowDef bad = menu;
        bad.mode = 0;
        bad.edge = 5;
        OpenWindow(m, bad, kItems, "", "");
        break;
      }
      case kAbort:
        std::abort();
      case kQuit:
      default:
        throw ProgramEnd(0, "");
    }
    if (choice >= 1) menu.result = static_cast<std::int16_t>(choice);
  }
}

// An adapter of the terminal's size (25 by 80 at least) with a frame of
// ASCII on its outermost cells and its size in the middle; q leaves.
int RunFilled() {
  const ScreenSize size = TerminalConsole::TerminalSize();
  VideoAdapter video(std::max(size.rows, kScreenRows), std::max(size.columns, kScreenCols));
  const int rows = video.rows(), cols = video.columns();
  const std::string edge = "+" + std::string(static_cast<std::size_t>(cols - 2), '-') + "+";
  video.Print(edge);
  for (int row = 2; row < rows; ++row) {
    video.SetCursor(row, 1);
    video.Print("|");
    video.SetCursor(row, cols);
    video.Print("|");
  }
  video.SetCursor(rows, 1);
  video.Print(edge);
  const std::string text = std::to_string(rows) + " rows by " + std::to_string(cols) + " columns";
  video.SetCursor(rows / 2, (cols - static_cast<int>(text.size())) / 2);
  video.Print(text);
  MouseDriver mouse(false);
  try {
    TerminalConsole console(video, mouse, "kestrl4-termcheck");
    for (;;) {
      const int key = console.PollKey();
      if (key == 'q') return 0;
      if (key == 0) console.WaitForInput();
    }
  } catch (const ProgramEnd& end) {
    if (*end.what() != '\0') std::fprintf(stderr, "%s\n", end.what());
    return end.status();
  }
}

}  // namespace
}  // namespace k4

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--fill") == 0) return k4::RunFilled();
  return k4::RunOnTerminal(argc, argv, k4::RunCheck);
}
