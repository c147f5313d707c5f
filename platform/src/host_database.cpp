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
#include <string>
#include <vector>

namespace k4::host {

namespace {

// Guards a database with a lock on a file, and copies or replaces host files so that the result is
// on disk before the source goes. TakeLock locks first and writes the holder's word second, then
// hands the descriptor to PosixLock, whose release empties the file and closes it. ProbeLock asks
// for the holder without taking the lock. ReplaceByCopy builds on CopyFlushed and SyncDirectory.
// Failures come back mostly as errno values or messages, and the two functions ending in OrFail
// turn them into FileError.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// The holder's word as the file holds it now.
LockHolder ReadHolder(int fd) {
  char buffer[512];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  // An empty file is an ordinary case: a holder has the lock shortly before its word is written
  // and shortly after it is emptied. The caller then gets a holder without details.
  if (got <= 0) return LockHolder{};
  return ParseHolder(std::string_view(buffer, static_cast<std::size_t>(got)));
}

// A lock the open-file description of fd holds.
class PosixLock final : public HeldLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  // The qualified name calls this class's own version, as virtual dispatch would in a destructor
  // anyway.
  ~PosixLock() override { PosixLock::Release(); }

  // Gives an empty string on success, else the message of the failed close. A second call finds
  // fd_ at -1 and does nothing.
  std::string Release() override {
    if (fd_ < 0) return {};
    // The word goes first, so that it never names a writer that has ended.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
    // No unlock call is needed, as the lock goes with the last descriptor of this open.
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? std::string() : std::strerror(errno);
  }

 private:
  int fd_;
};

}  // namespace

int CopyFlushed(const std::string& from, const std::string& target, bool& readFailed) {
  readFailed = false;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    readFailed = true;
    return errno;
  }
  // Declared before the two descriptors, whose caches are given a reference to it, so that it
  // outlives them.
  CacheBudget none{0};
  Descriptor source(in, false, none);
  struct stat st;
  // 07777 keeps the permission and set-id bits and drops the file type. The process's umask still
  // applies when the file is created.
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
  // The close is checked as well, since some file systems report a failed write only then.
  if (error == 0) error = copy.Close();
  if (error != 0) ::unlink(target.c_str());
  return error;
}

std::int64_t FreeBytes(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return -errno;
  // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096 bytes
  // give 4096000.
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
  // lstat looks at the link itself where stat would follow it. A path that cannot be examined
  // comes back unchanged with error 0.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX];
  if (::realpath(path.c_str(), target) == nullptr) {
    error = errno;
    return path;
  }
  return target;
}

FileIdentity IdentityOrFail(const std::string& dosName, const std::string& path) {
  FileIdentity identity;
  if (const int error = IdentityOf(path, identity)) throw FileError("stat", dosName, path, std::strerror(error));
  return identity;
}

std::int64_t FreeSpaceOrFail(const std::string& dosName, const std::string& directory) {
  const std::int64_t free = FreeBytes(directory);
  // Zero is a full volume and no failure; only a negative value carries an errno, with its sign
  // turned.
  if (free < 0) throw FileError("stat", dosName, directory, std::strerror(static_cast<int>(-free)));
  return free;
}

int ReplaceByCopy(const std::string& from, const std::string& target, bool& readFailed) {
  // Beside the target, and so on its volume, because rename cannot cross volumes. The rename swaps
  // the whole file in at once.
  const std::string temp = target + ".k4tmp";
  if (const int error = CopyFlushed(from, temp, readFailed)) return error;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Kept before the unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  bool closeFailed = false;
  // The source is removed only after the new name is on disk. If this sync fails, the target is
  // already replaced and the source still exists.
  if (const int error = SyncDirectory(ParentDirectory(target), closeFailed)) return error;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

int SyncDirectory(const std::string& dir, bool& closeFailed) {
  closeFailed = false;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd);
  // Read before close can change it, and used only when fsync failed.
  const int error = errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  // Some file systems cannot sync a directory and say so with EINVAL.
  if (result != 0 && error != EINVAL) return error;
  closeFailed = closed != 0;
  return closed;
}

}  // namespace k4::host

namespace k4 {

using host::PosixLock;
using host::ReadHolder;
using host::WholeFile;

LockAttempt TakeLock(const std::string& path, const std::string& program) {
  LockAttempt attempt;
  // Opened without O_TRUNC, as the file may hold the word of a writer that has the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    attempt.error = std::strerror(errno);
    return attempt;
  }
  struct flock lock = WholeFile(F_WRLCK);
  // Does not wait: a conflicting lock fails at once with EAGAIN or EACCES, and the attempt then
  // carries the holder instead of an error.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int error = errno;
    if (error == EAGAIN || error == EACCES) {
      attempt.holder = ReadHolder(fd);
    } else {
      attempt.error = std::strerror(error);
    }
    ::close(fd);
    return attempt;
  }
  const std::string word = HolderWord(program, static_cast<long>(::getpid()));
  // Emptied first, so that a shorter word leaves no tail of an older one.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, word.data(), word.size(), 0) != static_cast<ssize_t>(word.size())) {
    attempt.error = std::strerror(errno == 0 ? EIO : errno);
    ::close(fd);
    return attempt;
  }
  attempt.lock = std::make_unique<PosixLock>(fd);
  return attempt;
}

std::optional<LockHolder> ProbeLock(const std::string& path, std::string& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No lock file means that nobody holds the lock, so this is no error. Probing does not create
    // the file.
    if (errno != ENOENT && errno != ENOTDIR) error = std::strerror(errno);
    return std::nullopt;
  }
  struct flock lock = WholeFile(F_WRLCK);
  std::optional<LockHolder> holder;
  // Nothing is locked: the call sets l_type to F_UNLCK if the lock could be had. As this is a
  // fresh open, a lock held by this same process shows up too.
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    error = std::strerror(errno);
  } else if (lock.l_type != F_UNLCK) {
    holder = ReadHolder(fd);
  }
  ::close(fd);
  return holder;
}

}  // namespace k4
