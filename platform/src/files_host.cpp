// The DOS file services over the host's files.
//
// The programs open, transfer one record and close for every record, which
// on a large database is over a million opens. Behind the interface the host
// descriptor of a file therefore stays open, cached by host path, until the
// file is deleted, renamed over or the services end; every write still goes
// to the operating system before the call returns. The DOS-name mapping is
// cached too and forgotten whenever this object changes a directory.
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "host_descriptor.h"
#include "host_database.h"
#include "read_cache.h"

namespace k4 {

namespace {

using host::Descriptor;
using host::ParentDirectory;
using host::SameFile;
using host::WriteFully;

std::string Reason(int error) { return std::strerror(error); }

// Descriptors the cache can hold before unused ones are let go.
constexpr std::size_t kDescriptorLimit = 64;

using DescriptorPtr = std::shared_ptr<Descriptor>;

struct OpenFile {
  bool inUse = false;
  std::string dosName;
  std::string hostPath;
  DescriptorPtr descriptor;
  int recordLength = 0;
  std::int64_t position = 0;
};

class HostFileServices final : public FileServices {
 public:
  HostFileServices(std::function<const char*(const char*)> getenv, HostFault fault, const std::string& spelling)
      : getenv_(std::move(getenv)), fault_(std::move(fault)),
        spelling_(spelling.substr(std::min(spelling.find_first_not_of(' '), spelling.size()))) {}

  FileHandle OpenRecords(const std::string& dosName, int recordLength) override {
    return OpenHandle(dosName, recordLength, false);
  }
  FileHandle OpenOrCreateRecords(const std::string& dosName, int recordLength) override {
    return OpenHandle(dosName, recordLength, true);
  }
  FileHandle OpenBytes(const std::string& dosName) override { return OpenHandle(dosName, 0, false); }

  void ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) override {
    OpenFile& f = Get(h, "read");
    if (n < 1) throw FileError("read", f.dosName, f.hostPath, "no record " + std::to_string(n));
    const off_t offset = static_cast<off_t>(n - 1) * f.recordLength;
    const ssize_t got = f.descriptor->cache.Read(f.descriptor->fd, out.data(), out.size(), offset);
    if (got < 0) throw FileError("read", f.dosName, f.hostPath, Reason(static_cast<int>(-got)));
    // A record beyond the end of the file reads as zero bytes.
    std::memset(out.data() + got, 0, out.size() - static_cast<std::size_t>(got));
  }

  void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) override {
    OpenFile& f = Get(h, "write");
    if (n < 1) throw FileError("write", f.dosName, f.hostPath, "no record " + std::to_string(n));
    if (!f.descriptor->writable) throw FileError("write", f.dosName, f.hostPath, Reason(EACCES));
    if (!f.descriptor->linksChecked) SeparateNames(f);
    const off_t offset = static_cast<off_t>(n - 1) * f.recordLength;
    if (const int error = WriteFully(f.descriptor->fd, bytes.data(), bytes.size(), offset)) {
      f.descriptor->cache.Disable();  // part of it may have been written
      throw FileError("write", f.dosName, f.hostPath, Reason(error));
    }
    f.descriptor->cache.Written(offset, bytes.data(), bytes.size());
  }

  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override {
    OpenFile& f = Get(h, "read");
    const ssize_t got = f.descriptor->cache.Read(f.descriptor->fd, out.data(), out.size(), f.position);
    if (got < 0) throw FileError("read", f.dosName, f.hostPath, Reason(static_cast<int>(-got)));
    if (static_cast<std::size_t>(got) < out.size()) {
      throw FileError("read", f.dosName, f.hostPath,
                      "file ends before byte " +
                          std::to_string(f.position + static_cast<std::int64_t>(out.size())));
    }
    f.position += got;
  }

  void Flush(FileHandle h) override {
    OpenFile& f = Get(h, "flush");
    if (::fsync(f.descriptor->fd) != 0) throw FileError("flush", f.dosName, f.hostPath, Reason(errno));
  }

