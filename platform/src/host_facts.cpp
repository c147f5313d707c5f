// The local time and the standard streams on a POSIX host.
#include <unistd.h>

#include "platform/host.h"

namespace k4 {

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseUtf8Output() {}

}  // namespace k4
