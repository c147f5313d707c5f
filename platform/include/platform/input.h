// Keyboard, mouse driver and speaker stand-ins. The keyboard and speaker are
// interfaces with a terminal and an in-memory implementation; the mouse
// driver is one concrete state machine (the interrupt 33h services) that the
// backends feed with motion and buttons.
#pragma once

#include <cstdint>

namespace k4 {

// DOS key codes: the character code for an ordinary key, scan code x 256 for
// an extended key, 0 for none.
namespace keys {
constexpr int kCtrlC = 3, kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
constexpr int kF1 = 0x3B00, kF2 = 0x3C00, kF10 = 0x4400, kCtrlF10 = 0x6700;
constexpr int kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900, kLeft = 0x4B00;
constexpr int kRight = 0x4D00, kEnd = 0x4F00, kDown = 0x5000, kPgDn = 0x5100;
constexpr int kIns = 0x5200, kDel = 0x5300, kCtrlLeft = 0x7300, kCtrlRight = 0x7400;
constexpr int kKeypad5 = 0x4C00;  // the centre key of the keypad, NumLock off
// A key the PC keyboard gives no code for (a character outside code page
// 437, Alt with a key that has no Alt code, a key or combination the PC
// lacks): scan code 255, which no PC key has. Like any unlisted extended
// key it is ignored by the menus and the browser and refused with the beep
// by the line editor.
constexpr int kUnmapped = -256;  // 0xFF00 as a 16-bit key code
// The key codes the line editor types as characters: 32 to 255, the CP437
// byte of the same value; every other code is a key it acts on or refuses.
constexpr bool IsTypedCharacter(int key) { return key >= 32 && key <= 255; }
}  // namespace keys

class MouseDriver;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The key code of the next waiting keystroke, removed from the buffer, or
  // 0 at once when none waits. Also takes in any mouse input that has
  // arrived and hands it to the mouse driver.
  virtual int PollKey() = 0;
  // Blocks until new input (a key, mouse motion or a button change) may be
  // there. The in-memory keyboard ends the test run with a clear message when
  // its script is used up, instead of hanging.
  virtual void WaitForInput() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(int hertz, int milliseconds) = 0;
  // The console beep (character 7 written to the console).
  virtual void Beep() = 0;
};

// Registers of one interrupt 33h call, as 16-bit words.
struct MouseRegisters {
  std::int16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// The mouse driver's state. With no driver installed every call leaves the
// registers as they came, except reset, which gives AX = 0; so motion is 0
// and 0 and no button is down.
class MouseDriver {
 public:
  explicit MouseDriver(bool installed) : installed_(installed) {}
  bool installed() const { return installed_; }

  // Interrupt 33h functions 0, 1, 2, 3, 5, 6, 7, 8, 9, 11 and 15.
  void Call(MouseRegisters& regs);

  // Fed by the backends: pointer motion in mickeys (positive right and down)
  // and the present button state.
  void AddMotion(int dxMickeys, int dyMickeys);
  void SetButtons(bool left, bool right);
  // The wheel, which the DOS driver's services do not report (the programs
  // never see it): steps turned since the last TakeWheel, positive towards
  // the user (down the page). Only screens of our own ask for it.
  void AddWheel(int steps);
  int TakeWheel();
  // The cell where the terminal last reported the pointer (1-based; 0 and
  // 0 before any report). The driver's own position follows the mickeys
  // from the middle of the screen, as a DOS driver's does, so the two part
  // once the pointer has left the window; a screen of our own that needs
  // the cell under a click asks for this instead.
  void SetTerminalCell(int row, int col);
  int terminalRow() const { return terminalRow_; }
  int terminalCol() const { return terminalCol_; }

  // The driver's pointer-shown counter (functions 1 and 2): shown when 0.
  bool pointerShown() const { return shown_ >= 0; }
  // The pointer in virtual-screen pixels, unrounded, and the mickey ratios
  // (mickeys per 8 pixels) in force, for the backends and tests.
  int pointerX() const { return posX_; }
  int pointerY() const { return posY_; }
  int mickeysPer8X() const { return mickeysX_; }
  int mickeysPer8Y() const { return mickeysY_; }

 private:
  void Reset();
  bool installed_;
  int shown_ = -1;
  int motionX_ = 0, motionY_ = 0;
  int posX_ = 320, posY_ = 100;  // virtual-screen pixels
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  int mickeysX_ = 8, mickeysY_ = 16;  // per 8 pixels
  int fracX_ = 0, fracY_ = 0;
  bool left_ = false, right_ = false;
  int wheel_ = 0;
  int terminalRow_ = 0, terminalCol_ = 0;
  int pressCount_[2] = {0, 0}, releaseCount_[2] = {0, 0};
  int pressX_[2] = {0, 0}, pressY_[2] = {0, 0};
  int releaseX_[2] = {0, 0}, releaseY_[2] = {0, 0};
};

}  // namespace k4
