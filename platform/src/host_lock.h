// The POSIX pieces of the host services that concern a database as a
// whole: its lock, the space left on its volume, a file's identity, and
// where a symbolic link leads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace k4::host {

// An exclusive lock on a lock file, held while the object lives (and let go
// of by the system when the process ends).
class HeldLock {
 public:
  explicit HeldLock(int fd) : fd_(fd) {}
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Forgets the holder's word and lets go: 0, or the errno of the close.
  int Release();

 private:
  int fd_;
};

// The outcome of an attempt at the lock: held, or refused (another holds
// it: holder), or failed (error: the errno of the open or the lock).
struct LockAttempt {
  std::unique_ptr<HeldLock> lock;
  std::optional<LockHolder> holder;
  int error = 0;
};
// Opens the lock file at path (made when missing) and takes an open-file
// lock on it, without waiting; once held, writes the holder's word into it.
LockAttempt TakeLock(const std::string& path, const std::string& program);
// Whether another open of the lock file at path holds its lock, and who:
// nothing taken, nothing made. error: the errno when it could not be told
// (a missing file is no lock).
std::optional<LockHolder> ProbeLock(const std::string& path, int& error);

// statvfs: the bytes free to this process on the volume of path, or -errno.
std::int64_t FreeBytes(const std::string& path);
// stat, following links: 0, or the errno.
int IdentityOf(const std::string& path, FileIdentity& out);
// The path a symbolic link leads to, in the end; the path itself when it is
// no link (nor a missing one). error: the errno of a link that leads
// nowhere.
std::string Resolved(const std::string& path, int& error);

}  // namespace k4::host
