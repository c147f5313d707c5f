// File services kept in memory, for tests: the same behaviour as the host
// services (missing files are errors, DOS rename refuses an existing name,
// a file or directory the user may not write refuses changes), with files
// keyed by their DOS name without regard to case and separator.
#pragma once

#include <cstdint>
#include <map>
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

  Open& Get(FileHandle h, const char* operation);
  FileHandle OpenHandle(const std::string& dosName, int recordLength, bool create);
  // Throws the host's refusal when the directory of dosName is read-only.
  void NeedWritableDirectory(const std::string& dosName, const char* operation) const;
};

}  // namespace k4
