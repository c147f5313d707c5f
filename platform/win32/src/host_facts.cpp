// The local time and the standard streams on Windows.
#include <windows.h>

#include <cstdlib>

#include "platform/host.h"

namespace k4 {

namespace {

// Zero until UseUtf8Output; the exit handler reads it.
UINT savedOutputCodePage;

void PutBackCodePage() {
  if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
}

}  // namespace

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void UseUtf8Output() {
  if (savedOutputCodePage != 0) return;
  const UINT current = GetConsoleOutputCP();
  if (current == 0 || current == CP_UTF8) return;  // no console, or UTF-8 already
  savedOutputCodePage = current;
  std::atexit(PutBackCodePage);
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace k4
