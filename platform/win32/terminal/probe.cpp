// The Windows console looked into before it is taken over.
#include <windows.h>

#include <cstring>

#include "host.h"
#include "platform/terminal.h"

namespace k4 {

namespace terminal {

// The mode itself is unused: GetConsoleMode fails on a file or pipe, so redirecting either stream
// gives false.
bool StandardStreamsAreTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::string ProgramName(const char* argv0) {
  const char* base = argv0;
  for (const char* p = argv0; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  }
  std::string name = base;
  const std::size_t n = name.size();
  if (n > 4 && _stricmp(name.c_str() + n - 4, ".exe") == 0) name.resize(n - 4);
  return name;
}

}  // namespace terminal

bool TerminalConsole::TerminalHasMouse() {
  DWORD buttons = 0;
  return GetNumberOfConsoleMouseButtons(&buttons) && buttons > 0;
}

ScreenSize TerminalConsole::TerminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return {};
  // Rows first, then columns, of the visible window; Top 0 and Bottom 24 make 25.
  return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

}  // namespace k4
