// Terminal key events to DOS key codes.
#include "platform/termkeys.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/input.h"

namespace k4 {

namespace {

namespace ck = curses_keys;

// A scan code as the key code of an extended key; codes of 128 and more
// come out negative, as the 16-bit key code of the PC has them.
constexpr int Extended(int scan) { return static_cast<std::int16_t>(scan << 8); }

struct CursesKey {
  int curses;
  int dos;
};
constexpr CursesKey kCursesKeys[] = {
    {ck::kUp, keys::kUp},         {ck::kDown, keys::kDown},
    {ck::kLeft, keys::kLeft},     {ck::kRight, keys::kRight},
    {ck::kHome, keys::kHome},     {ck::kEnd, keys::kEnd},
    {ck::kPpage, keys::kPgUp},    {ck::kNpage, keys::kPgDn},
    {ck::kIc, keys::kIns},        {ck::kDc, keys::kDel},
    {ck::kBackspace, keys::kBackspace},
    {ck::kEnter, keys::kEnter},   {ck::kBtab, Extended(15)},  // Shift+Tab
    // The keypad as the PC gives it with NumLock off: the corners (ka1,
    // ka3, kc1, kc3) and the centre (kb2, or "begin").
    {ck::kA1, keys::kHome},       {ck::kA3, keys::kPgUp},
    {ck::kC1, keys::kEnd},        {ck::kC3, keys::kPgDn},
    {ck::kB2, keys::kKeypad5},    {ck::kBeg, keys::kKeypad5},
    // Shift with the grey keys: the PC gives the plain key's code.
    {ck::kSr, keys::kUp},         {ck::kSf, keys::kDown},
    {ck::kSleft, keys::kLeft},    {ck::kSright, keys::kRight},
    {ck::kShome, keys::kHome},    {ck::kSend, keys::kEnd},
    {ck::kSprevious, keys::kPgUp}, {ck::kSnext, keys::kPgDn},
    {ck::kSic, keys::kIns},       {ck::kSdc, keys::kDel},
};

// ncurses numbers the function keys of xterm-like terminals F1-F12 plain,
// then twelve each with Shift, Ctrl, Ctrl+Shift and Alt, and three with
// Alt+Shift. The PC takes Alt before Ctrl and Ctrl before Shift.
struct FunctionKeys {
  int first;  // ncurses function-key number
  int count;
  int scan;  // scan code of the first
};
constexpr FunctionKeys kFunctionKeys[] = {
    {1, 10, 59},    {11, 2, 0x85},  // F1-F10, F11-F12
    {13, 10, 0x54}, {23, 2, 0x87},  // Shift
    {25, 10, 0x5E}, {35, 2, 0x89},  // Ctrl: Ctrl-F10 is F34, scan 0x67
    {37, 10, 0x5E}, {47, 2, 0x89},  // Ctrl+Shift, as Ctrl
    {49, 10, 0x68}, {59, 2, 0x8B},  // Alt
    {61, 3, 0x68},                  // Alt+Shift, as Alt
};

constexpr ExtendedKeyCap kExtendedCaps[] = {
    {"kLFT5", keys::kCtrlLeft}, {"kRIT5", keys::kCtrlRight},
    {"kHOM5", Extended(0x77)},  {"kEND5", Extended(0x75)},
    {"kPRV5", Extended(0x84)},  {"kNXT5", Extended(0x76)},
    {"kUP5", Extended(0x8D)},   {"kDN5", Extended(0x91)},
};

struct Sequence {
  std::string_view bytes;
  int dos;
};
// What terminals send when their terminfo entry (or its absence) leaves
// ncurses unable to decode a key: xterm and tmux (CSI and SS3 forms, with
// ";5" for Ctrl), rxvt (lower-case SS3 and "^" for Ctrl) and the Linux
// console ("[[A" for F1). The keypad in application mode sends SS3 and a
// letter for each key; they are read as the PC's keypad with NumLock off.
constexpr Sequence kSequences[] = {
    {"\x1b[A", keys::kUp},          {"\x1b[B", keys::kDown},
    {"\x1b[C", keys::kRight},       {"\x1b[D", keys::kLeft},
    {"\x1b[H", keys::kHome},        {"\x1b[F", keys::kEnd},
    {"\x1bOA", keys::kUp},          {"\x1bOB", keys::kDown},
    {"\x1bOC", keys::kRight},       {"\x1bOD", keys::kLeft},
    {"\x1bOH", keys::kHome},        {"\x1bOF", keys::kEnd},
    {"\x1b[1~", keys::kHome},       {"\x1b[2~", keys::kIns},
    {"\x1b[3~", keys::kDel},        {"\x1b[4~", keys::kEnd},
    {"\x1b[5~", keys::kPgUp},       {"\x1b[6~", keys::kPgDn},
    {"\x1b[7~", keys::kHome},       {"\x1b[8~", keys::kEnd},
    {"\x1b[Z", Extended(15)},
    {"\x1b[E", keys::kKeypad5},     {"\x1bOE", keys::kKeypad5},
    {"\x1b[G", keys::kKeypad5},
    {"\x1bOp", keys::kIns},         {"\x1bOq", keys::kEnd},
    {"\x1bOr", keys::kDown},        {"\x1bOs", keys::kPgDn},
    {"\x1bOt", keys::kLeft},        {"\x1bOu", keys::kKeypad5},
    {"\x1bOv", keys::kRight},       {"\x1bOw", keys::kHome},
    {"\x1bOx", keys::kUp},          {"\x1bOy", keys::kPgUp},
    {"\x1bOn", keys::kDel},         {"\x1bOM", keys::kEnter},
    {"\x1bOj", '*'},                {"\x1bOk", '+'},
    {"\x1bOm", '-'},                {"\x1bOo", '/'},
    {"\x1bOP", Extended(59)},       {"\x1bOQ", Extended(60)},
    {"\x1bOR", Extended(61)},       {"\x1bOS", Extended(62)},
    {"\x1b[11~", Extended(59)},     {"\x1b[12~", Extended(60)},
    {"\x1b[13~", Extended(61)},     {"\x1b[14~", Extended(62)},
    {"\x1b[15~", Extended(63)},     {"\x1b[17~", Extended(64)},
    {"\x1b[18~", Extended(65)},     {"\x1b[19~", Extended(66)},
    {"\x1b[20~", Extended(67)},     {"\x1b[21~", Extended(68)},
    {"\x1b[23~", Extended(0x85)},   {"\x1b[24~", Extended(0x86)},
    {"\x1b[[A", Extended(59)},      {"\x1b[[B", Extended(60)},
    {"\x1b[[C", Extended(61)},      {"\x1b[[D", Extended(62)},
    {"\x1b[[E", Extended(63)},
    {"\x1b[1;5D", keys::kCtrlLeft}, {"\x1b[1;5C", keys::kCtrlRight},
    {"\x1b[5D", keys::kCtrlLeft},   {"\x1b[5C", keys::kCtrlRight},
    {"\x1bO5D", keys::kCtrlLeft},   {"\x1bO5C", keys::kCtrlRight},
    {"\x1bOd", keys::kCtrlLeft},    {"\x1bOc", keys::kCtrlRight},
    {"\x1b[1;5H", Extended(0x77)},  {"\x1b[1;5F", Extended(0x75)},
    {"\x1b[7^", Extended(0x77)},    {"\x1b[8^", Extended(0x75)},
    {"\x1b[5;5~", Extended(0x84)},  {"\x1b[6;5~", Extended(0x76)},
    {"\x1b[5^", Extended(0x84)},    {"\x1b[6^", Extended(0x76)},
    {"\x1b[1;5A", Extended(0x8D)},  {"\x1b[1;5B", Extended(0x91)},
    {"\x1b[21;5~", keys::kCtrlF10}, {"\x1b[21^", keys::kCtrlF10},
};

// Whether a complete sequence that no table names is still a key: SS3 and
// the Linux console's function keys are sent only for keys; CSI with plain
// numbers and one of the finals of cursor, editing and function keys (a
// modifier in the numbers, as xterm sends Alt+Up) is one. Reports a
// terminal sends unasked for (focus in and out, "CSI I" and "CSI O") and
// answers to queries (private parameters such as "CSI ?", cursor position
// "CSI R", device attributes "CSI c") are not.
bool IsKeySequence(std::string_view s) {
  if (s.size() < 3 || s[0] != '\x1b') return false;
  if (s[1] == 'O') return true;
  if (s[1] != '[') return false;
  if (s[2] == '[') return true;
  const std::string_view params = s.substr(2, s.size() - 3);
  for (char c : params) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  return std::string_view("ABCDEFHPQSZ~^$@u").find(s.back()) != std::string_view::npos;
}

// A longer wait than this is no help over any link, and would make a lone
// Esc seem dead.
constexpr long kMaxEscapeDelayMs = 10000;

// Alt with the scan code of a letter's key; index 0 is A.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The key of a shifted sign on a US keyboard: the digit or the unshifted sign.
char UnshiftedKey(char c) {
  constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"~|<>?";
  constexpr std::string_view plain = "1234567890-=[];'`\\,./";
  const std::size_t at = shifted.find(c);
  return at == std::string_view::npos ? c : plain[at];
}

}  // namespace

int AltKeyCode(char32_t c) {
  if (c >= 0x80) return keys::kUnmapped;
  auto ch = static_cast<char>(c);
  switch (ch) {
    case ' ':
      return ' ';  // Alt+Space: the PC gives the blank
    case '\r':
    case '\n':
      return Extended(0x1C);  // Alt+Enter
    case '\t':
      return Extended(0xA5);  // Alt+Tab
    case 0x08:
    case 0x7F:
      return Extended(0x0E);  // Alt+Backspace
    case 0x1B:
      return Extended(0x01);  // Alt+Esc
    case 0x1C:
      ch = '\\';
      break;
    case 0x1D:
      ch = ']';
      break;
    case 0x1E:
      ch = '6';
      break;
    case 0x1F:
      ch = '-';
      break;
    default:
      if (ch >= 1 && ch <= 26) ch = static_cast<char>('A' + ch - 1);  // Ctrl+Alt+letter
      break;
  }
  ch = UnshiftedKey(ch);
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (ch >= 'A' && ch <= 'Z') return Extended(kLetterScan[ch - 'A']);
  if (ch >= '1' && ch <= '9') return Extended(120 + ch - '1');
  switch (ch) {
    case '0': return Extended(129);
    case '-': return Extended(130);
    case '=': return Extended(131);
    case '[': return Extended(0x1A);
    case ']': return Extended(0x1B);
    case ';': return Extended(0x27);
    case '\'': return Extended(0x28);
    case '`': return Extended(0x29);
    case '\\': return Extended(0x2B);
    case ',': return Extended(0x33);
    case '.': return Extended(0x34);
    case '/': return Extended(0x35);
    default: return keys::kUnmapped;
  }
}

int EscapeDelayMs(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return kDefaultEscapeDelayMs;
  long value = 0;
  for (const char* p = escdelay; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultEscapeDelayMs;
    value = value * 10 + (*p - '0');
    if (value > kMaxEscapeDelayMs) return kMaxEscapeDelayMs;
  }
  return static_cast<int>(value);
}

std::span<const ExtendedKeyCap> ExtendedKeyCaps() { return kExtendedCaps; }

EscapeScan ScanEscape(std::string_view s) {
  if (s.empty() || s[0] != '\x1b') return EscapeScan::kBroken;
  if (s.size() == 1) return EscapeScan::kIncomplete;
  const char intro = s[1];
  if (intro != '[' && intro != 'O') {
    // ESC and one character: what terminals send for Alt and a key.
    return s.size() == 2 ? EscapeScan::kComplete : EscapeScan::kBroken;
  }
  std::size_t i = 2;
  // The older mouse report: ESC [ M and three bytes of any value.
  if (intro == '[' && s.size() > 2 && s[2] == 'M') {
    if (s.size() < 6) return EscapeScan::kIncomplete;
    return s.size() == 6 ? EscapeScan::kComplete : EscapeScan::kBroken;
  }
  // The Linux console's function keys: ESC [ [ and one letter.
  if (intro == '[' && s.size() > 2 && s[2] == '[') {
    if (s.size() == 3) return EscapeScan::kIncomplete;
    return s.size() == 4 ? EscapeScan::kComplete : EscapeScan::kBroken;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c <= 0x3F) continue;  // parameters and intermediates
    if (c >= 0x40 && c <= 0x7E) return i + 1 == s.size() ? EscapeScan::kComplete : EscapeScan::kBroken;
    return EscapeScan::kBroken;
  }
  return EscapeScan::kIncomplete;
}

