// Ctrl-C, Ctrl-Break and the console closing held back on Windows: a
// control handler, put first while a hold lasts, keeps the event waiting on
// its own thread (Windows runs control handlers on one of their own) until
// the hold ends, then passes it on to the handlers before it, as it would
// have gone.
#include <windows.h>

#include "platform/signals.h"

namespace k4 {

namespace {

// Zero at start-up: holds in force, outermost first.
volatile LONG holds;

BOOL WINAPI WaitForTheHold(DWORD) {
  while (InterlockedCompareExchange(&holds, 0, 0) > 0) Sleep(10);
  return FALSE;  // the next handler, or the system's, takes it now
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  if (InterlockedIncrement(&holds) == 1) held_ = SetConsoleCtrlHandler(WaitForTheHold, TRUE) != 0;
}

EndingSignalsHeld::~EndingSignalsHeld() {
  // An event already waiting goes on as soon as the count is down; the
  // handler stays in place for it until then.
  if (InterlockedDecrement(&holds) == 0 && held_) SetConsoleCtrlHandler(WaitForTheHold, FALSE);
}

}  // namespace k4
