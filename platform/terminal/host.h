// What the programs' entry and the console ask of the host's terminal;
// each host's terminal has its own.
#pragma once

#include <string>

namespace k4::terminal {

// Whether standard input and output are both the terminal (the console).
bool StandardStreamsAreTerminal();
// The program's name for its messages, from argv[0]: no directory, and on
// a host that names programs with it, no ".exe".
std::string ProgramName(const char* argv0);
// Gives the terminal back as it was found (its modes, and what the console
// switched on), now and once: later calls do nothing. Safe where the run
// ends by a signal, a console event or a crash.
void RestoreNow();

}  // namespace k4::terminal
