// The interrupt 33h mouse driver as a state machine. The backends feed it
// motion in mickeys and the button state; the programs query it through
// Call with the register values of the DOS driver.
#include <algorithm>
#include <cstdlib>

#include "platform/input.h"

namespace k4 {

namespace {

std::int16_t Word(int value) { return static_cast<std::int16_t>(value); }

// In a text mode the driver reports positions on character cells, 8 by 8
// pixels, so it rounds down to the cell's top-left pixel.
int CellPixel(int pixel) { return pixel / 8 * 8; }

}  // namespace

void MouseDriver::Reset() {
  shown_ = -1;
  motionX_ = motionY_ = 0;
  posX_ = 320;
  posY_ = 100;
  minX_ = 0;
  maxX_ = 639;
  minY_ = 0;
  maxY_ = 199;
  mickeysX_ = 8;
  mickeysY_ = 16;
  fracX_ = fracY_ = 0;
  for (int b = 0; b < 2; ++b) {
    pressCount_[b] = releaseCount_[b] = 0;
    pressX_[b] = pressY_[b] = releaseX_[b] = releaseY_[b] = 0;
  }
}

void MouseDriver::Call(MouseRegisters& regs) {
  // With no driver the interrupt vector leads nowhere and the registers come
  // back as they went in; a reset (AX = 0) so reports 0, "not installed".
  if (!installed_) return;
  const int buttons = (left_ ? 1 : 0) | (right_ ? 2 : 0);
  switch (regs.ax) {
    case 0:
      Reset();
      regs.ax = -1;
      regs.bx = 2;
      break;
    case 1:
      if (shown_ < 0) ++shown_;
      break;
    case 2:
      --shown_;
      break;
    case 3:
      regs.bx = Word(buttons);
      regs.cx = Word(CellPixel(posX_));
      regs.dx = Word(CellPixel(posY_));
      break;
    case 5:
    case 6: {
      const int b = regs.bx;
      if (b != 0 && b != 1) break;
      const bool press = regs.ax == 5;
      regs.ax = Word(buttons);
      int& count = press ? pressCount_[b] : releaseCount_[b];
      regs.bx = Word(count);
      regs.cx = Word(CellPixel(press ? pressX_[b] : releaseX_[b]));
      regs.dx = Word(CellPixel(press ? pressY_[b] : releaseY_[b]));
      count = 0;
      break;
    }
    case 7:
      minX_ = std::min(regs.cx, regs.dx);
      maxX_ = std::max(regs.cx, regs.dx);
      posX_ = std::clamp(posX_, minX_, maxX_);
      break;
    case 8:
      minY_ = std::min(regs.cx, regs.dx);
      maxY_ = std::max(regs.cx, regs.dx);
      posY_ = std::clamp(posY_, minY_, maxY_);
      break;
    case 9:
      break;  // the graphics pointer shape: nothing to show in a text mode
    case 11:
      regs.cx = Word(motionX_);
      regs.dx = Word(motionY_);
      motionX_ = motionY_ = 0;
      break;
    case 15:
      // A ratio below 1 would stop the pointer (or divide by zero): keep 1.
      mickeysX_ = std::max<int>(regs.cx, 1);
      mickeysY_ = std::max<int>(regs.dx, 1);
      fracX_ = fracY_ = 0;
      break;
    default:
      break;
  }
}

void MouseDriver::AddMotion(int dxMickeys, int dyMickeys) {
  if (!installed_) return;
  motionX_ += dxMickeys;
  motionY_ += dyMickeys;
  // Pixels = mickeys * 8 / ratio; the remainder is kept so that slow motion
  // still moves the pointer in the end.
  fracX_ += dxMickeys * 8;
  fracY_ += dyMickeys * 8;
  const int px = fracX_ / mickeysX_, py = fracY_ / mickeysY_;
  fracX_ -= px * mickeysX_;
  fracY_ -= py * mickeysY_;
  posX_ = std::clamp(posX_ + px, minX_, maxX_);
  posY_ = std::clamp(posY_ + py, minY_, maxY_);
}

void MouseDriver::AddWheel(int steps) {
  if (installed_) wheel_ += steps;
}

int MouseDriver::TakeWheel() {
  const int steps = wheel_;
  wheel_ = 0;
  return steps;
}

void MouseDriver::SetTerminalCell(int row, int col) {
  if (!installed_) return;
  terminalRow_ = row;
  terminalCol_ = col;
}

void MouseDriver::SetButtons(bool left, bool right) {
  if (!installed_) return;
  const bool now[2] = {left, right};
  bool* was[2] = {&left_, &right_};
  for (int b = 0; b < 2; ++b) {
    if (now[b] == *was[b]) continue;
    if (now[b]) {
      ++pressCount_[b];
      pressX_[b] = posX_;
      pressY_[b] = posY_;
    } else {
      ++releaseCount_[b];
      releaseX_[b] = posX_;
      releaseY_[b] = posY_;
    }
    *was[b] = now[b];
  }
}

}  // namespace k4
