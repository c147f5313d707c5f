// The text adapter on a real terminal, through ncursesw.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/terminal.h"
#include "console_shared.h"
#include "restore.h"

namespace k4 {

namespace ck = curses_keys;
static_assert(ck::kDown == KEY_DOWN && ck::kUp == KEY_UP && ck::kLeft == KEY_LEFT && ck::kRight == KEY_RIGHT);
static_assert(ck::kHome == KEY_HOME && ck::kBackspace == KEY_BACKSPACE && ck::kF0 == KEY_F0);
static_assert(ck::kDc == KEY_DC && ck::kIc == KEY_IC && ck::kNpage == KEY_NPAGE && ck::kPpage == KEY_PPAGE);
static_assert(ck::kEnter == KEY_ENTER && ck::kBtab == KEY_BTAB && ck::kEnd == KEY_END);
static_assert(ck::kMouse == KEY_MOUSE && ck::kResize == KEY_RESIZE);
static_assert(ck::kA1 == KEY_A1 && ck::kA3 == KEY_A3 && ck::kB2 == KEY_B2 && ck::kC1 == KEY_C1 && ck::kC3 == KEY_C3);
static_assert(ck::kBeg == KEY_BEG && ck::kSf == KEY_SF && ck::kSr == KEY_SR && ck::kSdc == KEY_SDC);
static_assert(ck::kSend == KEY_SEND && ck::kShome == KEY_SHOME && ck::kSic == KEY_SIC && ck::kSleft == KEY_SLEFT);
static_assert(ck::kSnext == KEY_SNEXT && ck::kSprevious == KEY_SPREVIOUS && ck::kSright == KEY_SRIGHT);

namespace {

using Clock = std::chrono::steady_clock;

// DECSCUSR shapes: blinking block and blinking underline, as the PC's cursor.
constexpr int kShapeBlock = 1, kShapeUnderline = 3;

// Button reports (1000), every motion (1003), SGR encoding (1006).
constexpr const char* kMouseOn = "\033[?1000h\033[?1003h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1006l\033[?1003l\033[?1000l";

// A terminfo string, or empty when the terminal lacks it.
std::string Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

// A terminfo string without its padding ("$<5>"), for writing it raw.
std::string Unpadded(const std::string& cap) {
  std::string out;
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      const std::size_t end = cap.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

// Every string the terminfo entry binds to a key the PC has, so that those
// bytes are still read as the key when they come apart.
std::vector<BoundSequence> BoundSequences(const TermKeyDecoder& decoder, const std::vector<ExtendedKeyCode>& extended) {
  std::vector<int> codes;
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) codes.push_back(code);
  for (const ExtendedKeyCode& e : extended) codes.push_back(e.cursesCode);
  std::vector<BoundSequence> bound;
  for (const int code : codes) {
    const std::optional<int> dos = decoder.FromCursesKey(code);
    if (!dos || *dos == keys::kUnmapped) continue;
    for (int n = 0;; ++n) {
      char* bytes = keybound(code, n);
      if (bytes == nullptr) break;
      if (bytes[0] == '\x1b') bound.push_back({bytes, *dos});
      std::free(bytes);
    }
  }
  return bound;
}

void WriteRaw(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Wide characters need a UTF-8 locale; a terminal that is not UTF-8 is
// rare enough that the C.UTF-8 locale is the better guess than none.
void ChooseLocale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

TerminalConsole::TerminalConsole(VideoAdapter& video, MouseDriver& mouse, const std::string& programName)
    : video_(video), mouse_(mouse) {
  shadow_.resize(static_cast<std::size_t>(video.rows()) * static_cast<std::size_t>(video.columns()));
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ProgramEnd(2, programName + ": standard input and output must be a terminal");
  }
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    throw ProgramEnd(2, programName + ": cannot read the terminal's modes: " + std::strerror(errno));
  }
  ChooseLocale();
  // The handlers go in before ncurses starts, so that it leaves SIGINT,
  // SIGTERM and SIGWINCH to us.
  terminal::ArmRestore(programName, saved);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    terminal::RestoreNow();
    terminal::Disarm();
    const char* term = std::getenv("TERM");
    throw ProgramEnd(2, programName + ": cannot use the terminal type \"" + (term ? term : "") + "\"");
  }
  set_term(screen_);
  active_ = true;
  try {
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // ncurses decodes the sequences whose bytes are there together; the
    // waiting for the rest of one that came apart is done here, so that a
    // lone Esc waits the delay once.
    set_escdelay(0);

    std::vector<ExtendedKeyCode> extended;
    for (const ExtendedKeyCap& cap : ExtendedKeyCaps()) {
      const std::string s = Capability(cap.name);
      if (s.empty()) continue;
      const int code = key_defined(s.c_str());
      if (code > 0) extended.push_back({code, cap.dosCode});
    }
    std::vector<BoundSequence> bound = BoundSequences(TermKeyDecoder(extended), extended);
    input_ = TermInputAssembler(TermKeyDecoder(std::move(extended), std::move(bound)),
                                std::chrono::milliseconds(EscapeDelayMs(std::getenv("ESCDELAY"))));

    if (has_colors()) {
      start_color();
      colours_ = COLORS;
      pairs_ = COLOR_PAIRS;
    }
    cursorShapeCap_ = Capability("Ss");
    cursorResetCap_ = Capability("Se");

    std::string reset = kMouseOff;
    reset += "\033[?1002l";
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) reset += Unpadded(Capability(cap));
    reset += Unpadded(cursorResetCap_);
    terminal::SetResetBytes(reset);

