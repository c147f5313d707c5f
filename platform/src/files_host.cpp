// The DOS file services over the host's files.
//
// What every host shares (the kept descriptors, the handles, the mapping of
// names, the locks) is KeptFileServices; this is the POSIX system calls.
//
// DOS files never share their bytes, but a hard link (KeepCopy) does: a file
// with more than one name is copied to a file of its own before its first
// change, so a write through one name never shows through another.
//
// A kept descriptor also keeps a block of the file that the last reads came
// from (ReadCache), since a pass over a file reads it record by record. This
// object is the only writer of the database while a run lasts: every write
// and every emptying of a file goes through it, and the block is brought up
// to date with each. Two descriptors of one file never both keep a block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fatal.h"
#include "platform/files.h"
#include "host_database.h"
#include "host_descriptor.h"
#include "kept_files.h"

namespace k4 {

namespace {

using host::Descriptor;
using host::ParentDirectory;
using host::SameFile;
using host::WriteFully;

std::string Reason(int error) { return std::strerror(error); }

class HostFileServices final : public KeptFileServices<Descriptor> {
 public:
  HostFileServices(std::function<const char*(const char*)> getenv, HostFault fault, const std::string& spelling)
      : KeptFileServices(std::move(getenv), std::move(fault), spelling) {}

  void Flush(FileHandle h) override {
    OpenFile& f = Get(h, "flush");
    if (::fsync(f.descriptor->fd) != 0) throw FileError("flush", f.dosName, f.hostPath, Reason(errno));
  }

  void CreateEmpty(const std::string& dosName) override {
    const std::string host = Map(dosName, "create");
    const std::string target = Target(dosName, host, "create");
    struct stat st;
    const bool existed = ::lstat(target.c_str(), &st) == 0;
    // Emptying in place would empty every other name of the file as well.
    if (existed && st.st_nlink > 1 && ::unlink(target.c_str()) != 0) {
      throw FileError("create", dosName, host, Reason(errno));
    }
    // The kept descriptor's block, if any, holds bytes that are about to go.
    if (auto it = descriptors_.find(host); it != descriptors_.end()) it->second->cache.Disable();
    DropKept(host);
    const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw FileError("create", dosName, host, Reason(errno));
    auto d = std::make_shared<Descriptor>(fd, true, budget_);
    d->dosName = dosName;
    d->hostPath = host;
    d->linksChecked = true;
    Kept(d);
    descriptors_[host] = d;
    if (!existed || st.st_nlink > 1) EntriesChanged();
  }

  void Delete(const std::string& dosName) override {
    const std::string host = Map(dosName, "delete");
    if (::unlink(host.c_str()) != 0) throw FileError("delete", dosName, host, Reason(errno));
    EntriesChanged();
    DropKept(host);
  }

  void Rename(const std::string& from, const std::string& to) override {
    const auto [fromHost, toHost] = MapPair(from, to, "rename");
    struct stat st;
    if (::lstat(toHost.c_str(), &st) == 0) throw FileError("rename", to, toHost, "file exists");
    int result = ::renameat2(AT_FDCWD, fromHost.c_str(), AT_FDCWD, toHost.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::rename(fromHost.c_str(), toHost.c_str());  // no such flag on this file system
    }
    if (result != 0) {
      const int error = errno;
      if (error == EEXIST) throw FileError("rename", to, toHost, "file exists");
      throw FileError("rename", from, fromHost, Reason(error));
    }
    Moved(fromHost, toHost);
  }

