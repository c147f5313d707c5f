// The database lock on Windows: LockFileEx on a byte range of the lock file
// far past its end, so that the holder's word at its start stays readable
// while the lock is held. The lock belongs to the handle, so two opens
// conflict even within one process, and the system lets go of it when the
// process ends.
#include <windows.h>

#include <string>

#include "database_locks.h"
#include "win_text.h"

namespace k4 {

namespace {

using win::LongPath;
using win::Reason;

// The range locked: one byte at 2^62, which no lock file reaches.
constexpr DWORD kLockHigh = 0x40000000u;

bool LockRange(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockHigh;
  return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void UnlockRange(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
}

// Another holds the range (a refusal, not a failure).
bool Refused(DWORD error) { return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING; }

// The holder's word as the file holds it now.
LockHolder ReadHolder(HANDLE file) {
  char buffer[512];
  OVERLAPPED at{};
  DWORD got = 0;
  if (!ReadFile(file, buffer, sizeof buffer - 1, &got, &at) || got == 0) return LockHolder{};
  return ParseHolder(std::string_view(buffer, got));
}

HANDLE OpenLockFile(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(LongPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A lock the handle of the lock file holds.
class WinLock final : public HeldLock {
 public:
  explicit WinLock(HANDLE file) : file_(file) {}
  ~WinLock() override { WinLock::Release(); }

  std::string Release() override {
    if (file_ == INVALID_HANDLE_VALUE) return {};
    // The word goes first, so that it never names a writer that has ended.
    LARGE_INTEGER start{};
    if (SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
    UnlockRange(file_);
    const DWORD error = CloseHandle(file_) ? 0 : GetLastError();
    file_ = INVALID_HANDLE_VALUE;
    return error == 0 ? std::string() : Reason(error);
  }

 private:
  HANDLE file_;
};

}  // namespace

LockAttempt TakeLock(const std::string& path, const std::string& program) {
  LockAttempt attempt;
  const HANDLE file = OpenLockFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    attempt.error = Reason(GetLastError());
    return attempt;
  }
  if (!LockRange(file, LOCKFILE_EXCLUSIVE_LOCK)) {
    const DWORD error = GetLastError();
    if (Refused(error)) {
      attempt.holder = ReadHolder(file);
    } else {
      attempt.error = Reason(error);
    }
    CloseHandle(file);
    return attempt;
  }
  auto lock = std::make_unique<WinLock>(file);
  const std::string word = HolderWord(program, static_cast<long>(GetCurrentProcessId()));
  LARGE_INTEGER start{};
  DWORD written = 0;
  OVERLAPPED at{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
      !WriteFile(file, word.data(), static_cast<DWORD>(word.size()), &written, &at) || written != word.size()) {
    const DWORD error = GetLastError();
    lock->Release();
    attempt.error = Reason(error == 0 ? ERROR_WRITE_FAULT : error);
    return attempt;
  }
  attempt.lock = std::move(lock);
  return attempt;
}

std::optional<LockHolder> ProbeLock(const std::string& path, std::string& error) {
  error.clear();
  const HANDLE file = OpenLockFile(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failed = GetLastError();
    if (failed != ERROR_FILE_NOT_FOUND && failed != ERROR_PATH_NOT_FOUND) error = Reason(failed);
    return std::nullopt;
  }
  // A shared lock taken and let go at once tells whether a writer holds
  // the exclusive one; the moment it is held keeps no writer out for long.
  std::optional<LockHolder> holder;
  if (LockRange(file, 0)) {
    UnlockRange(file);
  } else if (const DWORD failed = GetLastError(); Refused(failed)) {
    holder = ReadHolder(file);
  } else {
    error = Reason(failed);
  }
  CloseHandle(file);
  return holder;
}

}  // namespace k4
