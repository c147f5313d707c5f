// The Windows console as the programs found it, and giving it back on
// every way out: the normal end, Ctrl-Break, the console window closed, a
// crash. The console backend arms it; the control handler, which Windows
// runs on a thread of its own, and the crash filter restore from memory
// that needs no construction.
#pragma once

#include <windows.h>

#include <string>

#include "host.h"

namespace k4::terminal {

struct ConsoleHandles {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE screen = INVALID_HANDLE_VALUE;  // the buffer the programs draw on
};

// Saves the input mode, the code pages, the active screen buffer with its
// cursor, and puts a screen buffer of our own in front (the original when
// the console cannot make one); installs the control handler and the
// crash filter. Throws ProgramEnd(2) when standard input or output is no
// console.
ConsoleHandles ArmConsole(const std::string& programName);
// The handles in use since ArmConsole; invalid before.
ConsoleHandles CurrentConsole();
// Ctrl-C is a key while the console is armed, as with its input raw; a
// console that sends it as an event all the same (wine's, on a terminal)
// has it counted here. The count since the last call, and an event set
// whenever one comes, for waits to wake on.
int TakeCtrlC();
HANDLE CtrlCEvent();

}  // namespace k4::terminal
