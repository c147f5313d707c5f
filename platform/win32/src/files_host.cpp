// The DOS file services over Win32 files.
//
// As on the other hosts, the handle of a file stays open between the
// programs' one-record opens, cached by host path, until the file is
// deleted, renamed or the services end; every write reaches the system
// before the call returns, and a pass that reads in order is served from a
// block of the file (ReadCache). A file is opened sharing reads and
// deletion but not writing, so that no other program writes to the
// database while a run has it open; the services' own second opens (a
// copy's source) share everything. A name is replaced with MoveFileExW and
// write-through; a kept copy is a copy, flushed, never a hard link, and a
// file that already has other names gets a copy of its own before its
// first change, so a write through one name never shows through another.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "database_lock.h"
#include "read_cache.h"
#include "win_text.h"

namespace k4 {

namespace {

using win::LongPath;
using win::Reason;

constexpr std::size_t kDescriptorLimit = 64;
constexpr DWORD kShareOthersRead = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A Win32 handle as the C library's descriptor, which the read block reads.
struct Descriptor {
  int fd = -1;
  bool writable = false;
  std::string dosName, hostPath;
  bool linksChecked = false;
  DWORD refusal = ERROR_ACCESS_DENIED;  // why a file opened only for reading cannot be written
  ReadCache cache;
  Descriptor(HANDLE handle, bool w, CacheBudget& budget) : writable(w), cache(budget) {
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (fd < 0) CloseHandle(handle);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  HANDLE handle() const { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
  // Closes the file: 0, or the Win32 error of a failed close.
  DWORD Close() {
    if (fd < 0) return 0;
    const int result = _close(fd);  // closes the handle too
    fd = -1;
    if (result == 0) return 0;
    return _doserrno != 0 ? static_cast<DWORD>(_doserrno) : ERROR_GEN_FAILURE;
  }
  ~Descriptor() { Close(); }
};

using DescriptorPtr = std::shared_ptr<Descriptor>;

struct OpenFile {
  bool inUse = false;
  std::string dosName;
  std::string hostPath;
  DescriptorPtr descriptor;
  int recordLength = 0;
  std::int64_t position = 0;
};

HANDLE Open(const std::string& host, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(LongPath(host).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Attributes(const std::string& host, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(LongPath(host).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool NotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// Every byte written at offset; 0 or the Win32 error.
DWORD WriteFully(HANDLE h, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(h, data, chunk, &done, &where)) return GetLastError();
    if (done == 0) return ERROR_DISK_FULL;
    data += done;
    size -= done;
    offset += done;
  }
  return 0;
}

// Puts `from` in the place of `to` in one step, written through. A file
// that replaces another takes on its security and attributes, as
// ReplaceFileW gives them; 0 or the Win32 error.
DWORD PutInPlace(const std::string& from, const std::string& to) {
  const std::wstring source = LongPath(from), target = LongPath(to);
  if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    // ReplaceFileW has no write-through of its own.
    const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FlushFileBuffers(h);
      CloseHandle(h);
    }
    return 0;
  }
  const DWORD error = GetLastError();
  // No file in the place yet (or one that cannot take the other's
  // rights): a plain move.
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_INVALID_PARAMETER &&
      error != ERROR_CALL_NOT_IMPLEMENTED) {
    return error;
  }
  return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : GetLastError();
}

std::uint32_t Links(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(h, &info) ? info.nNumberOfLinks : 1;
}

class HostFileServices final : public FileServices {
 public:
  HostFileServices(std::function<const char*(const char*)> getenv, HostFault fault)
      : getenv_(std::move(getenv)), fault_(std::move(fault)) {}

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
    if (got < 0) throw FileError("read", f.dosName, f.hostPath, Reason(GetLastError()));
    std::memset(out.data() + got, 0, out.size() - static_cast<std::size_t>(got));
  }

