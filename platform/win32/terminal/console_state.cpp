// The console's modes, code pages and screen buffer, given back on every exit.
#include "console_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"

namespace k4::terminal {

namespace {

// Zero at start-up, filled by ArmConsole: no start-up order matters.
struct SavedConsole {
  // 1 from the end of ArmConsole until the first RestoreNow. It is touched through Interlocked
  // calls because the control handler runs on another thread.
  volatile LONG armed;
  // A null input means ArmConsole has never got past its checks; INVALID_HANDLE_VALUE in screen
  // means drawing goes to original.
  HANDLE input, original, screen;
  DWORD inputMode, outputMode;
  UINT inputCodePage, outputCodePage;
  CONSOLE_CURSOR_INFO cursor;
  // Holds no terminating zero; nameLength bounds it, and OnControl adds the zero in its own copy.
  char name[64];
  std::size_t nameLength;
  bool handlersInstalled;
  volatile LONG ctrlC;
  HANDLE ctrlCEvent;
};
SavedConsole saved;

void WriteError(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

const char* EventName(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console closing";
    default: return "the system shutting down";
  }
}

// While armed, Ctrl-C is counted and the process runs on. Any other event, or Ctrl-C once
// disarmed, restores the console and ends the process with status 1. Restoring comes before the
// message so that the original buffer is in front again when it is written.
BOOL WINAPI OnControl(DWORD event) {
  // Exchanging 0 for 0 changes nothing; it is an atomic read of the flag.
  if (event == CTRL_C_EVENT && InterlockedCompareExchange(&saved.armed, 0, 0) != 0) {
    InterlockedIncrement(&saved.ctrlC);
    if (saved.ctrlCEvent != nullptr) SetEvent(saved.ctrlCEvent);
    return TRUE;  // taken as the key
  }
  RestoreNow();
  char name[sizeof saved.name + 1];
  std::memcpy(name, saved.name, saved.nameLength);
  name[saved.nameLength] = '\0';
  WriteError(name);
  WriteError(": ended by ");
  WriteError(EventName(event));
  WriteError("\n");
  ExitProcess(1);
}

// Only restores the console; continuing the search leaves the crash to the system's usual
// handling.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreNow();
  return EXCEPTION_CONTINUE_SEARCH;
}

void RestoreAtExit() { RestoreNow(); }

}  // namespace

ConsoleHandles ArmConsole(const std::string& programName) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0, outputMode = 0;
  if (!GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode)) {
    throw ProgramEnd(2, programName + ": standard input and output must be a terminal");
  }
  // Longer names are cut to 64 bytes, which OnControl's 65-byte copy relies on.
  saved.nameLength = std::min(programName.size(), sizeof saved.name);
  std::memcpy(saved.name, programName.data(), saved.nameLength);
  saved.input = input;
  saved.original = output;
  saved.inputMode = inputMode;
  saved.outputMode = outputMode;
  saved.inputCodePage = GetConsoleCP();
  saved.outputCodePage = GetConsoleOutputCP();
  GetConsoleCursorInfo(output, &saved.cursor);

  // A buffer of our own, the size of the window, so that what was on the
  // console comes back whole at the end and no scroll bar shows.
  HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // Window edges are inclusive: Left 0 and Right 79 make 80 columns.
  if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info)) {
    const COORD size{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                     static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    SetConsoleScreenBufferSize(screen, size);
  }
  // If the new buffer can't be made or shown, drawing falls back to the original one.
  if (screen == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(screen)) {
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    screen = INVALID_HANDLE_VALUE;
  }
  saved.screen = screen;

  // Auto-reset and initially unset, so one Ctrl-C wakes one wait. Arming again reuses the event.
  if (saved.ctrlCEvent == nullptr) saved.ctrlCEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  InterlockedExchange(&saved.ctrlC, 0);
  // Once per process, so that arming again doesn't register the handlers twice.
  if (!saved.handlersInstalled) {
    SetConsoleCtrlHandler(OnControl, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    std::atexit(RestoreAtExit);
    saved.handlersInstalled = true;
  }
  // Keys raw: Ctrl-C is key 3; mouse and window events reported; no
  // selection with the mouse, which would take its events.
  SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
  // Set last: from here RestoreNow acts, and every field it reads is filled.
  InterlockedExchange(&saved.armed, 1);
  return CurrentConsole();
}

ConsoleHandles CurrentConsole() {
  if (saved.input == nullptr) return {};
  return {saved.input, saved.screen != INVALID_HANDLE_VALUE ? saved.screen : saved.original};
}

// Reads and clears in one step, so a Ctrl-C arriving meanwhile is kept for the next call.
int TakeCtrlC() { return static_cast<int>(InterlockedExchange(&saved.ctrlC, 0)); }

HANDLE CtrlCEvent() { return saved.ctrlCEvent; }

void RestoreNow() {
  // The exchange lets one caller through per arming; later ones, such as the exit hook after a
  // control event, return at once.
  if (InterlockedExchange(&saved.armed, 0) == 0) return;
  SetConsoleMode(saved.input, saved.inputMode);
  SetConsoleMode(saved.original, saved.outputMode);
  SetConsoleCP(saved.inputCodePage);
  SetConsoleOutputCP(saved.outputCodePage);
  if (saved.screen != nullptr && saved.screen != INVALID_HANDLE_VALUE) {
    // The original goes in front before our own buffer is closed.
    SetConsoleActiveScreenBuffer(saved.original);
    CloseHandle(saved.screen);
    saved.screen = INVALID_HANDLE_VALUE;
  }
  SetConsoleCursorInfo(saved.original, &saved.cursor);
  // Drops unread keys and mouse events, which the next reader of the console would otherwise
  // receive.
  FlushConsoleInputBuffer(saved.input);
}

}  // namespace k4::terminal
