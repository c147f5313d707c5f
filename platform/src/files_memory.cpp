// The DOS file services kept in memory, for tests: the same rules as on the
// host, with every file a byte string under its case-blind DOS name.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

// Stands in every FileError where the host services would give a host path, as files here have
// none.
constexpr const char* kHostPath = "memory";
constexpr const char* kMissing = "No such file or directory";
constexpr const char* kDenied = "Permission denied";

// The key of the directory that holds a key: up to its last separator.
std::string DirectoryOf(const std::string& key) {
  // The separator stays on, so "C:\DATA\A.DAT" gives "C:\DATA\", the form in which
  // SetReadOnlyDirectory stores its marks.
  const std::size_t cut = key.find_last_of('\\');
  return cut == std::string::npos ? "" : key.substr(0, cut + 1);
}

}  // namespace

std::unique_ptr<MemoryFileServices> MakeMemoryFileServices() {
  return std::make_unique<MemoryFileServices>();
}

// Every lookup goes through this key, so "c:/data//a.dat" and "C:\DATA\A.DAT" are one file. No
// drive or current directory is filled in: "A.DAT" and "C:\A.DAT" remain two files.
std::string MemoryFileServices::Key(const std::string& dosName) {
  std::string key;
  key.reserve(dosName.size());
  for (char c : dosName) {
    if (c == '/') c = '\\';
    c = AsciiUpper(c);
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;  // "A\\B" names "A\B"
    key.push_back(c);
  }
  return key;
}

MemoryFileServices::Open& MemoryFileServices::Get(FileHandle h, const char* operation) {
  auto it = open_.find(h);
  if (it == open_.end()) {
    throw FileError(operation, "handle " + std::to_string(h), kHostPath, "no such open file");
  }
  return it->second;
}

FileHandle MemoryFileServices::OpenHandle(const std::string& dosName, int recordLength, bool create) {
  const std::string key = Key(dosName);
  if (recordLength < 0) throw FileError("open", dosName, kHostPath, "bad record length");
  if (files_.find(key) == files_.end()) {
    if (!create) throw FileError("open", dosName, kHostPath, kMissing);
    // Only making a new entry needs the directory; a file already there opens even when its
    // directory is read-only.
    NeedWritableDirectory(dosName, "create");
    files_[key];
  }
  FileHandle h = 1;
  while (open_.count(h) != 0) ++h;  // the lowest free handle, as DOS gives
  // The handle holds the key, not the bytes. Each transfer looks the file up again, so a file
  // deleted while open fails as missing, and a replaced one shows its new bytes.
  open_[h] = Open{key, recordLength, 0, dosName};
  return h;
}

FileHandle MemoryFileServices::OpenRecords(const std::string& dosName, int recordLength) {
  return OpenHandle(dosName, recordLength, false);
}

FileHandle MemoryFileServices::OpenOrCreateRecords(const std::string& dosName, int recordLength) {
  return OpenHandle(dosName, recordLength, true);
}

FileHandle MemoryFileServices::OpenBytes(const std::string& dosName) {
  return OpenHandle(dosName, 0, false);
}

