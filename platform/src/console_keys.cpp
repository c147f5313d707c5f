// Windows console key events to DOS key codes.
#include "platform/console_keys.h"

#include "platform/input.h"
#include "platform/termkeys.h"

namespace k4 {

namespace {

namespace wk = console_keys;

constexpr int Extended(int scan) { return static_cast<std::int16_t>(scan << 8); }

// The grey and keypad keys by virtual key: the scan code plain, with Ctrl
// and with Alt (0 where the PC gives none).
struct EditingKey {
  std::uint16_t virtualKey;
  int plain, ctrl, alt;
};
constexpr EditingKey kEditingKeys[] = {
    {wk::kVkHome, 0x47, 0x77, 0x97},  {wk::kVkUp, 0x48, 0x8D, 0x98},   {wk::kVkPrior, 0x49, 0x84, 0x99},
    {wk::kVkLeft, 0x4B, 0x73, 0x9B},  {wk::kVkClear, 0x4C, 0x8F, 0},   {wk::kVkRight, 0x4D, 0x74, 0x9D},
    {wk::kVkEnd, 0x4F, 0x75, 0x9F},   {wk::kVkDown, 0x50, 0x91, 0xA0}, {wk::kVkNext, 0x51, 0x76, 0xA1},
    {wk::kVkInsert, 0x52, 0x92, 0xA2}, {wk::kVkDelete, 0x53, 0x93, 0xA3},
};

// F1-F10 and F11-F12: the scan code of the first, plain, with Shift, Ctrl, Alt.
int FunctionKey(int n, bool shift, bool ctrl, bool alt) {
  const bool low = n <= 10;
  const int i = low ? n - 1 : n - 11;
  if (alt) return Extended((low ? 0x68 : 0x8B) + i);
  if (ctrl) return Extended((low ? 0x5E : 0x89) + i);
  if (shift) return Extended((low ? 0x54 : 0x87) + i);
  return Extended((low ? 0x3B : 0x85) + i);
}

bool IsModifier(std::uint16_t vk) {
  return vk == wk::kVkShift || vk == wk::kVkControl || vk == wk::kVkMenu || (vk >= 0xA0 && vk <= 0xA5) ||
         vk == 0x14 || vk == 0x90 || vk == 0x91 || vk == 0x5B || vk == 0x5C;  // locks, Windows keys
}

}  // namespace

std::optional<int> DosKeyFromConsole(const ConsoleKeyEvent& e) {
  const TermKeyDecoder decoder;
  const char16_t c = e.character;
  // A high surrogate waits for its other half, which alone is unmapped:
  // nothing beyond the basic plane is in the code page.
  if (c >= 0xD800 && c <= 0xDBFF) return std::nullopt;
  if (c >= 0xDC00 && c <= 0xDFFF) return e.keyDown ? std::optional<int>(keys::kUnmapped) : std::nullopt;
  if (!e.keyDown) {
    // Alt and keypad digits: the character comes as Alt goes up.
    if (e.virtualKey == wk::kVkMenu && c != 0) return decoder.FromCharacter(c);
    return std::nullopt;
  }
  const bool alt = (e.controlKeys & (wk::kLeftAlt | wk::kRightAlt)) != 0;
  const bool ctrl = (e.controlKeys & (wk::kLeftCtrl | wk::kRightCtrl)) != 0;
  const bool shift = (e.controlKeys & wk::kShift) != 0;
  // AltGr is right Alt with left Ctrl: it types the key's third sign.
  const bool altGr = (e.controlKeys & wk::kRightAlt) != 0 && (e.controlKeys & wk::kLeftCtrl) != 0;
  const std::uint16_t vk = e.virtualKey;

  if (vk >= wk::kVkF1 && vk <= wk::kVkF12) return FunctionKey(vk - wk::kVkF1 + 1, shift, ctrl, alt);
  for (const EditingKey& k : kEditingKeys) {
    if (k.virtualKey != vk) continue;
    // Alt with the keypad's own keys makes a character; only the grey
    // keys have Alt codes.
    if (alt) {
      if ((e.controlKeys & wk::kEnhanced) == 0) return std::nullopt;  // Alt and a number being typed
      return k.alt != 0 ? Extended(k.alt) : keys::kUnmapped;
    }
    return Extended(ctrl ? k.ctrl : k.plain);
  }
  if (IsModifier(vk)) return std::nullopt;
  if (alt && !altGr) {
    if (vk >= 'A' && vk <= 'Z') return AltKeyCode(static_cast<char32_t>(vk));
    if (vk >= '0' && vk <= '9') return AltKeyCode(static_cast<char32_t>(vk));
    if (vk >= wk::kVkNumpad0 && vk <= wk::kVkNumpad9) return std::nullopt;  // Alt and a number being typed
    if (vk == wk::kVkReturn) return AltKeyCode(U'\r');
    if (vk == wk::kVkTab) return AltKeyCode(U'\t');
    if (vk == wk::kVkBack) return AltKeyCode(0x08);
    if (vk == wk::kVkEscape) return AltKeyCode(0x1B);
    if (c != 0) return AltKeyCode(c);
    return keys::kUnmapped;
  }
  if (vk == wk::kVkTab && shift) return Extended(15);
  if (c != 0) return decoder.FromCharacter(c);
  // Keys that some consoles (wine's) report without their character.
  switch (vk) {
    case wk::kVkEscape: return keys::kEsc;
    case wk::kVkReturn: return keys::kEnter;
    case wk::kVkBack: return keys::kBackspace;
    case wk::kVkTab: return keys::kTab;
    default: break;
  }
  // Ctrl with a digit or sign that makes no control character.
  if (vk == '2' && ctrl) return Extended(3);  // Ctrl-@
  return keys::kUnmapped;
}

std::vector<MouseReport> MouseReportsFromConsole(const ConsoleMouseEvent& e, bool wasLeft, bool wasRight,
                                                 int windowLeft, int windowTop) {
  MouseReport report;
  report.col = e.x - windowLeft + 1;
  report.row = e.y - windowTop + 1;
  if (e.flags & wk::kMouseWheeled) {
    report.wheel = true;
    report.button = static_cast<std::int16_t>(e.buttons >> 16) > 0 ? 0 : 1;
    return {report};
  }
  std::vector<MouseReport> reports;
  const bool left = (e.buttons & wk::kLeftButton) != 0, right = (e.buttons & wk::kRightButton) != 0;
  if (left != wasLeft) {
    report.button = 0;
    report.release = !left;
    reports.push_back(report);
  }
  if (right != wasRight) {
    report.button = 2;
    report.release = !right;
    reports.push_back(report);
  }
  if (reports.empty()) {
    report.button = 3;
    report.motion = true;
    reports.push_back(report);
  }
  return reports;
}

}  // namespace k4