std::optional<MouseReport> ParseMouseReport(std::string_view s) {
  MouseReport r;
  int code = 0;
  if (s.size() == 6 && s.substr(0, 3) == "\x1b[M") {
    code = static_cast<unsigned char>(s[3]) - 32;
    r.col = static_cast<unsigned char>(s[4]) - 32;
    r.row = static_cast<unsigned char>(s[5]) - 32;
    if (code < 0 || r.col < 1 || r.row < 1) return std::nullopt;
    r.release = (code & 3) == 3 && (code & 32) == 0 && (code & 64) == 0;
  } else if (s.size() > 4 && s.substr(0, 3) == "\x1b[<" && (s.back() == 'M' || s.back() == 'm')) {
    int values[3] = {0, 0, 0};
    int n = 0;
    bool digits = false;
    for (std::size_t i = 3; i + 1 < s.size(); ++i) {
      if (s[i] >= '0' && s[i] <= '9') {
        if (n > 2 || values[n] > 100000) return std::nullopt;
        values[n] = values[n] * 10 + (s[i] - '0');
        digits = true;
      } else if (s[i] == ';' && digits && n < 2) {
        ++n;
        digits = false;
      } else {
        return std::nullopt;
      }
    }
    if (n != 2 || !digits || values[1] < 1 || values[2] < 1) return std::nullopt;
    code = values[0];
    r.col = values[1];
    r.row = values[2];
    r.release = s.back() == 'm';
  } else {
    return std::nullopt;
  }
  r.button = code & 3;
  r.motion = (code & 32) != 0;
  r.wheel = (code & 64) != 0;
  return r;
}

