// Looks into the terminfo entry of $TERM, and the size the terminal has,
// before the terminal is taken over.
// Kept apart because <term.h> defines a macro for every capability name.
// Ours first, then <term.h>: its macros ("lines", "columns") must not
// reach our headers.
#include "platform/terminal.h"
#include "host.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstring>

namespace k4 {

namespace terminal {

bool StandardStreamsAreTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::string ProgramName(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

}  // namespace terminal

bool TerminalConsole::TerminalHasMouse() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  char* kmous = tigetstr("kmous");
  const bool has = kmous != nullptr && kmous != reinterpret_cast<char*>(-1) && *kmous != '\0';
  del_curterm(cur_term);
  return has;
}

ScreenSize TerminalConsole::TerminalSize() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return {};
  // setupterm puts the size it found into the entry's own numbers.
  const int down = tigetnum("lines"), across = tigetnum("cols");
  del_curterm(cur_term);
  if (down <= 0 || across <= 0) return {};
  return {down, across};
}

}  // namespace k4
