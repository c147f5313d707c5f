// The positioned read under the read block, on a POSIX host.
#include <unistd.h>

#include <cerrno>

#include "read_cache.h"

namespace k4 {

ssize_t ReadFully(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t done = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
    if (done < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace k4