  void Replace(const std::string& from, const std::string& to) override {
    const auto [fromHost, toHost] = MapPair(from, to, "rename");
    if (fromHost == toHost) return;
    // A link keeps its place: the file it leads to is the one replaced.
    const std::string target = Target(to, toHost, "rename");
    // rename(2) between two names of one file does nothing; the old name must still go.
    if (SameFile(fromHost, target)) {
      if (::unlink(fromHost.c_str()) != 0) throw FileError("rename", from, fromHost, Reason(errno));
    } else {
      // The new file takes on who may use the one it replaces.
      if (const int error = host::TakeOnPermissions(fromHost, target)) {
        throw FileError("rename", from, fromHost, Reason(error));
      }
      if (::rename(fromHost.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (error != EXDEV || target == toHost) throw FileError("rename", from, fromHost, Reason(error));
        // Beside it, flushed, renamed over it, its directory flushed.
        bool readFailed = false;
        if (const int copy = host::ReplaceByCopy(fromHost, target, readFailed)) {
          throw FileError(readFailed ? "read" : "rename", readFailed ? from : to, readFailed ? fromHost : target,
                          Reason(copy));
        }
      }
    }
    Moved(fromHost, toHost);
    DropKept(target);
  }

  void KeepCopy(const std::string& from, const std::string& to) override {
    const auto [fromHost, toHost] = MapPair(from, to, "link");
    if (fromHost == toHost) return;
    const std::string temp = toHost + ".k4tmp";
    ::unlink(temp.c_str());
    // A second name of the file a link leads to, not of the link.
    if (::linkat(AT_FDCWD, fromHost.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      if (error != EPERM && error != EXDEV && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK) {
        throw FileError("link", from, fromHost, Reason(error));
      }
      CopyFile(from, fromHost, to, temp);  // a file system without hard links (FAT)
    }
    if (::rename(temp.c_str(), toHost.c_str()) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      throw FileError("link", to, toHost, Reason(error));
    }
    ::unlink(temp.c_str());  // left when `to` was already a name of `from`
    if (auto it = descriptors_.find(fromHost); it != descriptors_.end()) it->second->linksChecked = false;
    EntriesChanged();
    DropKept(toHost);
  }

  void FlushDirectory(const std::string& dosName) override {
    const std::string host = Map(dosName, "flush");
    int linkError = 0;
    const std::string target = host::Resolved(host, linkError);
    FlushHostDirectory(dosName, ParentDirectory(host));
    // A link's file was replaced where it lies.
    if (linkError == 0 && target != host) FlushHostDirectory(dosName, ParentDirectory(target));
  }

  void FlushHostDirectory(const std::string& dosName, const std::string& dir) {
    bool closeFailed = false;
    if (const int error = host::SyncDirectory(dir, closeFailed)) {
      throw FileError(closeFailed ? "close" : "flush", dosName, dir, Reason(error));
    }
  }

  void CheckWritable(const std::string& dosName) override {
    const std::string host = Map(dosName, "write");
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return;  // made later, if at all
      throw FileError("stat", dosName, host, Reason(errno));
    }
    if (S_ISDIR(st.st_mode)) throw FileError("write", dosName, host, Reason(EISDIR));
    if (const int error = Access(host, W_OK)) throw FileError("write", dosName, host, Reason(error));
  }

  void CheckCreatable(const std::string& dosName) override {
    const std::string host = Map(dosName, "create");
    const int error = Access(ParentDirectory(host), W_OK | X_OK);
    // No directory at all is for the first open to report.
    if (error != 0 && error != ENOENT && error != ENOTDIR) throw FileError("create", dosName, host, Reason(error));
  }

  bool Exists(const std::string& dosName) override {
    const std::string host = Map(dosName, "stat");
    struct stat st;
    if (::stat(host.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw FileError("stat", dosName, host, Reason(errno));
  }

  std::int64_t Size(const std::string& dosName) override {
    const std::string host = Map(dosName, "stat");
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) throw FileError("stat", dosName, host, Reason(errno));
    return st.st_size;
  }

  FileIdentity Identify(const std::string& dosName) override {
    return host::IdentityOrFail(dosName, Map(dosName, "stat"));
  }
  std::int64_t FreeSpace(const std::string& dosName) override {
    return host::FreeSpaceOrFail(dosName, ParentDirectory(Map(dosName, "stat")));
  }
 private:
  // 0 when the process may use the path as asked (its effective ids, as an
  // open would), else the errno.
  int Access(const std::string& path, int mode) {
    if (const int error = fault_ ? fault_("access", path) : 0) return error;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
  }

  DescriptorPtr OpenDescriptor(const std::string& dosName, const std::string& host, bool create) override {
    int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    bool writable = true;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only file: writes fail later
      writable = false;
    } else if (fd < 0 && errno == ENOENT && create) {
      fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) throw FileError("create", dosName, host, Reason(errno));
      EntriesChanged();
    }
    if (fd < 0) throw FileError("open", dosName, host, Reason(errno));
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw FileError("open", dosName, host, Reason(EISDIR));
    }
    auto d = std::make_shared<Descriptor>(fd, writable, budget_, known ? &st : nullptr);
    d->dosName = dosName;
    d->hostPath = host;
    Kept(d);
    return d;
  }