void MemoryFileServices::ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) {
  const Open& f = Get(h, "read");
  if (n < 1) throw FileError("read", f.dosName, kHostPath, "no record " + std::to_string(n));
  auto file = files_.find(f.key);
  if (file == files_.end()) throw FileError("read", f.dosName, kHostPath, kMissing);
  const ByteString& bytes = file->second;
  // Records count from 1: with length 128, record 3 starts at byte 256. The product is widened
  // first so that a high record number does not overflow int.
  const std::int64_t offset = static_cast<std::int64_t>(n - 1) * f.recordLength;
  // Clearing the whole buffer first covers short and absent records alike. In a 300-byte file, a
  // 128-byte read of record 3 copies 44 bytes and leaves 84 zeros.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (offset >= static_cast<std::int64_t>(bytes.size())) return;
  const std::size_t count =
      std::min(out.size(), bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(out.data(), bytes.data() + offset, count);
}

void MemoryFileServices::WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) {
  const Open& f = Get(h, "write");
  if (n < 1) throw FileError("write", f.dosName, kHostPath, "no record " + std::to_string(n));
  auto file = files_.find(f.key);
  if (file == files_.end()) throw FileError("write", f.dosName, kHostPath, kMissing);
  // The mark is tested at the write, not at the open, so a read-only file can still be opened and
  // read.
  if (readOnlyFiles_.count(f.key) != 0) throw FileError("write", f.dosName, kHostPath, kDenied);
  ByteString& data = file->second;
  const std::size_t offset = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(f.recordLength);
  // Writing beyond the end fills the gap with zeros: 128 bytes as record 3 of an empty file make
  // it 384 bytes long, the first 256 zero. A write never shortens the file.
  if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

void MemoryFileServices::ReadBytes(FileHandle h, std::span<std::uint8_t> out) {
  Open& f = Get(h, "read");
  auto file = files_.find(f.key);
  if (file == files_.end()) throw FileError("read", f.dosName, kHostPath, kMissing);
  const ByteString& bytes = file->second;
  // All or nothing, unlike ReadRecord: at position 8 of a 10-byte file, asking for 4 bytes gives
  // end 12 and throws, with the position still 8.
  const std::int64_t end = f.position + static_cast<std::int64_t>(out.size());
  if (end > static_cast<std::int64_t>(bytes.size())) {
    throw FileError("read", f.dosName, kHostPath, "file ends before byte " + std::to_string(end));
  }
  std::memcpy(out.data(), bytes.data() + f.position, out.size());
  f.position = end;
}

// There is nothing to sync, but a handle that is not open must still throw.
void MemoryFileServices::Flush(FileHandle h) { Get(h, "flush"); }

void MemoryFileServices::Close(FileHandle h) {
  // Called for its check alone: closing a handle twice throws instead of passing unnoticed.
  Get(h, "close");
  open_.erase(h);
}

void MemoryFileServices::NeedWritableDirectory(const std::string& dosName, const char* operation) const {
  // The match is exact, so a mark on "C:\DATA\" does not cover files in "C:\DATA\OLD\".
  if (readOnlyDirectories_.count(DirectoryOf(Key(dosName))) != 0) {
    throw FileError(operation, dosName, kHostPath, kDenied);
  }
}

void MemoryFileServices::CreateEmpty(const std::string& dosName) {
  const std::string key = Key(dosName);
  // Emptying an existing file leaves the directory entries alone, so only a new name needs a
  // writable directory.
  if (files_.count(key) == 0) NeedWritableDirectory(dosName, "create");
  if (readOnlyFiles_.count(key) != 0) throw FileError("create", dosName, kHostPath, kDenied);
  files_[key].clear();
}

// Deleting depends on the directory, not on the file's own read-only mark. That mark belongs to
// the name and outlives the file.
void MemoryFileServices::Delete(const std::string& dosName) {
  if (files_.count(Key(dosName)) == 0) throw FileError("delete", dosName, kHostPath, kMissing);
  NeedWritableDirectory(dosName, "delete");
  files_.erase(Key(dosName));
}

void MemoryFileServices::Rename(const std::string& from, const std::string& to) {
  auto source = files_.find(Key(from));
  if (source == files_.end()) throw FileError("rename", from, kHostPath, kMissing);
  NeedWritableDirectory(from, "rename");
  NeedWritableDirectory(to, "rename");
  // This also refuses a rename of a file to its own name, which Replace accepts.
  if (files_.count(Key(to)) != 0) throw FileError("rename", to, kHostPath, "file exists");
  // The bytes are taken out before the erase, which destroys the entry and leaves the iterator
  // invalid.
  ByteString bytes = std::move(source->second);
  files_.erase(source);
  files_[Key(to)] = std::move(bytes);
}

void MemoryFileServices::Replace(const std::string& from, const std::string& to) {
  auto source = files_.find(Key(from));
  if (source == files_.end()) throw FileError("rename", from, kHostPath, kMissing);
  // Tested after the lookup and before the directories: a missing source still throws, while
  // replacing a file with itself succeeds even in a read-only directory.
  if (Key(from) == Key(to)) return;
  NeedWritableDirectory(from, "rename");
  NeedWritableDirectory(to, "rename");
  ByteString bytes = std::move(source->second);
  files_.erase(source);
  files_[Key(to)] = std::move(bytes);
}

void MemoryFileServices::KeepCopy(const std::string& from, const std::string& to) {
  auto source = files_.find(Key(from));
  if (source == files_.end()) throw FileError("link", from, kHostPath, kMissing);
  if (Key(from) == Key(to)) return;
  NeedWritableDirectory(to, "link");
  // A real copy, so a later write through one name never shows through the other. Only the
  // target's directory has to be writable.
  ByteString copy = source->second;
  files_[Key(to)] = std::move(copy);
}

void MemoryFileServices::FlushDirectory(const std::string&) {}

// A missing file passes even if its name is marked, since there is nothing yet to refuse the
// write.
void MemoryFileServices::CheckWritable(const std::string& dosName) {
  const std::string key = Key(dosName);
  if (files_.count(key) != 0 && readOnlyFiles_.count(key) != 0) throw FileError("write", dosName, kHostPath, kDenied);
}

void MemoryFileServices::CheckCreatable(const std::string& dosName) { NeedWritableDirectory(dosName, "create"); }

void MemoryFileServices::SetReadOnly(const std::string& dosName) { readOnlyFiles_.insert(Key(dosName)); }

void MemoryFileServices::SetReadOnlyDirectory(const std::string& dosDirectory) {
  std::string key = Key(dosDirectory);
  // With the separator added, "C:\DATA" and "C:\DATA\" set the same mark, and it compares equal to
  // what DirectoryOf returns.
  if (key.empty() || key.back() != '\\') key += '\\';
  readOnlyDirectories_.insert(key);
}

bool MemoryFileServices::Exists(const std::string& dosName) { return files_.count(Key(dosName)) != 0; }

std::int64_t MemoryFileServices::Size(const std::string& dosName) {
  auto file = files_.find(Key(dosName));
  if (file == files_.end()) throw FileError("stat", dosName, kHostPath, kMissing);
  return static_cast<std::int64_t>(file->second.size());
}

// Sets the contents directly, past both kinds of read-only mark, so a test can fill a file that
// the services may not write.
void MemoryFileServices::SetFile(const std::string& dosName, ByteString bytes) {
  files_[Key(dosName)] = std::move(bytes);
}

// Hands out a copy; a missing file gives nullopt, which keeps it apart from an empty one.
std::optional<ByteString> MemoryFileServices::GetFile(const std::string& dosName) const {
  auto file = files_.find(Key(dosName));
  if (file == files_.end()) return std::nullopt;
  return file->second;
}

// Counts handles not yet closed, so a test can tell whether the code under it closed all it
// opened.
int MemoryFileServices::openHandles() const { return static_cast<int>(open_.size()); }

}  // namespace k4
