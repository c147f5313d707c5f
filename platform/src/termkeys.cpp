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
    // The corners of the keypad (ka1, ka3, kc1, kc3).
    {0534, keys::kHome},          {0535, keys::kPgUp},
    {0537, keys::kEnd},           {0540, keys::kPgDn},
};

// ncurses numbers the function keys of xterm-like terminals F1-F12 plain,
// then twelve each with Shift, Ctrl, Ctrl+Shift and Alt.
struct FunctionKeys {
  int first;  // ncurses function-key number
  int count;
  int scan;  // scan code of the first
};
constexpr FunctionKeys kFunctionKeys[] = {
    {1, 10, 59},    {11, 2, 0x85},  // F1-F10, F11-F12
    {13, 10, 0x54}, {23, 2, 0x87},  // Shift
    {25, 10, 0x5E}, {35, 2, 0x89},  // Ctrl: Ctrl-F10 is F34, scan 0x67
    {49, 10, 0x68}, {59, 2, 0x8B},  // Alt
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
// console ("[[A" for F1).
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

}  // namespace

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

TermKeyDecoder::TermKeyDecoder(std::vector<ExtendedKeyCode> extended) : extended_(std::move(extended)) {}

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
  return std::nullopt;
}

std::optional<int> TermKeyDecoder::FromSequence(std::string_view sequence) const {
  for (const Sequence& s : kSequences) {
    if (s.bytes == sequence) return s.dos;
  }
  return std::nullopt;
}

std::optional<int> TermKeyDecoder::FromCharacter(char32_t c) const {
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
  // A glyph of bytes 1 to 31 would read as a control key: refused.
  if (!byte || *byte < 32) return std::nullopt;
  return *byte;
}

}  // namespace k4
