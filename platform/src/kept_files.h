// What the host file services of every host share above their system
// calls: the handles the programs hold, the host descriptors kept open
// between them by host path, the DOS names mapped to host paths, the reads
// served from a descriptor's block, and the database locks.
//
// The programs open, transfer one record and close for every record, which
// on a large database is over a million opens. Behind the interface the host
// descriptor of a file therefore stays open until the file is deleted,
// renamed over or the services end; every write still goes to the operating
// system before the call returns. The DOS-name mapping is cached too and
// forgotten whenever the services change a directory.
//
// Descriptor is the host's: it has fd (the C library's descriptor, which
// the block reads), writable, dosName and hostPath (what it was opened as,
// for reports), linksChecked (whether the file is known to have one name)
// and cache (its ReadCache). Each host gives the system calls below.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database_locks.h"
#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "read_cache.h"

namespace k4 {

template <class Descriptor>
class KeptFileServices : public FileServices {
 public:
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
    if (got < 0) throw FileError("read", f.dosName, f.hostPath, ReadFailure(got));
    // A record beyond the end of the file reads as zero bytes.
    std::memset(out.data() + got, 0, out.size() - static_cast<std::size_t>(got));
  }

  void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) override {
    OpenFile& f = Get(h, "write");
    if (n < 1) throw FileError("write", f.dosName, f.hostPath, "no record " + std::to_string(n));
    if (!f.descriptor->writable) throw FileError("write", f.dosName, f.hostPath, Refusal(*f.descriptor));
    if (!f.descriptor->linksChecked) SeparateNames(f);
    const off_t offset = static_cast<off_t>(n - 1) * f.recordLength;
    if (const std::string failure = WriteAt(*f.descriptor, bytes.data(), bytes.size(), offset); !failure.empty()) {
      f.descriptor->cache.Disable();  // part of it may have been written
      throw FileError("write", f.dosName, f.hostPath, failure);
    }
    f.descriptor->cache.Written(offset, bytes.data(), bytes.size());
  }

  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override {
    OpenFile& f = Get(h, "read");
    const ssize_t got = f.descriptor->cache.Read(f.descriptor->fd, out.data(), out.size(), f.position);
    if (got < 0) throw FileError("read", f.dosName, f.hostPath, ReadFailure(got));
    if (static_cast<std::size_t>(got) < out.size()) {
      throw FileError("read", f.dosName, f.hostPath,
                      "file ends before byte " +
                          std::to_string(f.position + static_cast<std::int64_t>(out.size())));
    }
    f.position += got;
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

  void LockDatabase(const std::string& dosDirectory, const std::string& program) override {
    const std::string name = dosDirectory + kLockFileName;
    locks_.Take(dosDirectory, name, Map(name, "lock"), program);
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

 protected:
  using DescriptorPtr = std::shared_ptr<Descriptor>;

  struct OpenFile {
    bool inUse = false;
    std::string dosName;
    std::string hostPath;
    DescriptorPtr descriptor;
    int recordLength = 0;
    std::int64_t position = 0;
  };

  // spelling: the command line's directory as given, tried first where a
  // DOS name matches it (empty: none).
  KeptFileServices(std::function<const char*(const char*)> getenv, HostFault fault, const std::string& spelling)
      : fault_(std::move(fault)), getenv_(std::move(getenv)),
        spelling_(spelling.substr(std::min(spelling.find_first_not_of(' '), spelling.size()))) {}

  // The host's system calls. A new descriptor of an existing file, or of
  // one made when missing and create is set (EntriesChanged then); failures
  // as FileError "open" or "create".
  virtual DescriptorPtr OpenDescriptor(const std::string& dosName, const std::string& host, bool create) = 0;
  // Why a read whose ReadCache::Read gave got (below 0) failed.
  virtual std::string ReadFailure(ssize_t got) = 0;
  // Why a descriptor opened only for reading cannot be written.
  virtual std::string Refusal(const Descriptor& d) = 0;
  // Every byte written at offset: empty, or why not.
  virtual std::string WriteAt(Descriptor& d, const std::uint8_t* data, std::size_t size, off_t offset) = 0;
  // Closes the descriptor's file: empty, or why the close failed.
  virtual std::string CloseFailure(Descriptor& d) = 0;
  // Before the first change of a file: when it has other names, this name
  // gets a copy of its own, so that a write through one name never shows
  // through another.
  virtual void SeparateNames(OpenFile& f) = 0;

  // The reference holds until the next change of the directory entries.
  const std::string& Map(const std::string& dosName, const char* operation) {
    if (auto it = paths_.find(dosName); it != paths_.end()) return it->second;
    std::string host = MapDosName(Spelled(dosName), operation, getenv_, fault_);
    return paths_.emplace(dosName, std::move(host)).first->second;
  }

  // The host paths of two names, from's mapped first; as Map.
  std::pair<std::string, std::string> MapPair(const std::string& from, const std::string& to, const char* operation) {
    std::string fromHost = Map(from, operation);
    return {std::move(fromHost), Map(to, operation)};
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
    const int fault = fault_ ? fault_("close", d->hostPath) : 0;
    std::string failure = fault != 0 ? std::strerror(fault) : std::string();
    const std::string closed = CloseFailure(*d);
    if (failure.empty()) failure = closed;
    if (!failure.empty()) throw FileError("close", d->dosName, d->hostPath, failure);
  }

  // The open file of a handle the programs hold.
  OpenFile& Get(FileHandle h, const char* operation) {
    if (h < 1 || static_cast<std::size_t>(h) > handles_.size() || !handles_[static_cast<std::size_t>(h - 1)].inUse) {
      throw FileError(operation, "handle " + std::to_string(h), "none", "no such open file");
    }
    return handles_[static_cast<std::size_t>(h - 1)];
  }

  // The kept descriptor of a host path, if any, let go of.
  void DropKept(const std::string& host) {
    auto it = descriptors_.find(host);
    if (it == descriptors_.end()) return;
    DescriptorPtr d = std::move(it->second);
    descriptors_.erase(it);
    Release(std::move(d));
  }

  HostFault fault_;
  CacheBudget budget_;  // before the descriptors, whose blocks it counts
  std::unordered_map<std::string, DescriptorPtr> descriptors_;
  std::vector<OpenFile> handles_;

 private:
  // Descriptors the cache can hold before unused ones are let go.
  static constexpr std::size_t kDescriptorLimit = 64;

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
    DescriptorPtr d = OpenDescriptor(dosName, host, create);
    descriptors_[host] = d;
    return d;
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

  std::function<const char*(const char*)> getenv_;
  std::string spelling_;
  std::unordered_map<std::string, std::string> paths_;
  std::vector<FileHandle> free_;
  DatabaseLocks locks_;  // last, so that the locks go first
};

}  // namespace k4
