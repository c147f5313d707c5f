// Everything of the PC the programs run on, passed as one object: the DOS
// file services, the text adapter, the keyboard, the mouse driver, the
// speaker and the software-interrupt service that reaches the video BIOS and
// the mouse driver with a register record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/video.h"

namespace k4 {

// The register record of InterruptCall: ax, bx, cx, dx, bp, si, di, flags.
struct RegisterSet {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};

struct Machine {
  FileServices& files;
  VideoAdapter& video;
  Keyboard& keyboard;
  MouseDriver& mouse;
  Speaker& speaker;
  // The command tail: everything after the program name (the apps join the
  // arguments with blanks).
  std::string commandTail;
};

// Interrupt 10h (functions 06h, 07h scroll; 0Fh video state) on the adapter
// and 33h on the mouse driver; other interrupts and functions leave the
// registers unchanged.
void InterruptCall(Machine& machine, int interrupt, RegisterSet& regs);

}  // namespace k4
