// The text adapter on the Windows console: the visible page written as
// cells with their attributes (the console's attribute byte is the PC's,
// less the blink), key and mouse events read as the PC gives them.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "console_shared.h"
#include "console_state.h"
#include "platform/console_keys.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/terminal.h"

namespace k4 {

namespace wk = console_keys;
// Pump hands the virtual key codes, control-key state and mouse flags of Win32 to the shared key
// and mouse translation without converting them. These checks stop the build if the constants in
// console_keys ever differ from the system's.
static_assert(wk::kRightAlt == RIGHT_ALT_PRESSED && wk::kLeftAlt == LEFT_ALT_PRESSED);
static_assert(wk::kRightCtrl == RIGHT_CTRL_PRESSED && wk::kLeftCtrl == LEFT_CTRL_PRESSED);
static_assert(wk::kShift == SHIFT_PRESSED && wk::kNumLock == NUMLOCK_ON && wk::kEnhanced == ENHANCED_KEY);
static_assert(wk::kVkBack == VK_BACK && wk::kVkTab == VK_TAB && wk::kVkClear == VK_CLEAR && wk::kVkReturn == VK_RETURN);
static_assert(wk::kVkShift == VK_SHIFT && wk::kVkControl == VK_CONTROL && wk::kVkMenu == VK_MENU);
static_assert(wk::kVkEscape == VK_ESCAPE && wk::kVkPrior == VK_PRIOR && wk::kVkNext == VK_NEXT);
static_assert(wk::kVkEnd == VK_END && wk::kVkHome == VK_HOME && wk::kVkLeft == VK_LEFT && wk::kVkUp == VK_UP);
static_assert(wk::kVkRight == VK_RIGHT && wk::kVkDown == VK_DOWN && wk::kVkInsert == VK_INSERT);
static_assert(wk::kVkDelete == VK_DELETE && wk::kVkNumpad0 == VK_NUMPAD0 && wk::kVkNumpad9 == VK_NUMPAD9);
static_assert(wk::kVkF1 == VK_F1 && wk::kVkF12 == VK_F12);
static_assert(wk::kLeftButton == FROM_LEFT_1ST_BUTTON_PRESSED && wk::kRightButton == RIGHTMOST_BUTTON_PRESSED);
static_assert(wk::kMouseMoved == MOUSE_MOVED && wk::kMouseWheeled == MOUSE_WHEELED);

namespace {

// Ctrl-C as a character: WaitUntilLargeEnough looks for it in key events, and Pump queues it as a
// key for each Ctrl-C that arrived as an event.
constexpr int kCtrlC = 3;

HANDLE Screen() { return terminal::CurrentConsole().screen; }
HANDLE Input() { return terminal::CurrentConsole().input; }

// The defaults stand for a full-sized screen at the buffer's origin; Window returns them when the
// console cannot be asked.
struct WindowSize {
  int left = 0, top = 0, rows = kScreenRows, columns = kScreenCols;
};

// Finds the visible part of the screen buffer, which may be scrolled down from the buffer's top.
// The edges Win32 gives are inclusive, hence the added one: Top 10 and Bottom 34 make 25 rows.
WindowSize Window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Screen(), &info)) return {};
  return {info.srWindow.Left, info.srWindow.Top, info.srWindow.Bottom - info.srWindow.Top + 1,
          info.srWindow.Right - info.srWindow.Left + 1};
}

// Writes one row of the window, counted from its top and not from the buffer's. Text longer than
// width is cut, and shorter text is padded with spaces so that nothing of the old row shows
// through.
void WriteLine(int row, const std::string& text, int width) {
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) {
    cells[static_cast<std::size_t>(i)].Char.UnicodeChar =
        i < static_cast<int>(text.size()) ? static_cast<wchar_t>(text[static_cast<std::size_t>(i)]) : L' ';
    cells[static_cast<std::size_t>(i)].Attributes = 0x07;
  }
  const WindowSize w = Window();
  SMALL_RECT region{static_cast<SHORT>(w.left), static_cast<SHORT>(w.top + row),
                    static_cast<SHORT>(w.left + width - 1), static_cast<SHORT>(w.top + row)};
  WriteConsoleOutputW(Screen(), cells.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0}, &region);
}