    // Mouse reports are read here, not by ncurses: its parser makes a
    // click of a press and release that come together and so loses the
    // moment the button is down, which is all the menu looks at.
    keyok(KEY_MOUSE, FALSE);
    erase();
    refresh();
    if (mouse_.installed()) WriteRaw(kMouseOn);
    if (!LargeEnough()) {
      // xterm's window operation: resize the text area to rows by columns.
      WriteRaw("\033[8;" + std::to_string(video_.rows()) + ";" + std::to_string(video_.columns()) + "t");
      // A terminal that honours the request answers with SIGWINCH.
      pollfd pfd{terminal::ResizePipe(), POLLIN, 0};
      if (pfd.fd >= 0 && poll(&pfd, 1, 200) > 0 && terminal::TakeResize()) HandleResize();
    }
  } catch (...) {
    Restore();
    throw;
  }
  ShowFirstPage();
}

void TerminalConsole::GiveBack() {
  curs_set(1);
  endwin();
  if (mouse_.installed()) WriteRaw(kMouseOff);
  WriteRaw(Unpadded(cursorResetCap_));
  delscreen(screen_);
  screen_ = nullptr;
  // Whatever ncurses left, the modes are put back as they were found; the
  // signal path's bytes are written too, in case the mouse or the keypad
  // mode outlived endwin.
  terminal::RestoreNow();
  terminal::Disarm();
}

bool TerminalConsole::LargeEnough() const { return LINES >= video_.rows() && COLS >= video_.columns(); }

void TerminalConsole::ShowTooSmall() {
  erase();
  int row = 0;
  for (const std::string& line : terminal::TooSmallLines(COLS, LINES, video_)) mvaddnstr(row++, 0, line.c_str(), COLS);
  attrset(A_NORMAL);
  refresh();
  shadowValid_ = false;
}

void TerminalConsole::WaitUntilLargeEnough() {
  while (!LargeEnough()) {
    ShowTooSmall();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::ResizePipe(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0 && terminal::TakeResize()) HandleResize();
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) throw ProgramEnd(1, "the terminal has gone away");
    if (fds[0].revents != 0) {
      wint_t c = 0;
      int r = 0;
      // What is typed meanwhile is not for the program, which is not seen.
      while ((r = wget_wch(stdscr, &c)) != ERR) {
        if (r == OK && c == keys::kCtrlC) throw terminal::TooSmall(video_);
      }
    }
  }
}

void TerminalConsole::HandleResize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  erase();
  clearok(curscr, TRUE);
  shadowValid_ = false;
}

