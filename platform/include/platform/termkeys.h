// Translation tables between a terminal and the PC the programs expect:
// terminal key events to DOS key codes, and the adapter's 16 colours to the
// terminal's. Pure tables, no terminal needed; the terminal backend feeds
// them what ncursesw reads and takes from them what it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k4 {

// Function-key codes of ncurses. Their values are fixed by the curses
// interface; the terminal backend checks them against <curses.h>.
namespace curses_keys {
constexpr int kDown = 0402, kUp = 0403, kLeft = 0404, kRight = 0405;
constexpr int kHome = 0406, kBackspace = 0407;
constexpr int kF0 = 0410;  // kF0 + n is function key n (0..63)
constexpr int kDc = 0512, kIc = 0513, kNpage = 0522, kPpage = 0523;
constexpr int kEnter = 0527, kBtab = 0541, kEnd = 0550;
constexpr int kA1 = 0534, kA3 = 0535, kB2 = 0536, kC1 = 0537, kC3 = 0540, kBeg = 0542;
constexpr int kSf = 0520, kSr = 0521, kSdc = 0577, kSend = 0602, kShome = 0607, kSic = 0610;
constexpr int kSleft = 0611, kSnext = 0614, kSprevious = 0616, kSright = 0622;
constexpr int kMouse = 0631, kResize = 0632;
}  // namespace curses_keys

// Keys that terminfo describes only by extended capabilities (kLFT5 for
// Ctrl+Left and the like), whose ncurses codes differ from terminal to
// terminal. The backend looks each name up at start-up.
struct ExtendedKeyCap {
  const char* name;
  int dosCode;
};
std::span<const ExtendedKeyCap> ExtendedKeyCaps();

// What the look-up found: the code ncurses gives the key on this terminal.
struct ExtendedKeyCode {
  int cursesCode;
  int dosCode;
};

// The bytes the terminfo entry gives a key, with the key's code: what the
// decoder reads when those bytes came apart and ncurses did not join them.
struct BoundSequence {
  std::string bytes;
  int dosCode;
};

// How far an escape sequence read so far (starting with ESC) has come.
enum class EscapeScan {
  kIncomplete,  // more bytes belong to it
  kComplete,    // the whole sequence is there
  kBroken,      // not a sequence a terminal sends for a key
};
EscapeScan ScanEscape(std::string_view sequence);

// A mouse report in one of xterm's encodings: SGR (mode 1006, ESC [ < b ;
// x ; y and M for a press or motion, m for a release) or the older one
// (ESC [ M and three bytes, each 32 more than its value, a release not
// naming its button).
struct MouseReport {
  int col = 0, row = 0;  // the pointer's cell, 1-based
  int button = 0;        // 0 left, 1 middle, 2 right, 3 none
  bool motion = false;   // the pointer moved, with or without a button held
  bool release = false;  // a button went up (button 3: the old encoding's "all")
  bool wheel = false;
  bool operator==(const MouseReport&) const = default;
};
// None when the sequence is no mouse report.
std::optional<MouseReport> ParseMouseReport(std::string_view sequence);

class TermKeyDecoder {
 public:
  explicit TermKeyDecoder(std::vector<ExtendedKeyCode> extended = {}, std::vector<BoundSequence> bound = {});

  // A function-key code of ncurses: the PC's code for that key (a key with
  // Shift as the PC gives it, Shift left out unless it changes the code),
  // kUnmapped for a key the PC keyboard lacks; none for the codes that are
  // no key (mouse, resize).
  std::optional<int> FromCursesKey(int code) const;
  // A complete escape sequence that ncurses did not decode (its terminfo
  // entry lacked it, or its bytes came apart): one the terminfo entry gives
  // a key is that key; others as xterm, tmux, rxvt and the Linux console
  // send them. ESC and one character is Alt with that key
  // (AltKeyCode); a sequence of a key is that key's code, kUnmapped when
  // the PC has none; none for a sequence that is no key (a terminal's
  // report: focus, cursor position, device attributes), which is ignored.
  std::optional<int> FromSequence(std::string_view sequence) const;
  // A typed character: controls as the PC keyboard gives them (Enter for CR
  // and LF, Backspace for ^H and DEL, Ctrl-C as 3), others as their CP437
  // byte; kUnmapped when the code page has no glyph for it, or only one
  // that would read as a control key (bytes 1 to 31).
  int FromCharacter(char32_t c) const;

 private:
  std::vector<ExtendedKeyCode> extended_;
  std::vector<BoundSequence> bound_;
};

// Alt with the key that types c on a US keyboard, as the PC's enhanced
// keyboard codes it: letters (either case) and digits (or their shifted
// signs) by their scan codes, Alt+1 to Alt+0 being 120 to 129, the
// punctuation keys, Enter, Tab and Backspace; a control character as Alt
// with its letter (Ctrl+Alt gives the Alt code); Alt+Space is the blank.
// kUnmapped for a character of no PC key.
int AltKeyCode(char32_t c);

// The escape delay in milliseconds: how long the rest of an escape
// sequence is waited for, and so how long a lone Esc waits before it acts.
// From the ESCDELAY environment variable as ncurses reads it (a whole
// number of milliseconds); the default when it is unset or not a number.
constexpr int kDefaultEscapeDelayMs = 150;
int EscapeDelayMs(const char* escdelay);

// The ANSI colour index (0-15) of a DOS colour (0-15). DOS numbers blue 1
// and red 4, ANSI the other way round; bright colours are 8 more in both.
int AnsiColour(int dosColour);

// How an attribute byte is drawn on a terminal with the given number of
// colours: 16 or more gives every colour; 8 gives the dark half, with bold
// for a bright foreground; fewer gives no colour (fg and bg -1), reverse
// video for a coloured background.
struct TermColour {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  bool operator==(const TermColour&) const = default;
};
TermColour TermColourFor(std::uint8_t attr, int terminalColours);

}  // namespace k4
