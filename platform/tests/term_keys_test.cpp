// Terminal key events to DOS key codes, and the framing of escape sequences.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/termkeys.h"

namespace k4 {
namespace {

namespace ck = curses_keys;
using std::nullopt;

// Codes the ncurses of some terminal gave the extended capabilities.
constexpr int kCursesCtrlLeft = 0x22C, kCursesCtrlRight = 0x23B;

// The decoder has no fixed knowledge of the two extended codes, so they are handed in as pairs of
// curses code and DOS code.
TermKeyDecoder Decoder() {
  return TermKeyDecoder({{kCursesCtrlLeft, keys::kCtrlLeft}, {kCursesCtrlRight, keys::kCtrlRight}});
}

// Two kinds of "no DOS code" are kept apart: kUnmapped is a key press the PC has no code for,
// nullopt is something that is no key press at all, such as a mouse event or a resize.
TEST(TermKeys, CursesKeyCodes) {
  struct Case {
    int curses;
    std::optional<int> dos;
    const char* what;
  };
  // Function key numbers run in blocks of twelve: 1 to 12 plain, 13 with Shift, 25 with Ctrl, 37
  // with Ctrl+Shift, 49 with Alt, 61 with Alt+Shift. So 34 is Ctrl+F10, as 34 - 24 = 10. Codes are
  // 16-bit signed values: F11 has scan code 0x85, 0x85 * 256 = 34048, and 34048 - 65536 = -31488.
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
      {ck::kF0 + 37, 0x5E00, "Ctrl+Shift+F1 as Ctrl+F1"}, {ck::kF0 + 48, -30208, "Ctrl+Shift+F12 as Ctrl+F12"},
      {ck::kF0 + 61, 0x6800, "Alt+Shift+F1 as Alt+F1"},   {ck::kF0 + 63, 0x6A00, "Alt+Shift+F3 as Alt+F3"},
      {ck::kA1, 0x4700, "keypad 7"},     {ck::kA3, 0x4900, "keypad 9"},
      {ck::kB2, 0x4C00, "keypad 5"},     {ck::kBeg, 0x4C00, "begin, the keypad's 5"},
      {ck::kC1, 0x4F00, "keypad 1"},     {ck::kC3, 0x5100, "keypad 3"},
      {ck::kSr, 0x4800, "Shift+Up"},     {ck::kSf, 0x5000, "Shift+Down"},
      {ck::kSleft, 0x4B00, "Shift+Left"}, {ck::kSright, 0x4D00, "Shift+Right"},
      {ck::kShome, 0x4700, "Shift+Home"}, {ck::kSend, 0x4F00, "Shift+End"},
      {ck::kSprevious, 0x4900, "Shift+PgUp"}, {ck::kSnext, 0x5100, "Shift+PgDn"},
      {ck::kSic, 0x5200, "Shift+Ins"},   {ck::kSdc, 0x5300, "Shift+Del"},
      {ck::kF0, keys::kUnmapped, "F0, no PC key"},
      {ck::kF0 + 64, keys::kUnmapped, "beyond the function keys"},
      {0777, keys::kUnmapped, "a code of no PC key"},
      {ck::kMouse, nullopt, "mouse is not a key"},
      {ck::kResize, nullopt, "resize is not a key"},
  };
  const TermKeyDecoder d = Decoder();
  for (const Case& c : cases) EXPECT_EQ(d.FromCursesKey(c.curses), c.dos) << c.what;
  // Without the look-up the same codes are no key the PC has.
  EXPECT_EQ(TermKeyDecoder().FromCursesKey(kCursesCtrlLeft), keys::kUnmapped);
}

TEST(TermKeys, ExtendedCapabilitiesNameCtrlLeftAndRight) {
  // Both start empty, so a capability missing from the list fails the comparison below instead of
  // passing unnoticed.
  std::optional<int> left, right;
  for (const ExtendedKeyCap& cap : ExtendedKeyCaps()) {
    if (std::string(cap.name) == "kLFT5") left = cap.dosCode;
    if (std::string(cap.name) == "kRIT5") right = cap.dosCode;
  }
  EXPECT_EQ(left, keys::kCtrlLeft);
  EXPECT_EQ(right, keys::kCtrlRight);
}

// ASCII keeps its value, but LF is folded into Enter (13) and DEL into Backspace (8). Other
// characters become their byte in code page 437, so é is 0x82. The glyphs which that page shows
// for control bytes stay unmapped: ☺ sits at byte 1 and ← at 27, and they would otherwise read as
// Ctrl-A and Esc.
TEST(TermKeys, TypedCharacters) {
  struct Case {
    char32_t c;
    int dos;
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
      {U'☺', keys::kUnmapped, "glyph of a control byte"}, {U'←', keys::kUnmapped, "arrow glyph"},
      {U'€', keys::kUnmapped, "euro"},     {U'ł', keys::kUnmapped, "l with stroke"},
      {U'\U0001F600', keys::kUnmapped, "beyond the basic plane"},
  };
  const TermKeyDecoder d = Decoder();
  for (const Case& c : cases) EXPECT_EQ(d.FromCharacter(c.c), c.dos) << c.what;
}

// One key may have several spellings, depending on the terminal and its keypad mode: Home comes as
// ESC [ H, ESC [ 1 ~ and ESC [ 7 ~, and all must give 0x4700. A modifier of 5 means Ctrl, so ESC [
// 1 ; 5 D is Ctrl+Left.
TEST(TermKeys, RawSequencesOfXtermTmuxRxvtAndTheConsole) {
  struct Case {
    const char* seq;
    std::optional<int> dos;
  };
  // ESC followed by a digit is written as two literals, because a hex escape takes in all the hex
  // digits that follow it. ESC [ and ESC O alone decode as Alt with that character; ScanEscape
  // calls both incomplete, so this reading is for when nothing more arrives.
  const Case cases[] = {
      {"\x1b[A", 0x4800},    {"\x1bOB", 0x5000},    {"\x1b[D", 0x4B00},   {"\x1bOC", 0x4D00},
      {"\x1b[H", 0x4700},    {"\x1b[1~", 0x4700},   {"\x1b[7~", 0x4700},  {"\x1b[F", 0x4F00},
      {"\x1b[4~", 0x4F00},   {"\x1b[2~", 0x5200},   {"\x1b[3~", 0x5300},  {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},   {"\x1bOP", 0x3B00},    {"\x1bOS", 0x3E00},   {"\x1b[11~", 0x3B00},
      {"\x1b[15~", 0x3F00},  {"\x1b[17~", 0x4000},  {"\x1b[21~", 0x4400}, {"\x1b[[A", 0x3B00},
      {"\x1b[[E", 0x3F00},   {"\x1b[21;5~", 0x6700}, {"\x1b[1;5D", 0x7300}, {"\x1b[1;5C", 0x7400},
      {"\x1b[5D", 0x7300},   {"\x1bO5C", 0x7400},   {"\x1bOd", 0x7300},   {"\x1bOc", 0x7400},
      {"\x1b[Z", 0x0F00},
      // The keypad: its centre, and in application mode every key, read
      // with NumLock off.
      {"\x1b[E", 0x4C00},   {"\x1bOE", 0x4C00},   {"\x1b[G", 0x4C00},  {"\x1bOu", 0x4C00},
      {"\x1bOp", 0x5200},   {"\x1bOq", 0x4F00},   {"\x1bOr", 0x5000},  {"\x1bOs", 0x5100},
      {"\x1bOt", 0x4B00},   {"\x1bOv", 0x4D00},   {"\x1bOw", 0x4700},  {"\x1bOx", 0x4800},
      {"\x1bOy", 0x4900},   {"\x1bOn", 0x5300},   {"\x1bOM", 13},      {"\x1bOj", '*'},
      {"\x1bOk", '+'},      {"\x1bOm", '-'},      {"\x1bOo", '/'},
      // ESC and a character: Alt with its key.
      {"\x1bx", 0x2D00},    {"\x1bQ", 0x1000},    {"\x1b" "1", 0x7800}, {"\x1b" "0", -32512},
      {"\x1b[", 0x1A00},    {"\x1bO", 0x1800},    {"\x1b\r", 0x1C00},
      // Keys the PC has no code for: a key all the same.
      {"\x1b[1;3D", keys::kUnmapped}, {"\x1b[99~", keys::kUnmapped}, {"\x1b[1;6A", keys::kUnmapped},
      {"\x1bO2P", keys::kUnmapped},   {"\x1b[[J", keys::kUnmapped},  {"\x1b[97;5u", keys::kUnmapped},
      // Reports and answers of the terminal: no key.
      {"\x1b[M", nullopt},  {"\x1b[I", nullopt},   {"\x1b[O", nullopt}, {"\x1b[12;40R", nullopt},
      {"\x1b[?1;2c", nullopt}, {"\x1b[>0;276;0c", nullopt}, {"\x1b[8;25;80t", nullopt},
      {"\x1b[<0;1;1M", nullopt}, {"\x1b[1 q", nullopt},
  };
  const TermKeyDecoder d = Decoder();
  // The message skips the first byte, which is ESC in all these cases, so that a failure does not
  // send a live escape sequence to the terminal.
  for (const Case& c : cases) EXPECT_EQ(d.FromSequence(c.seq), c.dos) << c.seq + 1;
}

// Every ASCII character after ESC, against the PC's Alt codes: the scan
// code of the key that types the character on a US keyboard (a letter in
// either case or with Ctrl, a digit or the sign over it).
TEST(TermKeys, AltWithEveryAsciiCharacter) {
  // A scan code as a 16-bit key code: 128 and more come out negative.
  const auto Scan = [](int scan) { return static_cast<int>(static_cast<std::int16_t>(scan * 256)); };
  struct Key {
    std::string chars;  // every character typed on that key
    // For most keys this is the scan code times 256; the blank is an exception and keeps its plain
    // character code.
    int code;
  };
  // Scan matters from 128 on: 127 * 256 = 32512 still fits a signed 16-bit value, while 128 * 256
  // = 32768 comes out as -32768. The smaller scan codes can be written as plain hex.
  std::vector<Key> table = {
      {"!1", Scan(120)},   {"@2", Scan(121)}, {"#3", Scan(122)}, {"$4", Scan(123)}, {"%5", Scan(124)},
      {"^6\x1e", Scan(125)}, {"&7", Scan(126)}, {"*8", Scan(127)}, {"(9", Scan(128)},
      {")0", Scan(129)}, {"-_\x1f", Scan(130)},
      {"=+", Scan(131)}, {"[{", 0x1A00}, {"]}\x1d", 0x1B00}, {";:", 0x2700},
      {"'\"", 0x2800},  {"`~", 0x2900},     {"\\|\x1c", 0x2B00}, {",<", 0x3300},   {".>", 0x3400},
      {"/?", 0x3500},     {"\r\n", 0x1C00},  {"\t", Scan(0xA5)},
      {"\x08\x7f", 0x0E00}, {"\x1b", 0x0100}, {" ", ' '},
  };
  // The scan codes follow the rows of the keyboard, 16 to 25, 30 to 38 and 44 to 50, not the
  // alphabet, so they have to be listed one by one.
  const std::pair<char, int> letters[] = {
      {'Q', 16}, {'W', 17}, {'E', 18}, {'R', 19}, {'T', 20}, {'Y', 21}, {'U', 22}, {'I', 23}, {'O', 24},
      {'P', 25}, {'A', 30}, {'S', 31}, {'D', 32}, {'F', 33}, {'G', 34}, {'H', 35}, {'J', 36}, {'K', 37},
      {'L', 38}, {'Z', 44}, {'X', 45}, {'C', 46}, {'V', 47}, {'B', 48}, {'N', 49}, {'M', 50}};
  for (const auto& [letter, scan] : letters) {
    std::string chars{letter, static_cast<char>(letter - 'A' + 'a')};
    // Ctrl with the letter, except where the control is a key of its own.
    const char control = static_cast<char>(letter - 'A' + 1);
    // Ctrl with H, I, J and M gives 8, 9, 10 and 13, which already stand in the table as
    // Backspace, Tab and Enter. Adding them here would change the expected codes, since the search
    // below lets the last match win.
    if (std::string("\b\t\n\r").find(control) == std::string::npos) chars += control;
    table.push_back({chars, scan * 256});
  }
  for (int c = 0; c < 0x80; ++c) {
    // Character 0 finds no match because the strings built from literals end before their
    // terminator, so it keeps this value.
    int expected = keys::kUnmapped;  // Ctrl-@ and nothing else
    for (const Key& key : table)
      if (key.chars.find(static_cast<char>(c)) != std::string::npos) expected = key.code;
    EXPECT_EQ(AltKeyCode(static_cast<char32_t>(c)), expected) << "character " << c;
    // Building the string from a list of two characters keeps its length at two even when c is 0.
    const std::string sequence{'\x1b', static_cast<char>(c)};
    // ESC ESC is left out, as it is not read as Alt+Esc: the assembler gives two Esc keys for it.
    // AltKeyCode alone still has a code for the character.
    if (c != 0x1b) {
      EXPECT_EQ(Decoder().FromSequence(sequence), expected) << "ESC and character " << c;
    }
  }
  // Alt has codes for ASCII only, so é is unmapped here although FromCharacter gives it 0x82.
  for (const char32_t c : {U'é', U'\u00A0', U'€'}) EXPECT_EQ(AltKeyCode(c), keys::kUnmapped);
}

// Only a text made up entirely of digits is taken as a delay. A null pointer, an empty text, a
// sign, a leading blank or trailing letters give the default. Values above 10000 are cut to 10000,
// including one with too many digits for an integer type.
TEST(TermKeys, EscapeDelayFromTheEnvironment) {
  struct Case {
    const char* value;
    int ms;
  };
  const Case cases[] = {
      {nullptr, kDefaultEscapeDelayMs}, {"", kDefaultEscapeDelayMs}, {"25", 25},   {"0", 0},
      {"1000", 1000},                   {"10000", 10000},             {"10001", 10000},
      {"99999999999999999999", 10000},  {"-5", kDefaultEscapeDelayMs}, {"1e3", kDefaultEscapeDelayMs},
      {" 50", kDefaultEscapeDelayMs},   {"50ms", kDefaultEscapeDelayMs},
  };
  // The null case needs its own text, because a null character pointer must not be streamed.
  for (const Case& c : cases) EXPECT_EQ(EscapeDelayMs(c.value), c.ms) << (c.value ? c.value : "(unset)");
  // Holds the default at 100 ms or more, so that sequences with gaps below that are kept together.
  EXPECT_GE(kDefaultEscapeDelayMs, 100);
}

// What the terminfo entry binds to a key is read as that key, before the
// table of what terminals commonly send.
TEST(TermKeys, SequencesTheTerminfoEntryBindsComeFirst) {
  // The second binding contradicts the common meaning of ESC [ A on purpose: getting Down for it
  // shows that the bindings are looked up first.
  const TermKeyDecoder d({}, {{"\x1b[99z", keys::kF1}, {"\x1b[A", keys::kDown}});
  EXPECT_EQ(d.FromSequence("\x1b[99z"), keys::kF1);
  EXPECT_EQ(d.FromSequence("\x1b[A"), keys::kDown);
  // A sequence without a binding still falls through to the common table.
  EXPECT_EQ(d.FromSequence("\x1b[B"), keys::kDown);
  // Without the binding, a sequence with the unknown final letter z is no key at all, unlike ESC [
  // 99 ~, which counts as an unmapped key.
  EXPECT_EQ(TermKeyDecoder().FromSequence("\x1b[99z"), nullopt);
}

// kIncomplete means that more bytes may still complete the sequence, kComplete that it ends
// exactly here, and kBroken that no further byte can make it valid. A byte too many is broken as
// well, so ESC [ A ~ is not read as Up followed by a tilde.
TEST(TermKeys, EscapeFraming) {
  struct Case {
    const char* seq;
    EscapeScan scan;
  };
  // ESC [ M is a special case: M would end an ordinary sequence, but here three more bytes must
  // follow. ESC [ M with two of them is therefore still incomplete, with three complete, and with
  // four broken.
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
  // An empty text has no byte to skip, so seq + 1 would point past its terminator; the test on
  // seq[0] prevents that.
  for (const Case& c : cases) EXPECT_EQ(ScanEscape(c.seq), c.scan) << (c.seq[0] ? c.seq + 1 : "(empty)");
}

// The old form sends button, column and row as one byte each with 32 added. In "CH*", C is 67 - 32
// = 35, which is 32 for motion plus 3 for no button; H is 72 - 32 = 40 and * is 42 - 32 = 10. The
// SGR form sends decimal numbers and tells press from release by a final M or m, so a release can
// name its button.
TEST(TermKeys, MouseReportsInBothEncodings) {
  struct Case {
    const char* seq;
    std::optional<MouseReport> report;
    const char* what;
  };
  const auto R = [](int col, int row, int button, bool motion, bool release, bool wheel = false) {
    return std::optional<MouseReport>(MouseReport{col, row, button, motion, release, wheel});
  };
  // Positions count from 1, so a column of 0 makes the whole report invalid in both forms, and so
  // does a wrong count of numbers.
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
