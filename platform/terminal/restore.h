// Giving the terminal back when the run ends by a signal. The terminal
// console arms this with the bytes that undo what it switched on and the
// terminal modes it found; the signal handlers then restore the terminal
// with async-signal-safe calls only.
#pragma once

#include <termios.h>

#include <string>

#include "host.h"

namespace k4::terminal {

// Installs the handlers: SIGTERM, SIGHUP, SIGINT and SIGQUIT restore, print
// "<program>: ended by <signal>" on standard error and exit with status 1;
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore and are raised again;
// SIGWINCH writes a byte to the resize pipe. Must run before ncurses starts,
// so that ncurses keeps its hands off these signals.
void ArmRestore(const std::string& programName, const termios& saved);
// Sets the bytes RestoreNow writes before it sets the saved terminal modes
// (known only once terminfo is loaded).
void SetResetBytes(const std::string& bytes);
// The read end of the resize pipe (non-blocking), or -1.
int ResizePipe();
// Empties the resize pipe; true when a resize was signalled.
bool TakeResize();
// Puts the signals back to their defaults and closes the pipe.
void Disarm();

}  // namespace k4::terminal