  void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) override {
    OpenFile& f = Get(h, "write");
    if (n < 1) throw FileError("write", f.dosName, f.hostPath, "no record " + std::to_string(n));
    if (!f.descriptor->writable) throw FileError("write", f.dosName, f.hostPath, Reason(f.descriptor->refusal));
    if (!f.descriptor->linksChecked) SeparateNames(f);
    const off_t offset = static_cast<off_t>(n - 1) * f.recordLength;
    if (const DWORD error = WriteFully(f.descriptor->handle(), bytes.data(), bytes.size(),
                                       static_cast<std::uint64_t>(offset))) {
      f.descriptor->cache.Disable();
      throw FileError("write", f.dosName, f.hostPath, Reason(error));
    }
    f.descriptor->cache.Written(offset, bytes.data(), bytes.size());
  }

  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override {
    OpenFile& f = Get(h, "read");
    const ssize_t got = f.descriptor->cache.Read(f.descriptor->fd, out.data(), out.size(), f.position);
    if (got < 0) throw FileError("read", f.dosName, f.hostPath, Reason(GetLastError()));
    if (static_cast<std::size_t>(got) < out.size()) {
      throw FileError("read", f.dosName, f.hostPath,
                      "file ends before byte " +
                          std::to_string(f.position + static_cast<std::int64_t>(out.size())));
    }
    f.position += got;
  }

  void Flush(FileHandle h) override {
    OpenFile& f = Get(h, "flush");
    if (f.descriptor->writable && !FlushFileBuffers(f.descriptor->handle())) {
      throw FileError("flush", f.dosName, f.hostPath, Reason(GetLastError()));
    }
  }

