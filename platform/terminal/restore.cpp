// Signal-time restore of the terminal.
#include "restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace k4::terminal {

namespace {

// What a signal handler needs, in memory that needs no construction: it is
// zero at start-up and filled by ArmRestore, so no start-up order matters.
struct RestoreState {
  // Set last in ArmRestore and cleared first in RestoreNow, so the restore runs once per arming.
  volatile sig_atomic_t armed;
  volatile sig_atomic_t handlersInstalled;
  char reset[1024];
  std::size_t resetLength;
  char name[64];
  std::size_t nameLength;
  termios saved;
  // Read end, then write end. Zero means no pipe, which suits memory that starts as zero.
  int pipe[2];
  bool atexitRegistered;
};
RestoreState state;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Uses only write, which a signal handler may call, and repeats after a partial write or an
// interruption. Any other failure drops the rest.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
  }
}

void OnEndingSignal(int sig) {
  // The terminal is restored first so that the message lands on the normal screen.
  RestoreNow();
  WriteAll(2, state.name, state.nameLength);
  const char* what = ": ended by ";
  WriteAll(2, what, std::strlen(what));
  WriteAll(2, SignalName(sig), std::strlen(SignalName(sig)));
  WriteAll(2, "\n", 1);
  // _exit skips exit handlers and destructors, which must not run from a signal handler.
  _exit(1);
}

void OnCrashSignal(int sig) {
  // The handler was reset to the default on entry (SA_RESETHAND), so the
  // signal raised again ends the process as it would have.
  RestoreNow();
  // SA_NODEFER leaves the signal unblocked here, so it takes effect at once.
  raise(sig);
}

// Does no resizing itself: the byte wakes the console's poll, and the work happens there in
// ordinary code.
void OnResize(int) {
  // write may change errno under the code that was interrupted.
  const int saved = errno;
  if (state.pipe[1] > 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = write(state.pipe[1], &byte, 1);
  }
  errno = saved;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void RestoreAtExit() { RestoreNow(); }

}  // namespace

void ArmRestore(const std::string& programName, const termios& saved) {
  state.nameLength = std::min(programName.size(), sizeof state.name);
  std::memcpy(state.name, programName.data(), state.nameLength);
  state.saved = saved;
  // Until SetResetBytes is called, a restore puts back only the saved modes.
  state.resetLength = 0;
  if (state.pipe[0] <= 0 && ::pipe(state.pipe) == 0) {
    for (int fd : state.pipe) {
      // Non-blocking, so that TakeResize stops once the pipe is empty and the handler cannot hang
      // on a full one.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  for (int sig : kEndingSignals) Install(sig, OnEndingSignal, 0);
  for (int sig : kCrashSignals) Install(sig, OnCrashSignal, SA_RESETHAND | SA_NODEFER);
  Install(SIGWINCH, OnResize, SA_RESTART);
  state.handlersInstalled = 1;
  // An exit handler cannot be taken back, so it is registered once and does nothing while
  // disarmed.
  if (!state.atexitRegistered) {
    std::atexit(RestoreAtExit);
    state.atexitRegistered = true;
  }
  state.armed = 1;
}

void SetResetBytes(const std::string& bytes) {
  state.resetLength = std::min(bytes.size(), sizeof state.reset);
  std::memcpy(state.reset, bytes.data(), state.resetLength);
}

int ResizePipe() { return state.pipe[0] > 0 ? state.pipe[0] : -1; }

// Empties the pipe, so several size changes since the last call are reported as one.
bool TakeResize() {
  if (state.pipe[0] <= 0) return false;
  bool any = false;
  char buffer[64];
  while (read(state.pipe[0], buffer, sizeof buffer) > 0) any = true;
  return any;
}

void RestoreNow() {
  if (!state.armed) return;
  // Cleared before the work, so a signal arriving midway or the later exit handler does not repeat
  // it.
  state.armed = 0;
  WriteAll(1, state.reset, state.resetLength);
  // TCSADRAIN lets the reset bytes go out before the modes change.
  tcsetattr(0, TCSADRAIN, &state.saved);
}

// The handlers go before the pipe is closed, or OnResize could write to a closed descriptor.
void Disarm() {
  state.armed = 0;
  if (state.handlersInstalled) {
    for (int sig : kEndingSignals) Install(sig, SIG_DFL, 0);
    for (int sig : kCrashSignals) Install(sig, SIG_DFL, 0);
    Install(SIGWINCH, SIG_DFL, 0);
    state.handlersInstalled = 0;
  }
  for (int& fd : state.pipe) {
    if (fd > 0) close(fd);
    // Zero makes ResizePipe return -1 and lets a later ArmRestore open a new pipe.
    fd = 0;
  }
}

}  // namespace k4::terminal
