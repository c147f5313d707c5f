// Terminal key events to DOS key codes, and the framing of escape sequences.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/termkeys.h"

namespace k4 {
namespace {

namespace ck = curses_keys;
using std::nullopt;

// Codes the ncurses of some terminal gave the extended capabilities.
constexpr int kCursesCtrlLeft = 0x22C, kCursesCtrlRight = 0x23B;

TermKeyDecoder Decoder() {
  return TermKeyDecoder({{kCursesCtrlLeft, keys::kCtrlLeft}, {kCursesCtrlRight, keys::kCtrlRight}});
}

TEST(TermKeys, CursesKeyCodes) {
  struct Case {
    int curses;
    std::optional<int> dos;
    const char* what;
  };
  const Case cases[] = {
      {ck::kUp, 0x4800, "Up"},           {ck::kDown, 0x5000, "Down"},
      {ck::kLeft, 0x4B00, "Left"},       {ck::kRight, 0x4D00, "Right"},
      {ck::kHome, 0x4700, "Home"},       {ck::kEnd, 0x4F00, "End"},
      {ck::kPpage, 0x4900, "PgUp"},      {ck::kNpage, 0x5100, "PgDn"},
      {ck::kIc, 0x5200, "Ins"},          {ck::kDc, 0x5300, "Del"},
      {ck::kBackspace, 8, "Backspace"},  {ck::kEnter, 13, "keypad Enter"},
      {ck::kBtab, 0x0F00, "Shift+Tab"},
      {ck::kF0 + 1, 0x3B00, "F1"},       {ck::kF0 + 2, 0x3C00, "F2"},
      {ck::kF0 + 5, 0x3F00, "F5"},       {ck::kF0 + 10, 0x4400, "F10"},
      {ck::kF0 + 11, -31488, "F11, scan 0x85, negative"},
      {ck::kF0 + 13, 0x5400, "Shift+F1"}, {ck::kF0 + 25, 0x5E00, "Ctrl+F1"},
      {ck::kF0 + 34, 0x6700, "Ctrl+F10"}, {ck::kF0 + 49, 0x6800, "Alt+F1"},
      {ck::kF0 + 58, 0x7100, "Alt+F10"},
      {kCursesCtrlLeft, 0x7300, "Ctrl+Left via kLFT5"},
      {kCursesCtrlRight, 0x7400, "Ctrl+Right via kRIT5"},
      {ck::kF0, nullopt, "F0 does not exist"},
      {ck::kF0 + 37, nullopt, "Ctrl+Shift+F1 has no PC code"},
      {ck::kMouse, nullopt, "mouse is not a key"},
      {ck::kResize, nullopt, "resize is not a key"},
      {0777, nullopt, "unknown code"},
  };
  const TermKeyDecoder d = Decoder();
  for (const Case& c : cases) EXPECT_EQ(d.FromCursesKey(c.curses), c.dos) << c.what;
  // Without the look-up the same codes mean nothing.
  EXPECT_EQ(TermKeyDecoder().FromCursesKey(kCursesCtrlLeft), nullopt);
}

TEST(TermKeys, ExtendedCapabilitiesNameCtrlLeftAndRight) {
  std::optional<int> left, right;
  for (const ExtendedKeyCap& cap : ExtendedKeyCaps()) {
    if (std::string(cap.name) == "kLFT5") left = cap.dosCode;
    if (std::string(cap.name) == "kRIT5") right = cap.dosCode;
  }
  EXPECT_EQ(left, keys::kCtrlLeft);
  EXPECT_EQ(right, keys::kCtrlRight);
}

TEST(TermKeys, TypedCharacters) {
  struct Case {
    char32_t c;
    std::optional<int> dos;
    const char* what;
  };
  const Case cases[] = {
      {U'a', 97, "letter"},        {U'Z', 90, "capital"},      {U' ', 32, "blank"},
      {U'~', 126, "tilde"},        {U'\r', 13, "Enter as CR"}, {U'\n', 13, "Enter as LF"},
      {0x08, 8, "Backspace as ^H"}, {0x7F, 8, "Backspace as DEL"},
      {U'\t', 9, "Tab"},           {0x1B, 27, "Esc"},          {0x03, 3, "Ctrl-C is a key"},
      {0x01, 1, "Ctrl-A"},         {0x1A, 26, "Ctrl-Z"},       {0, 0x0300, "Ctrl-@"},
      {U'é', 0x82, "accented"},    {U'Ü', 0x9A, "umlaut"},     {U'ß', 0xE1, "sharp s"},
      {U'░', 0xB0, "shade"},       {U'⌂', 127, "house glyph typed"},
      {U'\u00A0', 255, "no-break space"},
      {U'☺', nullopt, "glyph of a control byte"}, {U'←', nullopt, "arrow glyph"},
      {U'€', nullopt, "euro"},     {U'ł', nullopt, "l with stroke"},
  };
  const TermKeyDecoder d = Decoder();
  for (const Case& c : cases) EXPECT_EQ(d.FromCharacter(c.c), c.dos) << c.what;
}

TEST(TermKeys, RawSequencesOfXtermTmuxRxvtAndTheConsole) {
  struct Case {
    const char* seq;
    std::optional<int> dos;
  };
  const Case cases[] = {
      {"\x1b[A", 0x4800},    {"\x1bOB", 0x5000},    {"\x1b[D", 0x4B00},   {"\x1bOC", 0x4D00},
      {"\x1b[H", 0x4700},    {"\x1b[1~", 0x4700},   {"\x1b[7~", 0x4700},  {"\x1b[F", 0x4F00},
      {"\x1b[4~", 0x4F00},   {"\x1b[2~", 0x5200},   {"\x1b[3~", 0x5300},  {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},   {"\x1bOP", 0x3B00},    {"\x1bOS", 0x3E00},   {"\x1b[11~", 0x3B00},
      {"\x1b[15~", 0x3F00},  {"\x1b[17~", 0x4000},  {"\x1b[21~", 0x4400}, {"\x1b[[A", 0x3B00},
      {"\x1b[[E", 0x3F00},   {"\x1b[21;5~", 0x6700}, {"\x1b[1;5D", 0x7300}, {"\x1b[1;5C", 0x7400},
      {"\x1b[5D", 0x7300},   {"\x1bO5C", 0x7400},   {"\x1bOd", 0x7300},   {"\x1bOc", 0x7400},
      {"\x1b[Z", 0x0F00},
      {"\x1b[1;3D", nullopt}, {"\x1b[99~", nullopt}, {"\x1bx", nullopt},  {"\x1b[M", nullopt},
  };
  const TermKeyDecoder d = Decoder();
  for (const Case& c : cases) EXPECT_EQ(d.FromSequence(c.seq), c.dos) << c.seq + 1;
}

TEST(TermKeys, EscapeFraming) {
  struct Case {
    const char* seq;
    EscapeScan scan;
  };
  const Case cases[] = {
      {"\x1b", EscapeScan::kIncomplete},       {"\x1b[", EscapeScan::kIncomplete},
      {"\x1b[1;5", EscapeScan::kIncomplete},   {"\x1bO", EscapeScan::kIncomplete},
      {"\x1b[[", EscapeScan::kIncomplete},     {"\x1b[A", EscapeScan::kComplete},
      {"\x1b[1;5D", EscapeScan::kComplete},    {"\x1b[21;5~", EscapeScan::kComplete},
      {"\x1bOP", EscapeScan::kComplete},       {"\x1bO5C", EscapeScan::kComplete},
      {"\x1b[[A", EscapeScan::kComplete},      {"\x1bx", EscapeScan::kComplete},
      {"\x1b[A~", EscapeScan::kBroken},        {"\x1b[1\x01", EscapeScan::kBroken},
      {"\x1bxy", EscapeScan::kBroken},         {"x", EscapeScan::kBroken},
      {"\x1b[M", EscapeScan::kIncomplete},     {"\x1b[M C", EscapeScan::kIncomplete},
      {"\x1b[M#!!", EscapeScan::kComplete},    {"\x1b[M#!!x", EscapeScan::kBroken},
      {"\x1b[<0;12", EscapeScan::kIncomplete}, {"\x1b[<0;12;5M", EscapeScan::kComplete},
      {"\x1b[<35;1;1m", EscapeScan::kComplete},
      {"", EscapeScan::kBroken},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanEscape(c.seq), c.scan) << (c.seq[0] ? c.seq + 1 : "(empty)");
}

TEST(TermKeys, MouseReportsInBothEncodings) {
  struct Case {
    const char* seq;
    std::optional<MouseReport> report;
    const char* what;
  };
  const auto R = [](int col, int row, int button, bool motion, bool release, bool wheel = false) {
    return std::optional<MouseReport>(MouseReport{col, row, button, motion, release, wheel});
  };
  const Case cases[] = {
      {"\x1b[M !!", R(1, 1, 0, false, false), "old: left press at the top left"},
      {"\x1b[M#H*", R(40, 10, 3, false, true), "old: release, no button named"},
      {"\x1b[MCH*", R(40, 10, 3, true, false), "old: motion with no button"},
      {"\x1b[M@H*", R(40, 10, 0, true, false), "old: motion with the left button held"},
      {"\x1b[M\"p9", R(80, 25, 2, false, false), "old: right press at the bottom right"},
      {"\x1b[<0;40;10M", R(40, 10, 0, false, false), "SGR: left press"},
      {"\x1b[<0;40;10m", R(40, 10, 0, false, true), "SGR: left release"},
      {"\x1b[<2;5;6m", R(5, 6, 2, false, true), "SGR: right release"},
      {"\x1b[<35;120;50M", R(120, 50, 3, true, false), "SGR: motion beyond the old limits"},
      {"\x1b[<64;3;4M", R(3, 4, 0, false, false, true), "SGR: wheel"},
      {"\x1b[<0;0;10M", std::nullopt, "SGR: column 0"},
      {"\x1b[<0;10M", std::nullopt, "SGR: two numbers"},
      {"\x1b[<0;1;2;3M", std::nullopt, "SGR: four numbers"},
      {"\x1b[<a;1;2M", std::nullopt, "SGR: not a number"},
      {"\x1b[M  !", std::nullopt, "old: column 0"},
      {"\x1b[A", std::nullopt, "a key"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMouseReport(c.seq), c.report) << c.what;
}

}  // namespace
}  // namespace k4
