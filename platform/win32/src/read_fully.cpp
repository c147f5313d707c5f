// The positioned read under the read block, on Win32. The block keeps the
// C library's descriptor of a Win32 handle; a failed read leaves its
// reason in GetLastError for the services to report.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "read_cache.h"

namespace k4 {

ssize_t ReadFully(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -EBADF;
  }
  std::size_t got = 0;
  while (got < size) {
    const auto at = static_cast<std::uint64_t>(offset) + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = size - got;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!ReadFile(handle, data + got, chunk, &done, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -EIO;
    }
    if (done == 0) break;
    got += done;
  }
  return static_cast<ssize_t>(got);
}

}  // namespace k4
