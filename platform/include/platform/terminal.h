// The real terminal: the text adapter's visible page shown through ncursesw
// (on Windows, written to the console as cells), keys and mouse read from
// it, the bell as the speaker. And the one entry the programs' main()
// calls. The members below are the ncurses backend's; the Windows console
// uses those it shares with it and keeps its own state beside.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/machine.h"
#include "platform/term_input.h"
#include "platform/termkeys.h"
#include "platform/video.h"

struct screen;  // ncurses's SCREEN

namespace k4 {

// Runs program on the terminal: host file services, the adapter, the mouse
// driver (installed unless KESTRL4_MOUSE=0 or the terminal reports no
// mouse) and the terminal console; the command tail is argv[1..] joined by
// blanks. A ProgramEnd restores the terminal, prints its message (when not
// empty) on standard error and gives its status; any other exception gives
// "internal error: ..." and 70; a program that returns gives 0. After a
// normal end (status 0) the files kept open are closed (CloseKept), a
// failure there ending as any failed operation does. Standard
// input or output not a terminal: a message and 2.
int RunOnTerminal(int argc, char** argv, const std::function<void(Machine&)>& program);

// False only for "0", the value of KESTRL4_MOUSE that turns the mouse off.
bool MouseWanted(const char* kestrl4Mouse);

// A screen's size in character cells.
struct ScreenSize {
  int rows = kScreenRows;
  int columns = kScreenCols;
};

class TerminalConsole : public Keyboard, public Speaker, public ScreenObserver {
 public:
  // Whether the terminfo entry of $TERM has mouse reporting; asked before
  // the terminal is taken over, so that the driver can be made to match.
  static bool TerminalHasMouse();
  // The terminal's size now, as ncurses will take it (the window size, or
  // $LINES and $COLUMNS when set); 25 by 80 when it cannot be told. Asked
  // before the terminal is taken over, so that an adapter can be made to
  // fill it (one smaller than 25 by 80 is not possible: make it that and
  // the console waits).
  static ScreenSize TerminalSize();

  // Takes over the terminal: keys raw (Ctrl-C is key 3), no echo, mouse
  // reporting of every motion when the driver is installed, the signal
  // handlers that restore it. The escape delay comes from $ESCDELAY
  // (EscapeDelayMs). Shows the visible page at the adapter's size in the
  // top left of the terminal. Waits, with a message, while the terminal is
  // smaller than the adapter (80 by 25 for the programs), at the start or
  // after a resize; Ctrl-C there ends the run (ProgramEnd 1).
  // Standard input or output not a terminal, or an unknown terminal type:
  // ProgramEnd with status 2.
  TerminalConsole(VideoAdapter& video, MouseDriver& mouse, const std::string& programName);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Gives the terminal back as it was found; later calls do nothing.
  void Restore();

  // Keyboard: the screen is brought up to date on every poll, and the
  // waiting blocks in poll(2) until the terminal has input.
  int PollKey() override;
  void WaitForInput() override;
  // Speaker: both are the terminal bell.
  void Tone(int hertz, int milliseconds) override;
  void Beep() override;
  // Shown at once when another page becomes visible, else at most every
  // 30 ms, so that a long phase's progress is seen without flooding.
  void ScreenChanged() override;

  // Shows the visible page: only the cells that changed since last time.
  void Present();

 private:
  // Waits until the screen is large enough and shows the page; a failure
  // gives the terminal back first.
  void ShowFirstPage();
  // The host's part of Restore, once the adapter is no longer observed.
  void GiveBack();
  // The host's part of Present: the cells of page that changed, and the
  // cursor.
  void DrawPage(int page);
  // The host's word of a resize that came meanwhile, taken before the
  // size is looked at.
  void NoticeResize();
  bool LargeEnough() const;
  void ShowTooSmall();
  void WaitUntilLargeEnough();
  void HandleResize();
  void Pump();
  bool TakeEvents();  // true: stop taking input for this poll
  bool TakeMouse(const MouseReport& report);
  void DrawCell(int row, int col, const Cell& cell);
  short PairFor(int fg, int bg);

  VideoAdapter& video_;
  MouseDriver& mouse_;
  screen* screen_ = nullptr;
  bool active_ = false;
  TermInputAssembler input_{TermKeyDecoder(), std::chrono::milliseconds(kDefaultEscapeDelayMs)};
  std::deque<int> keys_;
  bool freshInput_ = false;

  int colours_ = 0, pairs_ = 0;
  std::array<short, 256> pairOf_{};  // ANSI fg * 16 + bg -> colour pair
  short nextPair_ = 1;

  std::vector<Cell> shadow_;  // what the terminal shows, at the adapter's size
  bool shadowValid_ = false;
  int shownPage_ = -1;
  int shownCursor_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int shownShape_ = -1;   // DECSCUSR value last sent
  std::string cursorShapeCap_, cursorResetCap_;
  std::chrono::steady_clock::time_point lastPresent_{};

  bool havePointer_ = false;
  int pointerX_ = 0, pointerY_ = 0;
  bool left_ = false, right_ = false;
};

}  // namespace k4
