// The POSIX pieces of the host services that concern a database as a
// whole: its lock, the space left on its volume, a file's identity, and
// where a symbolic link leads.
#pragma once

#include <map>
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

// The locks one set of host services holds, by the lock file's host path;
// each let go of when the services end. Failures are thrown as the
// services report them, lockName being the lock file's DOS name.
class DatabaseLocks {
 public:
  // Held already: nothing. Held by another: DatabaseBusy; failed:
  // FileError "lock".
  void Take(const std::string& dosDirectory, const std::string& lockName, const std::string& path,
            const std::string& program);
  // Not held: nothing. A failed close: FileError "unlock".
  void Release(const std::string& lockName, const std::string& path);
  // Another's hold, as ProbeLock tells; none when these services hold it.
  // FileError "read" when it cannot be told.
  std::optional<LockHolder> Holder(const std::string& lockName, const std::string& path) const;

 private:
  std::map<std::string, std::unique_ptr<HeldLock>> held_;
};

// Identify and FreeSpace of the services: FileError "stat" on failure.
FileIdentity IdentityOrFail(const std::string& dosName, const std::string& path);
std::int64_t FreeSpaceOrFail(const std::string& dosName, const std::string& directory);

// A new file put in the place of target from another volume: copied beside
// target, flushed, renamed over it, target's directory flushed, then the
// new file's own name removed. 0 or the errno (readFailed: of the source).
int ReplaceByCopy(const std::string& from, const std::string& target, bool& readFailed);

// fsync of a directory (EINVAL, a file system that cannot, passes): 0 or
// the errno, closeFailed when it was the close that failed.
int SyncDirectory(const std::string& dir, bool& closeFailed);

// statvfs: the bytes free to this process on the volume of path, or -errno.
std::int64_t FreeBytes(const std::string& path);
// stat, following links: 0, or the errno.
int IdentityOf(const std::string& path, FileIdentity& out);
// The path a symbolic link leads to, in the end; the path itself when it is
// no link (nor a missing one). error: the errno of a link that leads
// nowhere.
std::string Resolved(const std::string& path, int& error);

}  // namespace k4::host