  void Close(FileHandle h) override {
    OpenFile& f = Get(h, "close");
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
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool existed = Attributes(host, data);
    // A file that a handle has open is emptied through the handle: it
    // could not be opened a second time for writing. Its block goes.
    if (auto it = descriptors_.find(host); it != descriptors_.end() && it->second->writable) {
      Descriptor& d = *it->second;
      if (d.linksChecked || Links(d.handle()) == 1) {
        d.cache.Disable();
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(d.handle(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(d.handle())) {
          throw FileError("create", dosName, host, Reason(GetLastError()));
        }
        d.linksChecked = true;
        return;
      }
    }
    DropKept(host);
    if (existed) {
      // Emptying in place would empty every other name of the file too.
      const HANDLE probe = Open(host, 0, kShareAll, OPEN_EXISTING);
      const bool linked = probe != INVALID_HANDLE_VALUE && Links(probe) > 1;
      if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
      if (linked && !DeleteFileW(LongPath(host).c_str())) {
        throw FileError("create", dosName, host, Reason(GetLastError()));
      }
    }
    const HANDLE handle = Open(host, GENERIC_READ | GENERIC_WRITE, kShareOthersRead, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) throw FileError("create", dosName, host, Reason(GetLastError()));
    auto d = Made(handle, true, dosName, host);
    d->linksChecked = true;
    descriptors_[host] = d;
    EntriesChanged();
  }

  void Delete(const std::string& dosName) override {
    const std::string host = Map(dosName, "delete");
    DropKept(host);  // a file open here could not go at once
    if (!DeleteFileW(LongPath(host).c_str())) throw FileError("delete", dosName, host, Reason(GetLastError()));
    EntriesChanged();
  }

  void Rename(const std::string& from, const std::string& to) override {
    const std::string fromHost = Map(from, "rename");
    const std::string toHost = Map(to, "rename");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (Attributes(toHost, data) && !SameName(fromHost, toHost)) throw FileError("rename", to, toHost, "file exists");
    DropKept(fromHost);
    if (!MoveFileExW(LongPath(fromHost).c_str(), LongPath(toHost).c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw FileError("rename", to, toHost, "file exists");
      throw FileError("rename", from, fromHost, Reason(error));
    }
    Moved(fromHost, toHost);
  }

  void Replace(const std::string& from, const std::string& to) override {
    const std::string fromHost = Map(from, "rename");
    const std::string toHost = Map(to, "rename");
    if (fromHost == toHost) return;
    // A name that is open cannot be replaced: both let go of first.
    DropKept(fromHost);
    DropKept(toHost);
    if (const DWORD error = PutInPlace(fromHost, toHost)) throw FileError("rename", from, fromHost, Reason(error));
    Moved(fromHost, toHost);
  }

  void KeepCopy(const std::string& from, const std::string& to) override {
    const std::string fromHost = Map(from, "link");
    const std::string toHost = Map(to, "link");
    if (fromHost == toHost) return;
    const std::string temp = toHost + ".k4tmp";
    DeleteFileW(LongPath(temp).c_str());
    CopyFile(from, fromHost, to, temp);
    DropKept(toHost);
    if (!MoveFileExW(LongPath(temp).c_str(), LongPath(toHost).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      DeleteFileW(LongPath(temp).c_str());
      throw FileError("link", to, toHost, Reason(error));
    }
    EntriesChanged();
  }

  // The renames are written through; a directory has nothing more to push.
  void FlushDirectory(const std::string& dosName) override { Map(dosName, "flush"); }

  void CheckWritable(const std::string& dosName) override {
    const std::string host = Map(dosName, "write");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(host, data)) {
      const DWORD error = GetLastError();
      if (NotFound(error)) return;
      throw FileError("stat", dosName, host, Reason(error));
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw FileError("write", dosName, host, Reason(ERROR_DIRECTORY));
    if (fault_) {
      if (const int error = fault_("access", host)) throw FileError("write", dosName, host, std::strerror(error));
    }
    if (descriptors_.count(host) != 0 && descriptors_[host]->writable) return;
    // Opened for writing and let go at once: what the run's open would meet,
    // a read-only file or one that another program is writing.
    const HANDLE h = Open(host, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) throw FileError("write", dosName, host, Reason(GetLastError()));
    CloseHandle(h);
  }

  void CheckCreatable(const std::string& dosName) override {
    const std::string host = Map(dosName, "create");
    const std::string dir = ParentDirectory(host);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(dir, data)) return;  // no directory at all is for the first open to report
    if (fault_) {
      if (const int error = fault_("access", dir)) throw FileError("create", dosName, host, std::strerror(error));
    }
    // A file made and deleted at once: the one sure test of a directory's rights.
    const std::string probe = host + ".k4chk";
    const HANDLE h = CreateFileW(LongPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) throw FileError("create", dosName, host, Reason(error));
      return;
    }
    CloseHandle(h);
  }

  bool Exists(const std::string& dosName) override {
    const std::string host = Map(dosName, "stat");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (Attributes(host, data)) return true;
    const DWORD error = GetLastError();
    if (NotFound(error)) return false;
    throw FileError("stat", dosName, host, Reason(error));
  }

  std::int64_t Size(const std::string& dosName) override {
    const std::string host = Map(dosName, "stat");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(host, data)) throw FileError("stat", dosName, host, Reason(GetLastError()));
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  }

