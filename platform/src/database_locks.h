// The database lock as the host services hold it: what each host provides
// (a lock taken on a lock file without waiting, another's hold probed) and
// the bookkeeping above it, which is the same on every host. The holder's
// word (program, process, time) is written into the lock file once the
// lock is held, for the message a refused writer gives.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace k4 {

// An exclusive lock on a lock file, held while the object lives (and let go
// of by the system when the process ends). Each host derives its own.
class HeldLock {
 public:
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  virtual ~HeldLock() = default;
  // Forgets the holder's word and lets go: empty, or the reason the close
  // failed.
  virtual std::string Release() = 0;
};

// The outcome of an attempt at the lock: held, or refused (another holds
// it: holder), or failed (error: the reason of the open or the lock).
struct LockAttempt {
  std::unique_ptr<HeldLock> lock;
  std::optional<LockHolder> holder;
  std::string error;
};

// Each host's: opens the lock file at path (made when missing) and takes
// the lock on it, without waiting; once held, writes HolderWord into it.
LockAttempt TakeLock(const std::string& path, const std::string& program);
// Each host's: whether another open of the lock file at path holds its
// lock, and who (ParseHolder of the file): nothing taken, nothing made.
// error: the reason when it could not be told (a missing file is no lock).
std::optional<LockHolder> ProbeLock(const std::string& path, std::string& error);

// "program\nprocess\nsince\n", since being the local time now.
std::string HolderWord(const std::string& program, long processId);
// The holder's word as HolderWord wrote it; a word half written reads as
// no word at all.
LockHolder ParseHolder(std::string_view text);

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

}  // namespace k4
