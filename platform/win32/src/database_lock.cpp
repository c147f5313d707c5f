// The database lock on Windows, and the holder's word in its file.
#include "database_lock.h"

#include <ctime>
#include <string>

#include "platform/fatal.h"
#include "platform/host.h"
#include "win_text.h"

namespace k4::win {

namespace {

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

std::string Now() {
  const std::tm local = LocalTime(std::time(nullptr));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// "program\nprocess\nsince\n"; what cannot be read stays empty.
LockHolder ReadHolder(HANDLE file) {
  char buffer[512];
  OVERLAPPED at{};
  DWORD got = 0;
  LockHolder holder;
  if (!ReadFile(file, buffer, sizeof buffer - 1, &got, &at) || got == 0) return holder;
  const std::string text(buffer, got);
  std::string fields[3];
  std::size_t from = 0;
  for (std::string& field : fields) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) return LockHolder{};  // word half written
    field = text.substr(from, end - from);
    from = end + 1;
  }
  holder.program = fields[0];
  holder.processId = std::strtol(fields[1].c_str(), nullptr, 10);
  holder.since = fields[2];
  return holder;
}

HANDLE OpenLockFile(const std::string& path, DWORD disposition) {
  return CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

HeldLock::~HeldLock() { Release(); }

DWORD HeldLock::Release() {
  if (file_ == INVALID_HANDLE_VALUE) return 0;
  // The word goes first, so that it never names a writer that has ended.
  LARGE_INTEGER start{};
  if (SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
  UnlockRange(file_);
  const DWORD error = CloseHandle(file_) ? 0 : GetLastError();
  file_ = INVALID_HANDLE_VALUE;
  return error;
}

void DatabaseLocks::Take(const std::string& dosDirectory, const std::string& lockName, const std::string& path,
                         const std::string& program) {
  if (held_.count(path) != 0) return;
  const HANDLE file = OpenLockFile(path, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) throw FileError("lock", lockName, path, Reason(GetLastError()));
  if (!LockRange(file, LOCKFILE_EXCLUSIVE_LOCK)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      const LockHolder holder = ReadHolder(file);
      CloseHandle(file);
      throw DatabaseBusy(dosDirectory, holder.program, holder.processId, holder.since);
    }
    CloseHandle(file);
    throw FileError("lock", lockName, path, Reason(error));
  }
  auto lock = std::make_unique<HeldLock>(file);
  const std::string word = program + "\n" + std::to_string(GetCurrentProcessId()) + "\n" + Now() + "\n";
  LARGE_INTEGER start{};
  DWORD written = 0;
  OVERLAPPED at{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
      !WriteFile(file, word.data(), static_cast<DWORD>(word.size()), &written, &at) || written != word.size()) {
    const DWORD error = GetLastError();
    lock->Release();
    throw FileError("lock", lockName, path, Reason(error == 0 ? ERROR_WRITE_FAULT : error));
  }
  held_[path] = std::move(lock);
}

void DatabaseLocks::Release(const std::string& lockName, const std::string& path) {
  auto it = held_.find(path);
  if (it == held_.end()) return;
  const DWORD error = it->second->Release();
  held_.erase(it);
  if (error != 0) throw FileError("unlock", lockName, path, Reason(error));
}

std::optional<LockHolder> DatabaseLocks::Holder(const std::string& lockName, const std::string& path) const {
  if (held_.count(path) != 0) return std::nullopt;  // ours
  const HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw FileError("read", lockName, path, Reason(error));
  }
  // A shared lock taken and let go at once tells whether a writer holds
  // the exclusive one; the moment it is held keeps no writer out for long.
  std::optional<LockHolder> holder;
  if (LockRange(file, 0)) {
    UnlockRange(file);
  } else {
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(file);
      throw FileError("read", lockName, path, Reason(error));
    }
    holder = ReadHolder(file);
  }
  CloseHandle(file);
  return holder;
}

}  // namespace k4::win
