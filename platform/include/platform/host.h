// What the companion tool asks of the host beside the files: the local
// time, whether standard error is a terminal, and output in UTF-8.
#pragma once

#include <ctime>

namespace k4 {

// The broken-down local time of a moment, in the host's time zone.
std::tm LocalTime(std::time_t when);
// Whether standard error is a terminal (a console), where progress can be
// drawn over itself.
bool StandardErrorIsTerminal();
// Makes what the program writes to a console read as UTF-8 for the rest of
// the run, the console's own setting put back at its end. Where terminals
// take the locale's encoding, nothing.
void UseUtf8Output();

}  // namespace k4
