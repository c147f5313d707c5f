// The database lock on Windows: LockFileEx on a byte range of the lock file
// far past its end, so that the holder's word at its start stays readable
// while the lock is held. The lock belongs to the handle, so two opens
// conflict even within one process, and the system lets go of it when the
// process ends.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace k4::win {

// An exclusive lock on a lock file, held while the object lives.
class HeldLock {
 public:
  explicit HeldLock(HANDLE file) : file_(file) {}
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Forgets the holder's word and lets go: 0, or the error of the close.
  DWORD Release();

 private:
  HANDLE file_;
};

// The locks one set of host services holds, by the lock file's host path,
// each let go of when the services end; as the services' LockDatabase,
// UnlockDatabase and LockHolderOf say.
class DatabaseLocks {
 public:
  void Take(const std::string& dosDirectory, const std::string& lockName, const std::string& path,
            const std::string& program);
  void Release(const std::string& lockName, const std::string& path);
  std::optional<LockHolder> Holder(const std::string& lockName, const std::string& path) const;

 private:
  std::map<std::string, std::unique_ptr<HeldLock>> held_;
};

}  // namespace k4::win