  void Close(FileHandle h) override {
    OpenFile& f = Get(h, "close");
    // The names keep their room for the next open of this handle, which is
    // usually the same file again.
    f.inUse = false;
    DescriptorPtr d = std::move(f.descriptor);
    f.recordLength = 0;
    f.position = 0;
    free_.push_back(h);
    Release(std::move(d));
    TrimDescriptors();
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
    const std::string fromHost = Map(from, "rename");
    const std::string toHost = Map(to, "rename");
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
    const std::string fromHost = Map(from, "rename");
    const std::string toHost = Map(to, "rename");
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
    const std::string fromHost = Map(from, "link");
    const std::string toHost = Map(to, "link");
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
  void LockDatabase(const std::string& dosDirectory, const std::string& program) override {
    const std::string name = dosDirectory + kLockFileName;
    const std::string host = Map(name, "lock");
    locks_.Take(dosDirectory, name, host, program);
    EntriesChanged();  // the lock file may be new
  }
  void UnlockDatabase(const std::string& dosDirectory) override {
    const std::string name = dosDirectory + kLockFileName;
    locks_.Release(name, Map(name, "unlock"));
  }
  std::optional<LockHolder> LockHolderOf(const std::string& dosDirectory) override {
    const std::string name = dosDirectory + kLockFileName;
    return locks_.Holder(name, Map(name, "read"));
  }

  void CloseKept() override {
    // Every one is closed; the first failure is the one reported.
    std::optional<FileError> failed;
    for (const std::string& path : UnusedKept()) {
      try {
        DropKept(path);
      } catch (const FileError& e) {
        if (!failed) failed = e;
      }
    }
    if (failed) throw *failed;
  }

  std::string HostPath(const std::string& dosName) override {
    try {
      return Map(dosName, "stat");
    } catch (const FileError& e) {
      return e.hostPath();
    }
  }

 private:
  // The reference holds until the next change of the directory entries.
  const std::string& Map(const std::string& dosName, const char* operation) {
    if (auto it = paths_.find(dosName); it != paths_.end()) return it->second;
    std::string host = MapDosName(Spelled(dosName), operation, getenv_, fault_);
    return paths_.emplace(dosName, std::move(host)).first->second;
  }

  // The DOS name with the spelling given in place of the part it stands
  // for: the matching of each component tries the exact spelling first.
  std::string Spelled(const std::string& dosName) const {
    const std::size_t n = spelling_.size();
    if (n == 0 || dosName.size() < n) return dosName;
    for (std::size_t i = 0; i < n; ++i) {
      if (AsciiUpper(dosName[i]) != AsciiUpper(spelling_[i])) return dosName;
    }
    // Only whole components: "DATA" is no spelling of "DATA2".
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (dosName.size() > n && !separator(dosName[n]) && !separator(spelling_.back())) return dosName;
    return spelling_ + dosName.substr(n);
  }

  // 0 when the process may use the path as asked (its effective ids, as an
  // open would), else the errno.
  int Access(const std::string& path, int mode) {
    if (const int error = fault_ ? fault_("access", path) : 0) return error;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
  }

  // Where a host path leads: itself, or the file a symbolic link leads to.
  std::string Target(const std::string& dosName, const std::string& host, const char* operation) {
    int error = 0;
    std::string target = host::Resolved(host, error);
    if (error != 0) throw FileError(operation, dosName, host, Reason(error));
    return target;
  }

  // Directory entries changed, so a DOS name may now stand for another entry.
  void EntriesChanged() { paths_.clear(); }

  void Moved(const std::string& fromHost, const std::string& toHost) {
    EntriesChanged();
    DropKept(fromHost);
    DropKept(toHost);
  }

  // Lets go of a descriptor: once no handle uses it, its file is closed,
  // and a close that fails is reported like any failed operation.
  void Release(DescriptorPtr d) {
    if (!d || d.use_count() > 1 || d->fd < 0) return;
    int error = fault_ ? fault_("close", d->hostPath) : 0;
    const int closed = d->Close();
    if (error == 0) error = closed;
    if (error != 0) throw FileError("close", d->dosName, d->hostPath, Reason(error));
  }

  // The kept descriptor of a host path, if any, let go of.
  void DropKept(const std::string& host) {
    auto it = descriptors_.find(host);
    if (it == descriptors_.end()) return;
    DescriptorPtr d = std::move(it->second);
    descriptors_.erase(it);
    Release(std::move(d));
  }

  FileHandle OpenHandle(const std::string& dosName, int recordLength, bool create) {
    // The slot is taken only once the open has succeeded; its strings keep
    // their room from earlier opens, so a reopen allocates nothing.
    if (free_.empty()) {
      handles_.emplace_back();
      free_.push_back(static_cast<FileHandle>(handles_.size()));
    }
    const FileHandle h = free_.back();
    OpenFile& f = handles_[static_cast<std::size_t>(h - 1)];
    f.hostPath = Map(dosName, create ? "create" : "open");
    if (recordLength < 0) throw FileError("open", dosName, f.hostPath, "bad record length");
    f.descriptor = DescriptorFor(dosName, f.hostPath, create);
    free_.pop_back();
    f.inUse = true;
    f.dosName = dosName;
    f.recordLength = recordLength;
    f.position = 0;
    return h;
  }

  DescriptorPtr DescriptorFor(const std::string& dosName, const std::string& host, bool create) {
    if (auto it = descriptors_.find(host); it != descriptors_.end()) return it->second;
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
    descriptors_[host] = d;
    return d;
  }

  OpenFile& Get(FileHandle h, const char* operation) {
    if (h < 1 || static_cast<std::size_t>(h) > handles_.size() || !handles_[static_cast<std::size_t>(h - 1)].inUse) {
      throw FileError(operation, "handle " + std::to_string(h), "none", "no such open file");
    }
    return handles_[static_cast<std::size_t>(h - 1)];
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

  void TrimDescriptors() {
    if (descriptors_.size() <= kDescriptorLimit) return;
    for (const std::string& path : UnusedKept()) DropKept(path);
  }

  // The host paths of the kept descriptors that no handle uses.
  std::vector<std::string> UnusedKept() const {
    std::vector<std::string> paths;
    for (const auto& [path, d] : descriptors_) {
      if (d.use_count() == 1) paths.push_back(path);
    }
    return paths;
  }

  // Before the first change of a file: when it has other names, give this
  // name a copy of its own (written beside it, then renamed over it).
  void SeparateNames(OpenFile& f) {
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

  std::function<const char*(const char*)> getenv_;
  HostFault fault_;
  std::string spelling_;  // the command line's directory as given
  CacheBudget budget_;  // before the descriptors, whose blocks it counts
  std::unordered_map<std::string, std::string> paths_;
  std::unordered_map<std::string, DescriptorPtr> descriptors_;
  std::vector<OpenFile> handles_;
  std::vector<FileHandle> free_;
  host::DatabaseLocks locks_;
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
