// The pieces of the host file services below the DOS names: a host
// descriptor as the services keep it, and the system calls they wrap.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "read_cache.h"

namespace k4::host {

// A host descriptor the services keep between calls, with the block of
// its file that the last reads came from.
struct Descriptor {
  int fd = -1;
  bool writable = false;
  std::string dosName, hostPath;  // what it was opened as, for reports
  bool linksChecked = false;  // whether the file is known to have one name
  dev_t device = 0;           // which file fd is, to find other descriptors of it
  ino_t inode = 0;
  ReadCache cache;
  // known: fd's status when the caller has it already.
  Descriptor(int f, bool w, CacheBudget& budget, const struct stat* known = nullptr)
      : fd(f), writable(w), cache(budget) {
    struct stat st;
    if (known == nullptr && ::fstat(fd, &st) == 0) known = &st;
    if (known != nullptr) {
      device = known->st_dev;
      inode = known->st_ino;
    } else {
      cache.Disable();  // no way to tell it from other descriptors of its file
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Closes the file: 0, or the errno of a failed close.
  int Close() {
    if (fd < 0) return 0;
    const int result = ::close(fd);
    fd = -1;
    return result == 0 ? 0 : errno;
  }
  // Only a descriptor the services did not let go of in order (they are
  // ending, or an error is on its way up) is closed unchecked.
  ~Descriptor() { Close(); }
};
inline std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

inline bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Gives the file at path the permission bits of the file at `of`, and its
// owner and group as far as the process may set them (the group alone when
// it may not give the file away, nothing more when it belongs to no such
// group), so that a file put in the place of another keeps who may use it.
// 0, also when `of` does not exist, else the errno.
inline int TakeOnPermissions(const std::string& path, const std::string& of) {
  struct stat target, own;
  if (::stat(of.c_str(), &target) != 0) return errno == ENOENT ? 0 : errno;
  if (::stat(path.c_str(), &own) != 0) return errno;
  // Owner first: a change of owner may clear the set-id bits.
  if ((own.st_uid != target.st_uid || own.st_gid != target.st_gid) &&
      ::chown(path.c_str(), target.st_uid, target.st_gid) != 0) {
    if (errno != EPERM) return errno;
    if (own.st_gid != target.st_gid && ::chown(path.c_str(), static_cast<uid_t>(-1), target.st_gid) != 0 &&
        errno != EPERM) {
      return errno;
    }
  }
  return ::chmod(path.c_str(), target.st_mode & 07777) == 0 ? 0 : errno;
}

// pwrite of every byte; a write that makes no progress is a full disk.
inline int WriteFully(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, data, size, offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return ENOSPC;
    data += done;
    size -= static_cast<std::size_t>(done);
    offset += done;
  }
  return 0;
}

// Copies the file at from byte for byte to a new file at target (its mode
// taken from the source), flushed to disk: 0, or the errno, with readFailed
// set when it was the source that failed. A failed copy leaves no target.
int CopyFlushed(const std::string& from, const std::string& target, bool& readFailed);

}  // namespace k4::host