  std::string ReadFailure(ssize_t got) override { return Reason(static_cast<int>(-got)); }
  std::string Refusal(const Descriptor&) override { return Reason(EACCES); }
  std::string WriteAt(Descriptor& d, const std::uint8_t* data, std::size_t size, off_t offset) override {
    const int error = WriteFully(d.fd, data, size, offset);
    return error == 0 ? std::string() : Reason(error);
  }
  std::string CloseFailure(Descriptor& d) override {
    const int error = d.Close();
    return error == 0 ? std::string() : Reason(error);
  }

  // Where a host path leads: itself, or the file a symbolic link leads to.
  std::string Target(const std::string& dosName, const std::string& host, const char* operation) {
    int error = 0;
    std::string target = host::Resolved(host, error);
    if (error != 0) throw FileError(operation, dosName, host, Reason(error));
    return target;
  }

  // A new descriptor of a file that already has one (opened under another
  // name, or emptied while a handle was open): neither keeps a block, since
  // a write through one would not reach the other's.
  void Kept(const DescriptorPtr& fresh) {
    auto check = [&](const DescriptorPtr& other) {
      if (other && other != fresh && other->device == fresh->device && other->inode == fresh->inode) {
        other->cache.Disable();
        fresh->cache.Disable();
      }
    };
    for (const auto& [path, d] : descriptors_) check(d);
    for (const OpenFile& f : handles_) check(f.descriptor);
  }

  // The copy is written beside the file, then renamed over it.
  void SeparateNames(OpenFile& f) override {
    struct stat st;
    if (::fstat(f.descriptor->fd, &st) != 0) throw FileError("stat", f.dosName, f.hostPath, Reason(errno));
    // The copy takes the place of the file a link leads to; the link stays.
    const std::string target = Target(f.dosName, f.hostPath, "write");
    const std::string temp = target + ".k4tmp";
    // A copy left half made by a run that was killed here is of no use.
    ::unlink(temp.c_str());
    if (st.st_nlink > 1) {
      CopyFile(f.dosName, f.hostPath, f.dosName, temp);
      int error = host::TakeOnPermissions(temp, target);
      if (error != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        if (error == 0) error = errno;
        ::unlink(temp.c_str());
        throw FileError("write", f.dosName, f.hostPath, Reason(error));
      }
      const int fd = ::open(f.hostPath.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) throw FileError("open", f.dosName, f.hostPath, Reason(errno));
      DescriptorPtr old = f.descriptor;
      auto fresh = std::make_shared<Descriptor>(fd, true, budget_);
      fresh->dosName = f.dosName;
      fresh->hostPath = f.hostPath;
      Kept(fresh);
      for (OpenFile& other : handles_) {
        if (other.descriptor == old) other.descriptor = fresh;
      }
      descriptors_[f.hostPath] = fresh;
      Release(std::move(old));
    }
    f.descriptor->linksChecked = true;
  }

  // Copies a file byte for byte to a new file at target, flushed to disk.
  void CopyFile(const std::string& fromDos, const std::string& fromHost, const std::string& toDos,
                const std::string& target) {
    bool readFailed = false;
    if (const int error = host::CopyFlushed(fromHost, target, readFailed)) {
      if (readFailed) throw FileError("read", fromDos, fromHost, Reason(error));
      throw FileError("write", toDos, target, Reason(error));
    }
  }

};

}  // namespace

void ReplaceHostFile(const std::string& beside, const std::string& target) {
  if (const int error = host::TakeOnPermissions(beside, target)) {
    throw FileError("rename", beside, beside, Reason(error));
  }
  if (::rename(beside.c_str(), target.c_str()) != 0) throw FileError("rename", beside, target, Reason(errno));
}

std::unique_ptr<FileServices> MakeHostFileServices(std::function<const char*(const char*)> getenv,
                                                  HostFault fault, const std::string& spelling) {
  return std::make_unique<HostFileServices>(std::move(getenv), std::move(fault), spelling);
}

}  // namespace k4
