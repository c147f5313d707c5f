// The software-interrupt service: the video BIOS functions the programs use
// on the adapter, and the mouse driver.
#include "platform/machine.h"

#include <algorithm>

namespace k4 {

namespace {

int High(std::uint16_t word) { return word >> 8; }
int Low(std::uint16_t word) { return word & 0xFF; }

void VideoBios(VideoAdapter& video, RegisterSet& regs) {
  switch (High(regs.ax)) {
    case 0x06:
    case 0x07: {
      // CH, CL = top row and left column, DH, DL = bottom and right, 0-based;
      // AL = lines (0 blanks the rectangle), BH = attribute of freed rows.
      const int lines = Low(regs.ax);
      video.ScrollRect(High(regs.cx) + 1, Low(regs.cx) + 1, High(regs.dx) + 1, Low(regs.dx) + 1,
                       High(regs.ax) == 0x06 ? lines : -lines,
                       static_cast<std::uint8_t>(High(regs.bx)));
      break;
    }
    case 0x0F: {
      // AH holds the adapter's width; one byte cannot tell more than 255.
      const int columns = std::min(video.columns(), 255);
      regs.ax = static_cast<std::uint16_t>(columns << 8 | video.mode());
      regs.bx = static_cast<std::uint16_t>(video.visiblePage() << 8 | Low(regs.bx));
      break;
    }
    default:
      break;
  }
}

}  // namespace

void InterruptCall(Machine& machine, int interrupt, RegisterSet& regs) {
  switch (interrupt) {
    case 0x10:
      VideoBios(machine.video, regs);
      break;
    case 0x33: {
      MouseRegisters m;
      m.ax = static_cast<std::int16_t>(regs.ax);
      m.bx = static_cast<std::int16_t>(regs.bx);
      m.cx = static_cast<std::int16_t>(regs.cx);
      m.dx = static_cast<std::int16_t>(regs.dx);
      machine.mouse.Call(m);
      regs.ax = static_cast<std::uint16_t>(m.ax);
      regs.bx = static_cast<std::uint16_t>(m.bx);
      regs.cx = static_cast<std::uint16_t>(m.cx);
      regs.dx = static_cast<std::uint16_t>(m.dx);
      break;
    }
    default:
      break;
  }
}

}  // namespace k4
