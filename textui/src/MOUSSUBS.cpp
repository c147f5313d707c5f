// The mouse driver services: each sets the registers of one interrupt 33h
// function and hands back what the driver returns.
#include "textui/MOUSSUBS.h"

#include <algorithm>

namespace k4 {

namespace {
constexpr int kMouseInterrupt = 0x33;
std::int16_t Word(int value) { return static_cast<std::int16_t>(value); }
}  // namespace

void MouseCall(Machine& m, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx, std::int16_t& dx) {
  RegisterSet regs;
  regs.ax = static_cast<std::uint16_t>(ax);
  regs.bx = static_cast<std::uint16_t>(bx);
  regs.cx = static_cast<std::uint16_t>(cx);
  regs.dx = static_cast<std::uint16_t>(dx);
  InterruptCall(m, kMouseInterrupt, regs);
  ax = static_cast<std::int16_t>(regs.ax);
  bx = static_cast<std::int16_t>(regs.bx);
  cx = static_cast<std::int16_t>(regs.cx);
  dx = static_cast<std::int16_t>(regs.dx);
}

void MouseReset(Machine& m, std::int16_t& present) {
  std::int16_t ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(m, ax, bx, cx, dx);
  present = ax;
}

void MouseShow(Machine& m) {
  std::int16_t ax = 1, bx = 0, cx = 0, dx = 0;
  MouseCall(m, ax, bx, cx, dx);
}

void MouseHide(Machine& m) {
  std::int16_t ax = 2, bx = 0, cx = 0, dx = 0;
  MouseCall(m, ax, bx, cx, dx);
}

void MouseButtons(Machine& m, std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y) {
  // Registers start at 0, so with no driver (registers unchanged) there is
  // no button down.
  std::int16_t ax = 3, bx = 0, cx = 0, dx = 0;
  MouseCall(m, ax, bx, cx, dx);
  x = cx;
  y = dx;
  left = (bx & 1) ? -1 : 0;
  right = (bx & 2) ? -1 : 0;
}

namespace {

void ButtonQuery(Machine& m, int function, int button, std::int16_t& count, std::int16_t& x,
                 std::int16_t& y) {
  std::int16_t ax = Word(function), bx = Word(button), cx = 0, dx = 0;
  MouseCall(m, ax, bx, cx, dx);
  count = bx;
  x = cx;
  y = dx;
}

}  // namespace

void MouseLeftPress(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y) {
  ButtonQuery(m, 5, 0, count, x, y);
}

void MouseRightPress(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y) {
  ButtonQuery(m, 5, 1, count, x, y);
}

void MouseLeftRelease(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y) {
  ButtonQuery(m, 6, 0, count, x, y);
}

void MouseRightRelease(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y) {
  ButtonQuery(m, 6, 1, count, x, y);
}

void MouseLimits(Machine& m, std::int16_t xmin, std::int16_t ymin, std::int16_t xmax, std::int16_t ymax) {
  std::int16_t ax = 7, bx = 0;
  MouseCall(m, ax, bx, xmin, xmax);
  ax = 8;
  bx = 0;
  MouseCall(m, ax, bx, ymin, ymax);
}

void MouseCursorShape(Machine& m, const std::string& shape) {
  // BX, CX = the hot spot; ES:DX points at the two masks that follow in the
  // shape. The driver stand-in has no data segment to read, so DX carries
  // the offset of the masks within the shape.
  std::int16_t ax = 9;
  std::int16_t bx = Word(shape.size() > 0 ? static_cast<unsigned char>(shape[0]) : 0);
  std::int16_t cx = Word(shape.size() > 1 ? static_cast<unsigned char>(shape[1]) : 0);
  std::int16_t dx = 2;
  MouseCall(m, ax, bx, cx, dx);
}

void MouseMotion(Machine& m, std::int16_t& horizontal, std::int16_t& vertical) {
  // Registers start at 0, so with no driver there is no motion.
  std::int16_t ax = 11, bx = 0, cx = 0, dx = 0;
  MouseCall(m, ax, bx, cx, dx);
  horizontal = cx;
  vertical = dx;
}

void MouseSpeed(Machine& m, std::int16_t& h, std::int16_t& v) {
  h = std::min<std::int16_t>(h, 100);
  v = std::min<std::int16_t>(v, 100);
  std::int16_t ax = 15, bx = 0;
  std::int16_t cx = Word(h * 5 / 2);
  std::int16_t dx = Word(v * 8);
  MouseCall(m, ax, bx, cx, dx);
}

}  // namespace k4