  FileIdentity Identify(const std::string& dosName) override {
    const std::string host = Map(dosName, "stat");
    // The file a link leads to, as opening follows it.
    const HANDLE h = CreateFileW(LongPath(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    const DWORD error = known ? 0 : GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!known) throw FileError("stat", dosName, host, Reason(error));
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return identity;
  }

  std::int64_t FreeSpace(const std::string& dosName) override {
    const std::string dir = ParentDirectory(Map(dosName, "stat"));
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(LongPath(dir + "\\").c_str(), &available, nullptr, nullptr)) {
      throw FileError("stat", dosName, dir, Reason(GetLastError()));
    }
    return static_cast<std::int64_t>(available.QuadPart);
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
  const std::string& Map(const std::string& dosName, const char* operation) {
    if (auto it = paths_.find(dosName); it != paths_.end()) return it->second;
    std::string host = MapDosName(dosName, operation, getenv_, fault_);
    return paths_.emplace(dosName, std::move(host)).first->second;
  }

  // Two spellings of one name, as a rename that changes only the case has.
  static bool SameName(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(win::Wide(a).c_str(), -1, win::Wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
  }

  void EntriesChanged() { paths_.clear(); }

  void Moved(const std::string& fromHost, const std::string& toHost) {
    EntriesChanged();
    DropKept(fromHost);
    DropKept(toHost);
  }

  DescriptorPtr Made(HANDLE handle, bool writable, const std::string& dosName, const std::string& host) {
    auto d = std::make_shared<Descriptor>(handle, writable, budget_);
    if (d->fd < 0) throw FileError("open", dosName, host, "no room for another open file");
    d->dosName = dosName;
    d->hostPath = host;
    return d;
  }

  void Release(DescriptorPtr d) {
    if (!d || d.use_count() > 1 || d->fd < 0) return;
    DWORD error = fault_ ? static_cast<DWORD>(fault_("close", d->hostPath)) : 0;
    const DWORD closed = d->Close();
    if (error != 0) throw FileError("close", d->dosName, d->hostPath, std::strerror(static_cast<int>(error)));
    if (closed != 0) throw FileError("close", d->dosName, d->hostPath, Reason(closed));
  }

  void DropKept(const std::string& host) {
    auto it = descriptors_.find(host);
    if (it == descriptors_.end()) return;
    DescriptorPtr d = std::move(it->second);
    descriptors_.erase(it);
    Release(std::move(d));
  }

  FileHandle OpenHandle(const std::string& dosName, int recordLength, bool create) {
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
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (Attributes(host, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw FileError("open", dosName, host, Reason(ERROR_DIRECTORY));
    }
    HANDLE handle = Open(host, GENERIC_READ | GENERIC_WRITE, kShareOthersRead, OPEN_EXISTING);
    bool writable = true;
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    DWORD refusal = ERROR_ACCESS_DENIED;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      // A read-only file: writes fail later.
      handle = Open(host, GENERIC_READ, kShareOthersRead, OPEN_EXISTING);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      writable = false;
    } else if (error == ERROR_SHARING_VIOLATION) {
      // Another writer has it open (another program, or other services of
      // this one): it can still be read, and a write says why it cannot be.
      handle = Open(host, GENERIC_READ, kShareAll, OPEN_EXISTING);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      writable = false;
      refusal = ERROR_SHARING_VIOLATION;
    } else if (NotFound(error) && create) {
      handle = Open(host, GENERIC_READ | GENERIC_WRITE, kShareOthersRead, CREATE_NEW);
      if (handle == INVALID_HANDLE_VALUE) throw FileError("create", dosName, host, Reason(GetLastError()));
      error = 0;
      EntriesChanged();
    }
    if (handle == INVALID_HANDLE_VALUE) throw FileError("open", dosName, host, Reason(error));
    auto d = Made(handle, writable, dosName, host);
    d->refusal = refusal;
    descriptors_[host] = d;
    return d;
  }

  OpenFile& Get(FileHandle h, const char* operation) {
    if (h < 1 || static_cast<std::size_t>(h) > handles_.size() || !handles_[static_cast<std::size_t>(h - 1)].inUse) {
      throw FileError(operation, "handle " + std::to_string(h), "none", "no such open file");
    }
    return handles_[static_cast<std::size_t>(h - 1)];
  }

  void TrimDescriptors() {
    if (descriptors_.size() <= kDescriptorLimit) return;
    for (const std::string& path : UnusedKept()) DropKept(path);
  }

  std::vector<std::string> UnusedKept() const {
    std::vector<std::string> paths;
    for (const auto& [path, d] : descriptors_) {
      if (d.use_count() == 1) paths.push_back(path);
    }
    return paths;
  }

  // Before the first change of a file: when it has other names, this name
  // gets a copy of its own, made beside it and moved over it (the handle is
  // let go of for the move and opened again).
  void SeparateNames(OpenFile& f) {
    Descriptor& d = *f.descriptor;
    const std::string temp = f.hostPath + ".k4tmp";
    DeleteFileW(LongPath(temp).c_str());
    if (Links(d.handle()) > 1) {
      CopyFile(f.dosName, f.hostPath, f.dosName, temp);
      d.cache.Disable();
      if (const DWORD error = d.Close()) throw FileError("close", f.dosName, f.hostPath, Reason(error));
      if (const DWORD error = PutInPlace(temp, f.hostPath)) {
        DeleteFileW(LongPath(temp).c_str());
        throw FileError("write", f.dosName, f.hostPath, Reason(error));
      }
      const HANDLE handle = Open(f.hostPath, GENERIC_READ | GENERIC_WRITE, kShareOthersRead, OPEN_EXISTING);
      if (handle == INVALID_HANDLE_VALUE) throw FileError("open", f.dosName, f.hostPath, Reason(GetLastError()));
      d.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
      if (d.fd < 0) {
        CloseHandle(handle);
        throw FileError("open", f.dosName, f.hostPath, "no room for another open file");
      }
    }
    d.linksChecked = true;
  }

  // Copies a file byte for byte to a new file at target, flushed to disk.
  void CopyFile(const std::string& fromDos, const std::string& fromHost, const std::string& toDos,
                const std::string& target) {
    const HANDLE in = Open(fromHost, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (in == INVALID_HANDLE_VALUE) throw FileError("link", fromDos, fromHost, Reason(GetLastError()));
    CacheBudget none{0};
    Descriptor source(in, false, none);
    const HANDLE out = Open(target, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (out == INVALID_HANDLE_VALUE) throw FileError("link", toDos, target, Reason(GetLastError()));
    Descriptor copy(out, true, none);
    std::vector<std::uint8_t> buffer(1 << 16);
    std::uint64_t offset = 0;
    DWORD error = 0;
    for (;;) {
      const ssize_t got = ReadFully(source.fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (got < 0) {
        const DWORD reason = GetLastError();
        copy.Close();
        DeleteFileW(LongPath(target).c_str());
        throw FileError("read", fromDos, fromHost, Reason(reason));
      }
      if (got == 0) break;
      if ((error = WriteFully(copy.handle(), buffer.data(), static_cast<std::size_t>(got), offset)) != 0) break;
      offset += static_cast<std::uint64_t>(got);
    }
    if (error == 0 && !FlushFileBuffers(copy.handle())) error = GetLastError();
    const DWORD closed = copy.Close();
    if (error == 0) error = closed;
    if (error != 0) {
      DeleteFileW(LongPath(target).c_str());
      throw FileError("write", toDos, target, Reason(error));
    }
  }

  std::function<const char*(const char*)> getenv_;
  HostFault fault_;
  CacheBudget budget_;
  std::unordered_map<std::string, std::string> paths_;
  std::unordered_map<std::string, DescriptorPtr> descriptors_;
  std::vector<OpenFile> handles_;
  std::vector<FileHandle> free_;
  win::DatabaseLocks locks_;  // last, so that the locks go first
};

}  // namespace

void ReplaceHostFile(const std::string& beside, const std::string& target) {
  if (const DWORD error = PutInPlace(beside, target)) throw FileError("rename", beside, target, Reason(error));
}

// The spelling of the directory given matters only where names differ by
// case alone, which Windows file systems do not let them.
std::unique_ptr<FileServices> MakeHostFileServices(std::function<const char*(const char*)> getenv,
                                                  HostFault fault, const std::string& /*spelling*/) {
  return std::make_unique<HostFileServices>(std::move(getenv), std::move(fault));
}

}  // namespace k4
