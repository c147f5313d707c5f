// The video BIOS services through the software-interrupt call.
#include "textui/BIOSCALL.h"

#include <cstdlib>

namespace k4 {

namespace {
constexpr int kVideoInterrupt = 16;  // 10h
}

void ScrollWindow(Machine& m, int top, int left, int bottom, int right, int lines, int attr) {
  RegisterSet regs;
  // Function 6 scrolls up, 7 down; AL = 0 with either blanks the rectangle.
  const int function = lines > 0 ? 6 : 7;
  const int count = std::abs(lines) % 256;
  regs.ax = static_cast<std::uint16_t>(function * 256 + count);
  regs.bx = static_cast<std::uint16_t>((attr & 0xFF) * 256);
  regs.cx = static_cast<std::uint16_t>(top * 256 + left - 257);
  regs.dx = static_cast<std::uint16_t>(bottom * 256 + right - 257);
  InterruptCall(m, kVideoInterrupt, regs);
}

void GetVideoState(Machine& m, std::int16_t& mode, std::int16_t& columns, std::int16_t& page) {
  RegisterSet regs;
  regs.ax = 0x0F00;
  InterruptCall(m, kVideoInterrupt, regs);
  mode = static_cast<std::int16_t>(regs.ax & 0xFF);
  columns = static_cast<std::int16_t>(regs.ax >> 8);
  page = static_cast<std::int16_t>(regs.bx >> 8);
}

}  // namespace k4
