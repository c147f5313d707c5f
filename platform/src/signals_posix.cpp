// Ending signals held with the process's signal mask: blocked signals stay
// pending and are delivered, to whatever handler is installed, when the
// mask is put back.
#include <signal.h>

#include <cstring>
#include <initializer_list>

#include "platform/signals.h"

namespace k4 {

static_assert(sizeof(sigset_t) <= sizeof(unsigned long[16]));

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, sig);
  if (sigprocmask(SIG_BLOCK, &ending, &before) == 0) {
    std::memcpy(saved_, &before, sizeof before);
    held_ = true;
  }
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (!held_) return;
  sigset_t before;
  std::memcpy(&before, saved_, sizeof before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace k4