void TerminalConsole::NoticeResize() {
  if (terminal::TakeResize()) HandleResize();
}

void TerminalConsole::WaitForInput() {
  if (!active_) return;
  if (!keys_.empty() || freshInput_ || input_.deadline()) {
    freshInput_ = false;
    return;
  }
  Present();
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::ResizePipe(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 && terminal::TakeResize()) {
      HandleResize();
      WaitUntilLargeEnough();
      Present();
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) throw ProgramEnd(1, "the terminal has gone away");
    if (fds[0].revents & POLLIN) return;
  }
}

void TerminalConsole::Pump() {
  for (;;) {
    wint_t c = 0;
    const int r = wget_wch(stdscr, &c);
    const Clock::time_point now = Clock::now();
    if (r == ERR) {
      const std::optional<Clock::time_point> deadline = input_.deadline();
      if (!deadline) return;
      // The rest of a sequence may be a moment behind its start.
      if (now < *deadline) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(wait.count())) > 0) continue;
      }
      input_.TakeQuiet(Clock::now());
    } else if (r == KEY_CODE_YES) {
      input_.TakeCursesKey(static_cast<int>(c), now);
    } else {
      input_.TakeCharacter(static_cast<char32_t>(c), now);
    }
    // A mouse report that moved the pointer or changed a button is left
    // for the program to see before the next one is taken: a quick click
    // must not be over before it is looked at, and the menu counts its
    // steps report by report, as it would poll a DOS driver between the
    // mickeys of a moving mouse.
    if (TakeEvents()) return;
  }
}

bool TerminalConsole::TakeEvents() {
  bool changed = false;
  for (const TermEvent& event : input_.TakeEvents()) {
    if (event.mouse) {
      changed = TakeMouse(*event.mouse) || changed;
    } else {
      keys_.push_back(event.key);
    }
  }
  return changed;
}

void TerminalConsole::Tone(int, int) { Beep(); }

void TerminalConsole::Beep() {
  if (active_) beep();
}

short TerminalConsole::PairFor(int fg, int bg) {
  if (colours_ < 8 || fg < 0 || bg < 0) return 0;
  short& pair = pairOf_[static_cast<std::size_t>(fg * 16 + bg)];
  if (pair == 0 && nextPair_ < pairs_) {
    if (init_pair(nextPair_, static_cast<short>(fg), static_cast<short>(bg)) == OK) pair = nextPair_++;
  }
  return pair;
}

void TerminalConsole::DrawCell(int row, int col, const Cell& cell) {
  const TermColour t = TermColourFor(cell.attr, colours_);
  attr_t attrs = A_NORMAL;
  if (t.bold) attrs |= A_BOLD;
  if (t.blink) attrs |= A_BLINK;
  if (t.reverse) attrs |= A_REVERSE;
  const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
  cchar_t cc{};
  setcchar(&cc, glyph, attrs, PairFor(t.fg, t.bg), nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

void TerminalConsole::DrawPage(int page) {
  const int rows = video_.rows(), columns = video_.columns();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = video_.At(page, r + 1, c + 1);
      Cell& shown = shadow_[static_cast<std::size_t>(r * columns + c)];
      if (shadowValid_ && shown == cell) continue;
      DrawCell(r, c, cell);
      shown = cell;
    }
  }

  // The BIOS shows the cursor of the page that is shown.
  const int visible = video_.cursorVisible() ? 1 : 0;
  if (visible != shownCursor_) {
    curs_set(visible);
    shownCursor_ = visible;
  }
  wmove(stdscr, video_.cursorRow(page) - 1, video_.cursorCol(page) - 1);
  wrefresh(stdscr);
  // Written after ncurses has flushed its own output, in the order meant.
  if (visible != 0 && !cursorShapeCap_.empty()) {
    const int shape = terminal::UnderlineCursor(video_) ? kShapeUnderline : kShapeBlock;
    if (shape != shownShape_) {
      WriteRaw(Unpadded(tiparm(cursorShapeCap_.c_str(), shape)));
      shownShape_ = shape;
    }
  }
}

}  // namespace k4
