// The DOS file services over Win32 files.
//
// What every host shares (the kept handles, the programs' handles, the
// mapping of names, the locks) is KeptFileServices; this is the Win32
// calls. A file is opened sharing reads and deletion but not writing, so
// that no other program writes to the database while a run has it open;
// the services' own second opens (a copy's source) share everything. A name is replaced with MoveFileExW and
// write-through; a kept copy is a copy, flushed, never a hard link, and a
// file that already has other names gets a copy of its own before its
// first change, so a write through one name never shows through another.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "kept_files.h"
#include "read_cache.h"
#include "win_text.h"

namespace k4 {

namespace {

using win::LongPath;
using win::Reason;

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

class HostFileServices final : public KeptFileServices<Descriptor> {
 public:
  // The spelling of the directory given matters only where names differ by
  // case alone, which Windows file systems do not let them.
  HostFileServices(std::function<const char*(const char*)> getenv, HostFault fault)
      : KeptFileServices(std::move(getenv), std::move(fault), "") {}

  void Flush(FileHandle h) override {
    OpenFile& f = Get(h, "flush");
    if (f.descriptor->writable && !FlushFileBuffers(f.descriptor->handle())) {
      throw FileError("flush", f.dosName, f.hostPath, Reason(GetLastError()));
    }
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
    const auto [fromHost, toHost] = MapPair(from, to, "rename");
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
    const auto [fromHost, toHost] = MapPair(from, to, "rename");
    if (fromHost == toHost) return;
    // A name that is open cannot be replaced: both let go of first.
    DropKept(fromHost);
    DropKept(toHost);
    if (const DWORD error = PutInPlace(fromHost, toHost)) throw FileError("rename", from, fromHost, Reason(error));
    Moved(fromHost, toHost);
  }

  void KeepCopy(const std::string& from, const std::string& to) override {
    const auto [fromHost, toHost] = MapPair(from, to, "link");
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

 private:
  // Two spellings of one name, as a rename that changes only the case has.
  static bool SameName(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(win::Wide(a).c_str(), -1, win::Wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
  }

  DescriptorPtr Made(HANDLE handle, bool writable, const std::string& dosName, const std::string& host) {
    auto d = std::make_shared<Descriptor>(handle, writable, budget_);
    if (d->fd < 0) throw FileError("open", dosName, host, "no room for another open file");
    d->dosName = dosName;
    d->hostPath = host;
    return d;
  }

  DescriptorPtr OpenDescriptor(const std::string& dosName, const std::string& host, bool create) override {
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
    return d;
  }

  std::string ReadFailure(ssize_t) override { return Reason(GetLastError()); }
  std::string Refusal(const Descriptor& d) override { return Reason(d.refusal); }
  std::string WriteAt(Descriptor& d, const std::uint8_t* data, std::size_t size, off_t offset) override {
    const DWORD error = WriteFully(d.handle(), data, size, static_cast<std::uint64_t>(offset));
    return error == 0 ? std::string() : Reason(error);
  }
  std::string CloseFailure(Descriptor& d) override {
    const DWORD error = d.Close();
    return error == 0 ? std::string() : Reason(error);
  }

  // The copy is made beside the file and moved over it (the handle is let
  // go of for the move and opened again).
  void SeparateNames(OpenFile& f) override {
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

};

}  // namespace

void ReplaceHostFile(const std::string& beside, const std::string& target) {
  if (const DWORD error = PutInPlace(beside, target)) throw FileError("rename", beside, target, Reason(error));
}

std::unique_ptr<FileServices> MakeHostFileServices(std::function<const char*(const char*)> getenv,
                                                  HostFault fault, const std::string& /*spelling*/) {
  return std::make_unique<HostFileServices>(std::move(getenv), std::move(fault));
}

}  // namespace k4
