// What the programs' entry asks of the host before the terminal is taken
// over; each host's terminal has its own.
#pragma once

#include <string>

namespace k4::terminal {

// Whether standard input and output are both the terminal (the console).
bool StandardStreamsAreTerminal();
// The program's name for its messages, from argv[0]: no directory, and on
// a host that names programs with it, no ".exe".
std::string ProgramName(const char* argv0);

}  // namespace k4::terminal