TermKeyDecoder::TermKeyDecoder(std::vector<ExtendedKeyCode> extended, std::vector<BoundSequence> bound)
    : extended_(std::move(extended)), bound_(std::move(bound)) {}

std::optional<int> TermKeyDecoder::FromCursesKey(int code) const {
  // Extended capabilities first: ncurses may give them codes of its own
  // that nothing else uses, but they are what this terminal sends.
  for (const ExtendedKeyCode& e : extended_) {
    if (e.cursesCode == code) return e.dosCode;
  }
  for (const CursesKey& k : kCursesKeys) {
    if (k.curses == code) return k.dos;
  }
  const int n = code - ck::kF0;
  for (const FunctionKeys& f : kFunctionKeys) {
    if (n >= f.first && n < f.first + f.count) return Extended(f.scan + n - f.first);
  }
  if (code == ck::kMouse || code == ck::kResize) return std::nullopt;
  return keys::kUnmapped;
}

std::optional<int> TermKeyDecoder::FromSequence(std::string_view sequence) const {
  if (sequence.size() == 2 && sequence[0] == '\x1b') return AltKeyCode(static_cast<unsigned char>(sequence[1]));
  for (const BoundSequence& b : bound_) {
    if (b.bytes == sequence) return b.dosCode;
  }
  for (const Sequence& s : kSequences) {
    if (s.bytes == sequence) return s.dos;
  }
  if (IsKeySequence(sequence)) return keys::kUnmapped;
  return std::nullopt;
}

int TermKeyDecoder::FromCharacter(char32_t c) const {
  switch (c) {
    case U'\r':
    case U'\n':
      return keys::kEnter;
    case 0x08:
    case 0x7F:
      return keys::kBackspace;
    case 0:
      return Extended(3);  // Ctrl-@, as the PC gives Ctrl-2
    default:
      break;
  }
  if (c < 0x7F) return static_cast<int>(c);  // Tab, Esc, Ctrl letters, ASCII
  const std::optional<std::uint8_t> byte = UnicodeToCp437(c);
  // A glyph of bytes 1 to 31 would read as a control key.
  if (!byte || *byte < 32) return keys::kUnmapped;
  return *byte;
}

}  // namespace k4
