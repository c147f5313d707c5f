// File services kept in memory, for tests: the same behaviour as the host
// services (missing files are errors, DOS rename refuses an existing name,
// a file or directory the user may not write refuses changes), with files
// keyed by their DOS name without regard to case and separator.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

using ByteString = std::vector<std::uint8_t>;

class MemoryFileServices : public FileServices {
 public:
  FileHandle OpenRecords(const std::string& dosName, int recordLength) override;
  FileHandle OpenOrCreateRecords(const std::string& dosName, int recordLength) override;
  void ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) override;
  void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) override;
  FileHandle OpenBytes(const std::string& dosName) override;
  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override;
  void Flush(FileHandle h) override;
  void Close(FileHandle h) override;
  void CreateEmpty(const std::string& dosName) override;
  void Delete(const std::string& dosName) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Replace(const std::string& from, const std::string& to) override;
  void KeepCopy(const std::string& from, const std::string& to) override;
  void FlushDirectory(const std::string& dosName) override;
  void CheckWritable(const std::string& dosName) override;
  void CheckCreatable(const std::string& dosName) override;
  bool Exists(const std::string& dosName) override;
  std::int64_t Size(const std::string& dosName) override;
  std::string HostPath(const std::string&) override { return "memory"; }
  FileIdentity Identify(const std::string& dosName) override;
  std::int64_t FreeSpace(const std::string& dosName) override;
  // The lock table is these services' own and is shared with every
  // AnotherProcess over them; these services are process 1.
  void LockDatabase(const std::string& dosDirectory, const std::string& program) override;
  void UnlockDatabase(const std::string& dosDirectory) override;
  std::optional<LockHolder> LockHolderOf(const std::string& dosDirectory) override;

  // For tests: what a power cut leaves. Each file holds what it held at
  // its last Flush (a file made and never flushed holds nothing) under the
  // names its directory had at its last FlushDirectory; files put with
  // SetFile count as flushed, entries and all. Every handle is gone and
  // every lock let go, as at the end of every process.
  void CutPower();
  // For tests: a volume of `bytes` in all. A write, a copy or a new file
  // that would take the files above it fails with "No space left on
  // device" and changes nothing; FreeSpace tells what is left. Negative:
  // no limit (the default; FreeSpace then tells 1 GiB).
  void SetCapacity(std::int64_t bytes) { capacity_ = bytes; }
  // For tests: the time a lock taken from now on gives as its "since".
  void SetClock(std::string since) { clock_ = std::move(since); }
  // For tests: another process over the same files, with its own process
  // id (above 1), its own handles and its own hold on the locks; it lets
  // go of its handles and locks when destroyed, as a process does when it
  // ends however it ends. Everything else passes to these services.
  std::unique_ptr<FileServices> AnotherProcess(long processId);
  // The lock operations of a given process.
  void LockAs(long processId, const std::string& dosDirectory, const std::string& program);
  void UnlockAs(long processId, const std::string& dosDirectory);
  std::optional<LockHolder> HolderFor(long processId, const std::string& dosDirectory) const;
  void UnlockAll(long processId);

  // For tests: put, get and list whole files.
  void SetFile(const std::string& dosName, ByteString bytes);
  std::optional<ByteString> GetFile(const std::string& dosName) const;
  // Every file as (key, bytes); the key is the upper-cased DOS name with "\".
  const std::map<std::string, ByteString>& files() const { return files_; }
  int openHandles() const;
  // For tests: a file whose records cannot be written nor the file emptied
  // (it still opens, as on the host), and a directory (a DOS name ending
  // with "\") in which no file can be made, deleted, renamed or linked.
  void SetReadOnly(const std::string& dosName);
  void SetReadOnlyDirectory(const std::string& dosDirectory);

  // The key a DOS name is stored under.
  static std::string Key(const std::string& dosName);

 private:
  struct Open {
    std::string key;
    int recordLength = 0;
    std::int64_t position = 0;
    std::string dosName;  // as the caller wrote it, for error reports
  };
  std::map<std::string, ByteString> files_;
  std::map<FileHandle, Open> open_;
  std::set<std::string> readOnlyFiles_, readOnlyDirectories_;  // keys

  // What survives a power cut: the files by their own numbers (the
  // identity's inode), each file's bytes at its last flush, and the
  // directory entries at the last flush of each directory.
  std::map<std::string, std::uint64_t> ids_;      // key -> file number, now
  std::map<std::string, std::uint64_t> entries_;  // key -> file number, flushed
  std::map<std::uint64_t, ByteString> flushed_;   // file number -> bytes at its last flush
  std::uint64_t nextId_ = 1;
  std::int64_t capacity_ = -1;
  struct Lock {
    long processId;
    LockHolder holder;
  };
  std::map<std::string, Lock> locks_;  // directory key -> holder
  std::string clock_ = "2000-01-01 00:00:00";

  std::uint64_t NewFile(const std::string& key, ByteString flushedBytes);
  // Throws "No space left on device" for `operation` on dosName when the
  // files would grow by `growth` bytes beyond the capacity.
  void NeedRoom(std::int64_t growth, const char* operation, const std::string& dosName) const;
  std::int64_t UsedBytes() const;

  Open& Get(FileHandle h, const char* operation);
  FileHandle OpenHandle(const std::string& dosName, int recordLength, bool create);
  // Throws the host's refusal when the directory of dosName is read-only.
  void NeedWritableDirectory(const std::string& dosName, const char* operation) const;
};

}  // namespace k4
