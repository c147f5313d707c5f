// The Windows console's key events as the PC's key codes, and its mouse
// events as the reports a terminal gives. Pure code, no console needed:
// the Windows console backend feeds it the fields of each KEY_EVENT_RECORD
// and MOUSE_EVENT_RECORD, and tests on any host feed it tables of them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/termkeys.h"

namespace k4 {

// The bits of a key event's dwControlKeyState, and the virtual-key codes
// the map looks at. Their values are fixed by the Windows API; the console
// backend checks them against <windows.h>.
namespace console_keys {
constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004, kLeftCtrl = 0x0008;
constexpr std::uint32_t kShift = 0x0010, kNumLock = 0x0020, kEnhanced = 0x0100;
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D;
constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B;
constexpr std::uint16_t kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
constexpr std::uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr std::uint16_t kVkInsert = 0x2D, kVkDelete = 0x2E;
constexpr std::uint16_t kVkNumpad0 = 0x60, kVkNumpad9 = 0x69;
constexpr std::uint16_t kVkF1 = 0x70, kVkF12 = 0x7B;
// dwButtonState and dwEventFlags of a mouse event.
constexpr std::uint32_t kLeftButton = 0x0001, kRightButton = 0x0002;
constexpr std::uint32_t kMouseMoved = 0x0001, kMouseWheeled = 0x0004;
}  // namespace console_keys

// The fields of one KEY_EVENT_RECORD that the map reads.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;  // wVirtualScanCode: the PC's own scan code
  char16_t character = 0;      // uChar.UnicodeChar, 0 when the key types none
  std::uint32_t controlKeys = 0;
};

// The key code of a keystroke as the PC's BIOS gives it: a typed
// character by its CP437 byte (controls as the PC gives them, Ctrl-C as 3),
// the grey and keypad keys and the function keys by their scan codes with
// Shift, Ctrl or Alt as the enhanced keyboard codes them (Alt before Ctrl,
// Ctrl before Shift), Alt with a letter, digit or sign by its key's code
// (AltKeyCode), AltGr with a key by the character it types, and the
// character that Alt and keypad digits make when Alt is let go. kUnmapped
// for a key the PC lacks or a character outside CP437. None for what is no
// keystroke: a key let go, Shift, Ctrl or Alt alone, the first half of a
// character outside the basic plane.
std::optional<int> DosKeyFromConsole(const ConsoleKeyEvent& event);

// The fields of one MOUSE_EVENT_RECORD that the backend reads: the cell in
// the screen buffer (0-based), the buttons down, the event's flags.
struct ConsoleMouseEvent {
  int x = 0, y = 0;
  std::uint32_t buttons = 0;  // the wheel's turn in the high word
  std::uint32_t flags = 0;
};

// The reports a terminal would give for a mouse event, one change each, in
// 1-based cells of the window whose top left cell of the buffer is
// (windowLeft, windowTop): a press or release of the left, then the right
// button against the buttons down before; the wheel (button 0 away from
// the user, 1 towards); else motion with no button change (button 3).
std::vector<MouseReport> MouseReportsFromConsole(const ConsoleMouseEvent& event, bool wasLeft, bool wasRight,
                                                 int windowLeft, int windowTop);

}  // namespace k4