// Waits for console input or a Ctrl-C sent as an event: WAIT_OBJECT_0 for
// input, the next for Ctrl-C, WAIT_TIMEOUT, or WAIT_FAILED.
DWORD WaitForInputOrCtrlC(DWORD milliseconds) {
  // Input comes first because the wait reports the lowest signalled index, so input wins when both
  // are ready. Without a Ctrl-C event the count of 1 leaves the null handle out of the wait.
  const HANDLE both[2] = {Input(), terminal::CtrlCEvent()};
  return WaitForMultipleObjects(both[1] != nullptr ? 2 : 1, both, FALSE, milliseconds);
}

}  // namespace

// The shadow holds one cell for each screen position, row after row, and DrawPage compares against
// it. WaitForInput, Tone and Beep do nothing until active_ is set, which happens only once the
// console has been armed.
TerminalConsole::TerminalConsole(VideoAdapter& video, MouseDriver& mouse, const std::string& programName)
    : video_(video), mouse_(mouse) {
  shadow_.resize(static_cast<std::size_t>(video.rows()) * static_cast<std::size_t>(video.columns()));
  terminal::ArmConsole(programName);
  active_ = true;
  ShowFirstPage();
}

void TerminalConsole::GiveBack() { terminal::RestoreNow(); }

bool TerminalConsole::LargeEnough() const {
  const WindowSize w = Window();
  return w.rows >= video_.rows() && w.columns >= video_.columns();
}

void TerminalConsole::ShowTooSmall() {
  const WindowSize w = Window();
  const auto lines = terminal::TooSmallLines(w.columns, w.rows, video_);
  // Three lines of notice, then blanks down to the window's last row, so that no part of the page
  // stays visible.
  for (int row = 0; row < w.rows; ++row) WriteLine(row, row < 3 ? lines[row] : std::string(), w.columns);
  // The notice has overwritten the page, so the shadow no longer tells what is on the screen and
  // the next DrawPage must write every row.
  shadowValid_ = false;
}

// Holds the program until the window fits the adapter's screen, or throws TooSmall on Ctrl-C.
// Ctrl-C can come in two ways, as an event counted by TakeCtrlC or as a key event, and both are
// checked.
void TerminalConsole::WaitUntilLargeEnough() {
  while (!LargeEnough()) {
    ShowTooSmall();
    if (terminal::TakeCtrlC() > 0) throw terminal::TooSmall(video_);
    // A timeout goes round again to measure the window and redraw the notice at its new size. A
    // Ctrl-C event also goes round, and TakeCtrlC picks it up there if the window is still too
    // small.
    if (WaitForInputOrCtrlC(250) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    // Serves twice in the loop: first as the number of events waiting, then as the number read.
    // The count is checked first because reading an empty queue would block.
    DWORD got = 0;
    // What is typed meanwhile is not for the program, which is not seen.
    while (GetNumberOfConsoleInputEvents(Input(), &got) && got > 0 &&
           ReadConsoleInputW(Input(), &record, 1, &got) && got == 1) {
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.uChar.UnicodeChar == kCtrlC) {
        throw terminal::TooSmall(video_);
      }
    }
  }
}

void TerminalConsole::HandleResize() { shadowValid_ = false; }

// A resize comes as a console event, which Pump takes.
void TerminalConsole::NoticeResize() {}

// Returns when there may be something for Pump to take; it reads no events itself. Keys already
// queued, or freshInput_, which counts once, end it without waiting.
void TerminalConsole::WaitForInput() {
  if (!active_) return;
  if (!keys_.empty() || freshInput_) {
    freshInput_ = false;
    return;
  }
  // The page is brought up to date before blocking, so the user sees what the program is waiting
  // on.
  Present();
  for (;;) {
    const DWORD waited = WaitForInputOrCtrlC(500);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1) return;
    // A failed wait returns at once, so going round again would spin without end.
    if (waited == WAIT_FAILED) throw ProgramEnd(1, "the terminal has gone away");
    // A window made smaller sends no event of its own.
    if (!LargeEnough()) {
      WaitUntilLargeEnough();
      // The page has to be drawn again over the notice that WaitUntilLargeEnough left.
      Present();
    }
  }
}

