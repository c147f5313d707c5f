// The Windows console's key events as PC key codes, from tables of the
// event fields a Windows console delivers (virtual key, scan code,
// character, control-key state) and the codes the PC's BIOS gives.
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"

namespace k4 {
namespace {

namespace wk = console_keys;

// Feeds hand-built key and mouse events to DosKeyFromConsole and MouseReportsFromConsole and
// compares the results with expected codes and reports. Key tables run through Check, mostly on
// events made by Down, while sweeps cover function keys, released keys and UTF-16 units. A
// character's code is its code page byte; other keys mostly give a number times 256, held as a
// signed 16-bit value, so numbers from 128 up come out negative. The tests share no state, and
// each row stands alone.
constexpr std::uint32_t kLAlt = wk::kLeftAlt, kLCtrl = wk::kLeftCtrl, kShift = wk::kShift;
constexpr std::uint32_t kGrey = wk::kEnhanced;

// A code of -1 asks for an empty optional. That differs from keys::kUnmapped, where a keystroke
// must be returned although it has no code of its own.
struct Case {
  const char* what;
  ConsoleKeyEvent event;
  int code;  // -1: no keystroke
};

// Builds key-down events only; a key let go needs a ConsoleKeyEvent written out with false as its
// first field.
ConsoleKeyEvent Down(std::uint16_t vk, std::uint16_t scan, char16_t ch, std::uint32_t state = 0) {
  return {true, vk, scan, ch, state};
}

// The ASSERT guards the dereference below it and leaves only this function, so the caller's loop
// still checks the remaining rows.
void Check(const Case& c) {
  const std::optional<int> got = DosKeyFromConsole(c.event);
  if (c.code == -1) {
    EXPECT_FALSE(got.has_value()) << c.what << " gave " << got.value_or(0);
  } else {
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(*got, c.code) << c.what;
  }
}

TEST(ConsoleKeys, EveryKeyTheProgramsActOn) {
  // Keys that type nothing are told by scan code and state: Up with scan 0x48 gives 72 * 256 =
  // 18432, grey or on the keypad. With NumLock on the same scan code carries the character 8 and
  // must give 56 instead. With Alt, grey Up is 0x9800, above 32767, so it is expected as 38912 -
  // 65536 = -26624.
  const Case cases[] = {
      {"Backspace", Down(0x08, 0x0E, 8), 8},
      {"Tab", Down(0x09, 0x0F, 9), 9},
      {"Enter", Down(0x0D, 0x1C, 13), 13},
      {"keypad Enter", Down(0x0D, 0x1C, 13, kGrey), 13},
      {"Esc", Down(0x1B, 0x01, 27), 27},
      // wine's console gives these keys without their character.
      {"Esc, no character", Down(0x1B, 0x01, 0), 27},
      {"Enter, no character", Down(0x0D, 0x1C, 0), 13},
      {"Backspace, no character", Down(0x08, 0x0E, 0), 8},
      {"Tab, no character", Down(0x09, 0x0F, 0), 9},
      {"F1", Down(0x70, 0x3B, 0), 59 * 256},
      {"F2", Down(0x71, 0x3C, 0), 60 * 256},
      {"F10", Down(0x79, 0x44, 0), 68 * 256},
      {"Ctrl-F10", Down(0x79, 0x44, 0, kLCtrl), 103 * 256},
      {"grey Home", Down(0x24, 0x47, 0, kGrey), 71 * 256},
      {"grey Up", Down(0x26, 0x48, 0, kGrey), 72 * 256},
      {"grey PgUp", Down(0x21, 0x49, 0, kGrey), 73 * 256},
      {"grey Left", Down(0x25, 0x4B, 0, kGrey), 75 * 256},
      {"grey Right", Down(0x27, 0x4D, 0, kGrey), 77 * 256},
      {"grey End", Down(0x23, 0x4F, 0, kGrey), 79 * 256},
      {"grey Down", Down(0x28, 0x50, 0, kGrey), 80 * 256},
      {"grey PgDn", Down(0x22, 0x51, 0, kGrey), 81 * 256},
      {"grey Ins", Down(0x2D, 0x52, 0, kGrey), 82 * 256},
      {"grey Del", Down(0x2E, 0x53, 0, kGrey), 83 * 256},
      {"Ctrl+Left", Down(0x25, 0x4B, 0, kGrey | kLCtrl), 115 * 256},
      {"Ctrl+Right", Down(0x27, 0x4D, 0, kGrey | wk::kRightCtrl), 116 * 256},
      // The keypad with NumLock off is the grey keys' twin; with it on, digits.
      {"keypad 7, NumLock off", Down(0x24, 0x47, 0), 71 * 256},
      {"keypad 8, NumLock off", Down(0x26, 0x48, 0), 72 * 256},
      {"keypad 5, NumLock off", Down(0x0C, 0x4C, 0), 76 * 256},
      {"keypad 0, NumLock off", Down(0x2D, 0x52, 0), 82 * 256},
      {"keypad 8, NumLock on", Down(0x68, 0x48, u'8', wk::kNumLock), '8'},
      {"keypad 4 with Shift, NumLock on", Down(0x25, 0x4B, 0, wk::kNumLock | kShift), 75 * 256},
      {"Ctrl with keypad 4", Down(0x25, 0x4B, 0, kLCtrl), 115 * 256},
      {"Shift+Up", Down(0x26, 0x48, 0, kGrey | kShift), 72 * 256},
      {"Ctrl+Home", Down(0x24, 0x47, 0, kGrey | kLCtrl), 0x7700},
      {"Ctrl+PgDn", Down(0x22, 0x51, 0, kGrey | kLCtrl), 0x7600},
      {"Alt+grey Up", Down(0x26, 0x48, 0, kGrey | kLAlt), 0x9800 - 0x10000},
      {"Alt+grey Del", Down(0x2E, 0x53, 0, kGrey | kLAlt), 0xA300 - 0x10000},
      {"Shift+Tab", Down(0x09, 0x0F, 9, kShift), 15 * 256},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ConsoleKeys, CharactersByTheirCodePageByte) {
  // The expected value is the code page byte, not the Unicode number: e acute is U+00E9 (233) but
  // gives 130. AltGr arrives as right Alt with left Ctrl, and there the typed character must win
  // over the Alt and Ctrl codes. Ctrl-@ carries no character, so its 3 * 256 comes from scan code
  // 3. A surrogate pair makes one keystroke, given by its second half.
  const Case cases[] = {
      {"a", Down('A', 0x1E, u'a'), 'a'},
      {"A", Down('A', 0x1E, u'A', kShift), 'A'},
      {"blank", Down(0x20, 0x39, u' '), ' '},
      {"tilde", Down(0xC0, 0x29, u'~', kShift), '~'},
      {"e acute", Down(0xDE, 0x28, u'\u00E9'), 130},
      {"u umlaut", Down(0xBA, 0x1A, u'\u00FC'), 129},
      {"n tilde", Down(0xC0, 0x27, u'\u00F1'), 164},
      {"pound sign", Down('3', 0x04, u'\u00A3', kShift), 156},
      {"euro sign, not in the code page", Down('E', 0x12, u'\u20AC', wk::kRightAlt | kLCtrl), keys::kUnmapped},
      {"AltGr+Q types @ on a German keyboard", Down('Q', 0x10, u'@', wk::kRightAlt | kLCtrl), '@'},
      {"Ctrl-C", Down('C', 0x2E, 3, kLCtrl), 3},
      {"Ctrl-A", Down('A', 0x1E, 1, kLCtrl), 1},
      {"Ctrl-Z", Down('Z', 0x2C, 26, kLCtrl), 26},
      {"Ctrl-@", Down('2', 0x03, 0, kLCtrl | kShift), 3 * 256},
      {"Ctrl+Enter", Down(0x0D, 0x1C, 10, kLCtrl), 13},
      {"a key that types nothing (Pause)", Down(0x13, 0x45, 0), keys::kUnmapped},
      // A character beyond the basic plane comes as two halves; the whole
      // is outside the code page.
      {"first half of a surrogate pair", Down(0, 0, u'\xD83D'), -1},
      {"second half of a surrogate pair", Down(0, 0, u'\xDE00'), keys::kUnmapped},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ConsoleKeys, AltWithAKeyAndAltNumbers) {
  // With Alt the character is ignored and letters give scan code times 256, so A with scan 0x1E is
  // 0x1E00. The digit row is 118 above its scan codes: 1 has scan 2 and gives 120, 0 has scan 11
  // and gives 129. As 129 * 256 = 33024 does not fit a signed 16-bit value, that row expects
  // -32512.
  const Case cases[] = {
      {"Alt+A", Down('A', 0x1E, u'a', kLAlt), 0x1E00},
      {"Alt+Z, no character given", Down('Z', 0x2C, 0, kLAlt), 0x2C00},
      {"Alt+Shift+M", Down('M', 0x32, u'M', kLAlt | kShift), 0x3200},
      {"Ctrl+Alt+X", Down('X', 0x2D, 0, kLAlt | kLCtrl), 0x2D00},
      {"Alt+1", Down('1', 0x02, u'1', kLAlt), 120 * 256},
      {"Alt+0", Down('0', 0x0B, u'0', kLAlt), 129 * 256 - 0x10000},
      {"Alt+minus", Down(0xBD, 0x0C, u'-', kLAlt), 130 * 256 - 0x10000},
      {"Alt+Enter", Down(0x0D, 0x1C, 13, kLAlt), 0x1C00},
      {"Alt+Backspace", Down(0x08, 0x0E, 8, kLAlt), 0x0E00},
      {"Alt+Esc", Down(0x1B, 0x01, 27, kLAlt), 0x0100},
      {"Alt+Tab", Down(0x09, 0x0F, 9, kLAlt), 0xA500 - 0x10000},
      {"Alt+F4", Down(0x73, 0x3E, 0, kLAlt), 0x6B00},
      // Alt and keypad digits: nothing until Alt goes up with the character.
      {"Alt with keypad 1, NumLock on", Down(0x61, 0x4F, 0, kLAlt | wk::kNumLock), -1},
      {"Alt with keypad 3, NumLock off", Down(0x22, 0x51, 0, kLAlt), -1},
      {"Alt let go with 130", ConsoleKeyEvent{false, 0x12, 0x38, u'\u00E9', 0}, 130},
      {"Alt let go with nothing", ConsoleKeyEvent{false, 0x12, 0x38, 0, 0}, -1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ConsoleKeys, FunctionKeysWithEveryModifier) {
  // The enhanced keyboard's codes: F1-F10 from 59, Shift from 84, Ctrl
  // from 94, Alt from 104; F11 and F12 at 133, 135, 137 and 139.
  const int first[4][2] = {{59, 133}, {84, 135}, {94, 137}, {104, 139}};
  // In the same order as the rows of first, since m indexes both.
  const std::uint32_t modifiers[4] = {0, kShift, kLCtrl, kLAlt};
  // F11 and F12 do not follow on from F10's 0x44, so the scan codes are listed rather than
  // computed.
  const std::uint16_t scan[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
  for (int m = 0; m < 4; ++m) {
    for (int n = 1; n <= 12; ++n) {
      // Shift-F3 is 84 + 3 - 1 = 86, and Ctrl-F12 is 137 + 12 - 11 = 138.
      const int expected = n <= 10 ? first[m][0] + n - 1 : first[m][1] + n - 11;
      const auto got = DosKeyFromConsole(Down(static_cast<std::uint16_t>(0x6F + n), scan[n - 1], 0, modifiers[m]));
      ASSERT_TRUE(got.has_value());
      // The cast wraps the F11 and F12 codes as the function returns them: 138 * 256 = 35328
      // becomes -30208. Codes for F1 to F10 reach only 113 * 256 and stay positive.
      EXPECT_EQ(*got, static_cast<std::int16_t>(expected << 8)) << "F" << n << " modifier " << m;
    }
  }
  // Alt before Ctrl before Shift.
  EXPECT_EQ(DosKeyFromConsole(Down(0x70, 0x3B, 0, kLAlt | kLCtrl | kShift)), 104 * 256);
  EXPECT_EQ(DosKeyFromConsole(Down(0x70, 0x3B, 0, kLCtrl | kShift)), 94 * 256);
}

TEST(ConsoleKeys, NoKeystrokeFromKeysLetGoOrModifiersAlone) {
  // Shift, Ctrl and Alt in their general and left or right forms, the three lock keys and the left
  // Windows key. All carry the same scan code, so the virtual key has to decide.
  for (std::uint16_t vk : {0x10, 0x11, 0x12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x14, 0x90, 0x91, 0x5B}) {
    EXPECT_FALSE(DosKeyFromConsole(Down(vk, 0x2A, 0, kShift | kLCtrl)).has_value()) << vk;
  }
  // Every key let go, whatever it carries, except Alt ending a number.
  for (int vk = 1; vk < 256; ++vk) {
    // Alt going up with a character ends a keypad number and does give a code, so this event would
    // fail the check.
    if (vk == wk::kVkMenu) continue;
    const ConsoleKeyEvent up{false, static_cast<std::uint16_t>(vk), 0x1E, u'a', 0};
    EXPECT_FALSE(DosKeyFromConsole(up).has_value()) << vk;
  }
}

TEST(ConsoleKeys, EveryCharacterOfTheBasicPlaneGivesOneCode) {
  // A sweep over every UTF-16 unit a key can carry: a code of 1 to 255,
  // the PC's Ctrl-@ or kUnmapped, and none only for a pair's first half.
  for (int u = 1; u <= 0xFFFF; ++u) {
    // Key, scan code and state stay fixed, so only the character can change the result. The sweep
    // starts at 1 because 0 means that no character came.
    const auto got = DosKeyFromConsole(Down(0x41, 0x1E, static_cast<char16_t>(u)));
    // First halves only. Second halves, 0xDC00 to 0xDFFF, go on to the checks below and must give
    // a value.
    if (u >= 0xD800 && u <= 0xDBFF) {
      EXPECT_FALSE(got.has_value()) << u;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << u;
    EXPECT_TRUE((*got >= 1 && *got <= 255) || *got == keys::kUnmapped) << u << " gave " << *got;
    // Printable ASCII must map to itself; 127 is held only to the range above.
    if (u >= 32 && u < 127) {
      EXPECT_EQ(*got, u);
    }
  }
}

// Console positions count from 0 in the buffer, reports from 1 in the window. With the window's
// corner at column 2 and row 120, position 5, 130 becomes column 5 - 2 + 1 = 4 and row 130 - 120 +
// 1 = 11.
TEST(ConsoleMouse, EachChangeIsOneReportInTheWindowsCells) {
  const auto report = [](int col, int row, int button, bool motion, bool release, bool wheel) {
    MouseReport r;
    r.col = col;
    r.row = row;
    r.button = button;
    r.motion = motion;
    r.release = release;
    r.wheel = wheel;
    return r;
  };
  // An event tells which buttons are down, not which one changed, so each case also gives the
  // state before it. No buttons down with wasLeft true is therefore a release of the left one.
  struct MouseCase {
    const char* what;
    ConsoleMouseEvent event;
    bool wasLeft, wasRight;
    int left, top;
    std::vector<MouseReport> reports;
  };
  // Button 0 is left and 2 is right; motion is reported as 3 even while left is held. For the
  // wheel, 0 is away from the user and 1 towards, taken from the sign of the upper 16 bits: 0x0078
  // is 120, 0xFF88 is -120.
  const MouseCase cases[] = {
      {"left pressed", {9, 4, wk::kLeftButton, 0}, false, false, 0, 0, {report(10, 5, 0, false, false, false)}},
      {"left let go", {9, 4, 0, 0}, true, false, 0, 0, {report(10, 5, 0, false, true, false)}},
      {"right pressed", {0, 0, wk::kRightButton, 0}, false, false, 0, 0, {report(1, 1, 2, false, false, false)}},
      {"both pressed in one event",
       {3, 3, wk::kLeftButton | wk::kRightButton, 0},
       false,
       false,
       0,
       0,
       {report(4, 4, 0, false, false, false), report(4, 4, 2, false, false, false)}},
      {"left let go as right goes down",
       {3, 3, wk::kRightButton, 0},
       true,
       false,
       0,
       0,
       {report(4, 4, 0, false, true, false), report(4, 4, 2, false, false, false)}},
      {"moved with left held", {20, 7, wk::kLeftButton, wk::kMouseMoved}, true, false, 0, 0,
       {report(21, 8, 3, true, false, false)}},
      {"moved, no button", {79, 24, 0, wk::kMouseMoved}, false, false, 0, 0, {report(80, 25, 3, true, false, false)}},
      {"a window scrolled down the buffer", {5, 130, 0, wk::kMouseMoved}, false, false, 2, 120,
       {report(4, 11, 3, true, false, false)}},
      {"wheel away from the user", {1, 1, 0x00780000u, wk::kMouseWheeled}, false, false, 0, 0,
       {report(2, 2, 0, false, false, true)}},
      {"wheel towards the user", {1, 1, 0xFF880000u, wk::kMouseWheeled}, false, false, 0, 0,
       {report(2, 2, 1, false, false, true)}},
  };
  for (const MouseCase& c : cases) {
    // Whole lists are compared, so a missing or extra report fails, and so does the right button
    // reported before the left.
    EXPECT_EQ(MouseReportsFromConsole(c.event, c.wasLeft, c.wasRight, c.left, c.top), c.reports) << c.what;
  }
}

}  // namespace
}  // namespace k4
