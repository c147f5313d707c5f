// The database lock on the host: an open-file description lock (F_OFD_SETLK)
// on the lock file, so that two opens conflict even within one process and
// the lock goes with the last descriptor, at the latest when the process
// dies. The holder's word (program, process, time) is written into the file
// once the lock is held, for the message a refused writer gives.
#include "host_database.h"

#include "host_descriptor.h"
#include "platform/fatal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace k4::host {

namespace {

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// "program\nprocess\nsince\n", as TakeLock writes it; what cannot be read
// stays empty.
LockHolder ReadHolder(int fd) {
  char buffer[512];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  LockHolder holder;
  if (got <= 0) return holder;
  const std::string text(buffer, static_cast<std::size_t>(got));
  std::string fields[3];
  std::size_t at = 0;
  for (std::string& field : fields) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return LockHolder{};  // word half written
    field = text.substr(at, end - at);
    at = end + 1;
  }
  holder.program = fields[0];
  holder.processId = std::strtol(fields[1].c_str(), nullptr, 10);
  holder.since = fields[2];
  return holder;
}

}  // namespace

HeldLock::~HeldLock() { Release(); }

int HeldLock::Release() {
  if (fd_ < 0) return 0;
  // The word goes first, so that it never names a writer that has ended.
  [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

LockAttempt TakeLock(const std::string& path, const std::string& program) {
  LockAttempt attempt;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    attempt.error = errno;
    return attempt;
  }
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int error = errno;
    if (error == EAGAIN || error == EACCES) {
      attempt.holder = ReadHolder(fd);
    } else {
      attempt.error = error;
    }
    ::close(fd);
    return attempt;
  }
  const std::string word = program + "\n" + std::to_string(static_cast<long>(::getpid())) + "\n" + Now() + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, word.data(), word.size(), 0) != static_cast<ssize_t>(word.size())) {
    attempt.error = errno == 0 ? EIO : errno;
    ::close(fd);
    return attempt;
  }
  attempt.lock = std::make_unique<HeldLock>(fd);
  return attempt;
}

std::optional<LockHolder> ProbeLock(const std::string& path, int& error) {
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = errno;
    return std::nullopt;
  }
  struct flock lock = WholeFile(F_WRLCK);
  std::optional<LockHolder> holder;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    error = errno;
  } else if (lock.l_type != F_UNLCK) {
    holder = ReadHolder(fd);
  }
  ::close(fd);
  return holder;
}

int CopyFlushed(const std::string& from, const std::string& target, bool& readFailed) {
  readFailed = false;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    readFailed = true;
    return errno;
  }
  CacheBudget none{0};
  Descriptor source(in, false, none);
  struct stat st;
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0666;
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) return errno;
  Descriptor copy(out, true, none);
  std::vector<std::uint8_t> buffer(1 << 16);
  off_t offset = 0;
  int error = 0;
  for (;;) {
    const ssize_t got = ReadFully(in, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      readFailed = true;
      error = static_cast<int>(-got);
      break;
    }
    if (got == 0) break;
    if ((error = WriteFully(out, buffer.data(), static_cast<std::size_t>(got), offset)) != 0) break;
    offset += got;
  }
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (error == 0) error = copy.Close();
  if (error != 0) ::unlink(target.c_str());
  return error;
}

std::int64_t FreeBytes(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return -errno;
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

int IdentityOf(const std::string& path, FileIdentity& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  out = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size};
  return 0;
}

std::string Resolved(const std::string& path, int& error) {
  error = 0;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX];
  if (::realpath(path.c_str(), target) == nullptr) {
    error = errno;
    return path;
  }
  return target;
}

void DatabaseLocks::Take(const std::string& dosDirectory, const std::string& lockName, const std::string& path,
                         const std::string& program) {
  if (held_.count(path) != 0) return;
  LockAttempt attempt = TakeLock(path, program);
  if (attempt.holder) {
    throw DatabaseBusy(dosDirectory, attempt.holder->program, attempt.holder->processId, attempt.holder->since);
  }
  if (!attempt.lock) throw FileError("lock", lockName, path, std::strerror(attempt.error));
  held_[path] = std::move(attempt.lock);
}

void DatabaseLocks::Release(const std::string& lockName, const std::string& path) {
  auto it = held_.find(path);
  if (it == held_.end()) return;
  const int error = it->second->Release();
  held_.erase(it);
  if (error != 0) throw FileError("unlock", lockName, path, std::strerror(error));
}

std::optional<LockHolder> DatabaseLocks::Holder(const std::string& lockName, const std::string& path) const {
  if (held_.count(path) != 0) return std::nullopt;  // ours
  int error = 0;
  std::optional<LockHolder> holder = ProbeLock(path, error);
  if (error != 0) throw FileError("read", lockName, path, std::strerror(error));
  return holder;
}

FileIdentity IdentityOrFail(const std::string& dosName, const std::string& path) {
  FileIdentity identity;
  if (const int error = IdentityOf(path, identity)) throw FileError("stat", dosName, path, std::strerror(error));
  return identity;
}

std::int64_t FreeSpaceOrFail(const std::string& dosName, const std::string& directory) {
  const std::int64_t free = FreeBytes(directory);
  if (free < 0) throw FileError("stat", dosName, directory, std::strerror(static_cast<int>(-free)));
  return free;
}

int ReplaceByCopy(const std::string& from, const std::string& target, bool& readFailed) {
  const std::string temp = target + ".k4tmp";
  if (const int error = CopyFlushed(from, temp, readFailed)) return error;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  bool closeFailed = false;
  if (const int error = SyncDirectory(ParentDirectory(target), closeFailed)) return error;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

int SyncDirectory(const std::string& dir, bool& closeFailed) {
  closeFailed = false;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd);
  const int error = errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  // Some file systems cannot sync a directory and say so with EINVAL.
  if (result != 0 && error != EINVAL) return error;
  closeFailed = closed != 0;
  return closed;
}

}  // namespace k4::host