// Moves what has arrived into keys_ and the mouse state without blocking. Ctrl-C events go into
// the queue ahead of the keys still waiting in the console.
void TerminalConsole::Pump() {
  for (int n = terminal::TakeCtrlC(); n > 0; --n) keys_.push_back(kCtrlC);
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(Input(), &waiting) && waiting > 0) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(Input(), &record, 1, &got) || got != 1) return;
    if (record.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
      const ConsoleKeyEvent event{k.bKeyDown != 0, k.wVirtualKeyCode, k.wVirtualScanCode,
                                  static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
      if (const std::optional<int> key = DosKeyFromConsole(event)) {
        // A held key may arrive as one record with a repeat count: 3 queues the key three times,
        // and 0 still queues it once. A release that yields a key queues it once.
        for (int n = 0; n < (k.bKeyDown ? std::max<int>(1, k.wRepeatCount) : 1); ++n) keys_.push_back(*key);
      }
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      HandleResize();
    } else if (record.EventType == MOUSE_EVENT) {
      // Like a terminal's reports, one change at a time; the program sees
      // each before the next is taken, so a quick click is not missed.
      const MOUSE_EVENT_RECORD& m = record.Event.MouseEvent;
      // Mouse positions are in buffer coordinates, so the window's corner is passed along with
      // them. It is read anew for each event because the window may have scrolled or moved since
      // the last one.
      const WindowSize w = Window();
      bool changed = false;
      const ConsoleMouseEvent event{m.dwMousePosition.X, m.dwMousePosition.Y, m.dwButtonState, m.dwEventFlags};
      for (const MouseReport& report : MouseReportsFromConsole(event, left_, right_, w.left, w.top)) {
        // TakeMouse stands on the left of the "or" so that it runs for every report, even after an
        // earlier one has set changed.
        changed = TakeMouse(report) || changed;
      }
      // Later events stay in the console's queue for the next call.
      if (changed) return;
    }
  }
}

void TerminalConsole::Tone(int hertz, int milliseconds) {
  // The Win32 Beep, not the member below; it returns only when the tone has ended.
  if (active_) ::Beep(static_cast<DWORD>(hertz), static_cast<DWORD>(milliseconds));
}

void TerminalConsole::Beep() {
  if (!active_) return;
  DWORD written = 0;
  WriteConsoleW(Screen(), L"\a", 1, &written, nullptr);
}

// Draws only the rows that differ from the shadow, each with a single write. Video cells count
// from 1 and the shadow from 0: with 80 columns, r = 2 and c = 5 compare shadow_[165] with row 3,
// column 6.
void TerminalConsole::DrawPage(int page) {
  const int rows = video_.rows(), columns = video_.columns();
  const WindowSize w = Window();
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r) {
    // With an invalid shadow this starts false, which skips the comparison and forces the row to
    // be written.
    bool same = shadowValid_;
    for (int c = 0; c < columns && same; ++c) {
      same = shadow_[static_cast<std::size_t>(r * columns + c)] == video_.At(page, r + 1, c + 1);
    }
    if (same) continue;
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = video_.At(page, r + 1, c + 1);
      shadow_[static_cast<std::size_t>(r * columns + c)] = cell;
      CHAR_INFO& out = cells[static_cast<std::size_t>(c)];
      out.Char.UnicodeChar = static_cast<wchar_t>(Cp437ToUnicode(cell.ch));
      // The console has no blink: bit 7 would brighten the background.
      out.Attributes = static_cast<WORD>(cell.attr & 0x7F);
    }
    SMALL_RECT region{static_cast<SHORT>(w.left), static_cast<SHORT>(w.top + r),
                      static_cast<SHORT>(w.left + columns - 1), static_cast<SHORT>(w.top + r)};
    WriteConsoleOutputW(Screen(), cells.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &region);
  }

  // The BIOS shows the cursor of the page that is shown.
  const int visible = video_.cursorVisible() ? 1 : 0;
  // The console takes the cursor's height as a percentage of the cell: a quarter for the
  // underline, the whole cell for a block.
  const int shape = terminal::UnderlineCursor(video_) ? 25 : 100;
  if (visible != shownCursor_ || shape != shownShape_) {
    const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(shape), visible != 0};
    SetConsoleCursorInfo(Screen(), &info);
    shownCursor_ = visible;
    shownShape_ = shape;
  }
  // Cursor positions count from 1 within the page, so row 1, column 1 in a window whose top is
  // buffer row 100 and left is 0 lands at column 0, row 100.
  SetConsoleCursorPosition(Screen(), COORD{static_cast<SHORT>(w.left + video_.cursorCol(page) - 1),
                                                 static_cast<SHORT>(w.top + video_.cursorRow(page) - 1)});
}

}  // namespace k4
