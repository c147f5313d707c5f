// The DOS file services kept in memory, for tests: the same rules as on the
// host, with every file a byte string under its case-blind DOS name.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/forwarding_files.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

// Keeps DOS files as byte strings in maps and models what a power cut would leave of them. Names
// pass through Key first, so that the maps agree on one spelling. files_ holds the contents as
// programs see them now, and ids_ ties a name to a number that follows the file through a rename.
// Flush saves contents under that number in flushed_, FlushDirectory saves names in entries_, and
// CutPower rebuilds the state from those two. Locks are held per process number, and MemoryProcess
// lends the same maps to a second process.
constexpr const char* kHostPath = "memory";
constexpr const char* kMissing = "No such file or directory";
constexpr const char* kDenied = "Permission denied";
constexpr const char* kNoSpace = "No space left on device";
// What FreeSpace reports when capacity_ is negative, which stands for no limit: 1073741824 bytes.
constexpr std::int64_t kUnlimitedFree = std::int64_t{1} << 30;

// The key of the directory that holds a key: up to its last separator.
std::string DirectoryOf(const std::string& key) {
  const std::size_t cut = key.find_last_of('\\');
  // The separator stays in the result: "C:\DATA\A.DAT" gives "C:\DATA\", and a bare "A.DAT" gives
  // the empty key.
  return cut == std::string::npos ? "" : key.substr(0, cut + 1);
}

}  // namespace

std::unique_ptr<MemoryFileServices> MakeMemoryFileServices() {
  return std::make_unique<MemoryFileServices>();
}

// Two spellings of a name must give one key, or the maps would hold the file twice:
// "c:/data//a.dat" becomes "C:\DATA\A.DAT".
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

// The reference points into open_, so it must not be used once the handle is closed. A handle that
// is not open throws here, before the caller touches the file maps.
MemoryFileServices::Open& MemoryFileServices::Get(FileHandle h, const char* operation) {
  auto it = open_.find(h);
  if (it == open_.end()) {
    throw FileError(operation, "handle " + std::to_string(h), kHostPath, "no such open file");
  }
  return it->second;
}

FileHandle MemoryFileServices::OpenHandle(const std::string& dosName, int recordLength, bool create) {
  const std::string key = Key(dosName);
  // Checked before anything is created, so a refused open leaves no file behind. Zero passes, as
  // OpenBytes uses it.
  if (recordLength < 0) throw FileError("open", dosName, kHostPath, "bad record length");
  if (files_.find(key) == files_.end()) {
    if (!create) throw FileError("open", dosName, kHostPath, kMissing);
    NeedWritableDirectory(dosName, "create");
    files_[key];
    // The new file counts as flushed while still empty: unless Flush follows, a power cut leaves
    // it with no bytes, and with no name either until FlushDirectory has run.
    NewFile(key, {});
  }
  // With handles 1 and 3 open the loop stops at 2. Processes made by AnotherProcess draw from the
  // same numbers.
  FileHandle h = 1;
  while (open_.count(h) != 0) ++h;  // the lowest free handle, as DOS gives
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
  // Records count from 1: record 3 of length 128 starts at byte 256. The product is taken in 64
  // bits, as a large n would overflow an int.
  const std::int64_t offset = static_cast<std::int64_t>(n - 1) * f.recordLength;
  // Cleared first, so that a record past the end reads as zeros and a partial one is padded: with
  // 300 bytes in the file and offset 256, 44 bytes are copied and the other 84 of 128 stay zero.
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
  // The mark is looked at when writing and not when opening, so a read-only file can still be
  // opened and read.
  if (readOnlyFiles_.count(f.key) != 0) throw FileError("write", f.dosName, kHostPath, kDenied);
  ByteString& data = file->second;
  const std::size_t offset = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(f.recordLength);
  // Writing past the end grows the file and fills the gap with zeros. With 100 bytes present, a
  // 128-byte record at offset 256 needs 384, so room is asked for 284 more. NeedRoom throws before
  // the resize, so a full disk leaves the contents as they were.
  if (data.size() < offset + bytes.size()) {
    NeedRoom(static_cast<std::int64_t>(offset + bytes.size() - data.size()), "write", f.dosName);
    data.resize(offset + bytes.size(), 0);
  }
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

void MemoryFileServices::ReadBytes(FileHandle h, std::span<std::uint8_t> out) {
  Open& f = Get(h, "read");
  auto file = files_.find(f.key);
  if (file == files_.end()) throw FileError("read", f.dosName, kHostPath, kMissing);
  const ByteString& bytes = file->second;
  const std::int64_t end = f.position + static_cast<std::int64_t>(out.size());
  // All or nothing: at position 90 of a 100-byte file, asking for 16 gives end 106 and throws, and
  // the position stays at 90.
  if (end > static_cast<std::int64_t>(bytes.size())) {
    throw FileError("read", f.dosName, kHostPath, "file ends before byte " + std::to_string(end));
  }
  std::memcpy(out.data(), bytes.data() + f.position, out.size());
  f.position = end;
}

void MemoryFileServices::Flush(FileHandle h) {
  const Open& f = Get(h, "flush");
  auto file = files_.find(f.key);
  // Saved under the id and not the name, so the flushed bytes stay with the file through a later
  // rename. A key that no longer has a file is passed over without an error.
  if (file != files_.end()) flushed_[ids_[f.key]] = file->second;
}

void MemoryFileServices::Close(FileHandle h) {
  // Called for its check alone: closing a handle that is not open throws.
  Get(h, "close");
  open_.erase(h);
}

void MemoryFileServices::NeedWritableDirectory(const std::string& dosName, const char* operation) const {
  if (readOnlyDirectories_.count(DirectoryOf(Key(dosName))) != 0) {
    throw FileError(operation, dosName, kHostPath, kDenied);
  }
}

void MemoryFileServices::CreateEmpty(const std::string& dosName) {
  const std::string key = Key(dosName);
  // Only a new name needs a writable directory and a new id. An existing file keeps its id and
  // flushed bytes when emptied, so a power cut before the next Flush can bring the old contents
  // back.
  const bool made = files_.count(key) == 0;
  if (made) NeedWritableDirectory(dosName, "create");
  if (readOnlyFiles_.count(key) != 0) throw FileError("create", dosName, kHostPath, kDenied);
  files_[key].clear();
  if (made) NewFile(key, {});
}

void MemoryFileServices::Delete(const std::string& dosName) {
  if (files_.count(Key(dosName)) == 0) throw FileError("delete", dosName, kHostPath, kMissing);
  NeedWritableDirectory(dosName, "delete");
  files_.erase(Key(dosName));
  // Only the current state forgets the file. entries_ and flushed_ are left alone, so a name saved
  // earlier returns if the power is cut before FlushDirectory.
  ids_.erase(Key(dosName));
}

void MemoryFileServices::Rename(const std::string& from, const std::string& to) {
  auto source = files_.find(Key(from));
  if (source == files_.end()) throw FileError("rename", from, kHostPath, kMissing);
  NeedWritableDirectory(from, "rename");
  NeedWritableDirectory(to, "rename");
  // Unlike Replace, an existing target is refused, and so is renaming a file to its own name,
  // since that key is present too.
  if (files_.count(Key(to)) != 0) throw FileError("rename", to, kHostPath, "file exists");
  // The bytes are moved out first because the erase ends the life of what source points to.
  ByteString bytes = std::move(source->second);
  files_.erase(source);
  files_[Key(to)] = std::move(bytes);
  ids_[Key(to)] = ids_[Key(from)];
  ids_.erase(Key(from));
}

void MemoryFileServices::Replace(const std::string& from, const std::string& to) {
  auto source = files_.find(Key(from));
  if (source == files_.end()) throw FileError("rename", from, kHostPath, kMissing);
  // Without this return, the last step below would erase the id just stored under the same key.
  if (Key(from) == Key(to)) return;
  NeedWritableDirectory(from, "rename");
  NeedWritableDirectory(to, "rename");
  ByteString bytes = std::move(source->second);
  files_.erase(source);
  files_[Key(to)] = std::move(bytes);
  // The target name takes over the source's id, while entries_ keeps the old pairs until
  // FlushDirectory. A power cut in between therefore goes back to the names as last saved.
  ids_[Key(to)] = ids_[Key(from)];
  ids_.erase(Key(from));
}

void MemoryFileServices::KeepCopy(const std::string& from, const std::string& to) {
  auto source = files_.find(Key(from));
  if (source == files_.end()) throw FileError("link", from, kHostPath, kMissing);
  if (Key(from) == Key(to)) return;
  NeedWritableDirectory(to, "link");
  auto existing = files_.find(Key(to));
  // The copy takes the place of the old target, so only the difference needs room: 500 bytes over
  // a target of 300 ask for 200.
  const std::int64_t freed = existing == files_.end() ? 0 : static_cast<std::int64_t>(existing->second.size());
  NeedRoom(static_cast<std::int64_t>(source->second.size()) - freed, "link", to);
  ByteString copy = source->second;
  // A second name of the file on the host: what of it a power cut keeps is
  // what its first name keeps now.
  const ByteString durable = flushed_[ids_[Key(from)]];
  files_[Key(to)] = std::move(copy);
  // The copy gets an id of its own, so a later Flush of one name does not change what is saved for
  // the other.
  NewFile(Key(to), durable);
}

void MemoryFileServices::FlushDirectory(const std::string& dosName) {
  const std::string directory = DirectoryOf(Key(dosName));
  // Saved names of this directory are dropped before the current ones are added, which is how
  // deletions and renames become lasting. Only direct members match: for "C:\DATA\A.DAT" the
  // directory is "C:\DATA\", and "C:\DATA\SUB\B.DAT" is left out.
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = DirectoryOf(it->first) == directory ? entries_.erase(it) : std::next(it);
  }
  for (const auto& [key, id] : ids_) {
    if (DirectoryOf(key) == directory) entries_[key] = id;
  }
}

void MemoryFileServices::CheckWritable(const std::string& dosName) {
  const std::string key = Key(dosName);
  // A missing file passes, even when its name is marked read-only.
  if (files_.count(key) != 0 && readOnlyFiles_.count(key) != 0) throw FileError("write", dosName, kHostPath, kDenied);
}

void MemoryFileServices::CheckCreatable(const std::string& dosName) { NeedWritableDirectory(dosName, "create"); }

void MemoryFileServices::SetReadOnly(const std::string& dosName) { readOnlyFiles_.insert(Key(dosName)); }

void MemoryFileServices::SetReadOnlyDirectory(const std::string& dosDirectory) {
  std::string key = Key(dosDirectory);
  // DirectoryOf gives keys that end in a separator, so "c:\data" has to be stored as "C:\DATA\" to
  // match the files in it.
  if (key.empty() || key.back() != '\\') key += '\\';
  readOnlyDirectories_.insert(key);
}

bool MemoryFileServices::Exists(const std::string& dosName) { return files_.count(Key(dosName)) != 0; }

std::int64_t MemoryFileServices::Size(const std::string& dosName) {
  auto file = files_.find(Key(dosName));
  if (file == files_.end()) throw FileError("stat", dosName, kHostPath, kMissing);
  return static_cast<std::int64_t>(file->second.size());
}

// Puts a file in place as if it had long been on disk: contents and name both count as flushed, so
// it outlives CutPower. Neither capacity nor read-only marks are checked.
void MemoryFileServices::SetFile(const std::string& dosName, ByteString bytes) {
  const std::string key = Key(dosName);
  files_[key] = bytes;
  NewFile(key, std::move(bytes));
  entries_[key] = ids_[key];
}

// Ids count upward and are not handed out again, so bytes left in flushed_ by a deleted file
// cannot turn up under a new one.
std::uint64_t MemoryFileServices::NewFile(const std::string& key, ByteString flushedBytes) {
  const std::uint64_t id = nextId_++;
  ids_[key] = id;
  flushed_[id] = std::move(flushedBytes);
  return id;
}

std::int64_t MemoryFileServices::UsedBytes() const {
  std::int64_t used = 0;
  for (const auto& [key, bytes] : files_) used += static_cast<std::int64_t>(bytes.size());
  return used;
}

void MemoryFileServices::NeedRoom(std::int64_t growth, const char* operation, const std::string& dosName) const {
  // Filling the disk exactly is allowed: with capacity 1000 and 900 used, growth of 100 passes and
  // 101 throws. A negative capacity_ turns the check off.
  if (capacity_ >= 0 && growth > 0 && UsedBytes() + growth > capacity_) {
    throw FileError(operation, dosName, kHostPath, kNoSpace);
  }
}

FileIdentity MemoryFileServices::Identify(const std::string& dosName) {
  auto file = files_.find(Key(dosName));
  if (file == files_.end()) throw FileError("stat", dosName, kHostPath, kMissing);
  // The device is 0 for all files here, so the id alone tells them apart. It stays the same
  // through Rename and Replace.
  return FileIdentity{0, ids_[Key(dosName)], static_cast<std::int64_t>(file->second.size())};
}

std::int64_t MemoryFileServices::FreeSpace(const std::string&) {
  // SetFile can put in more than the capacity, so the difference is held at zero: capacity 100
  // with 150 used reports 0.
  return capacity_ < 0 ? kUnlimitedFree : std::max<std::int64_t>(0, capacity_ - UsedBytes());
}

// Goes back to what was flushed: names from entries_, contents from flushed_. Handles and locks of
// all processes go too, while read-only marks and the capacity stay.
void MemoryFileServices::CutPower() {
  std::map<std::string, ByteString> files;
  for (const auto& [key, id] : entries_) {
    auto durable = flushed_.find(id);
    files[key] = durable == flushed_.end() ? ByteString{} : durable->second;
  }
  files_ = std::move(files);
  // The surviving names get their old ids back, so that their flushed bytes are still found after
  // another cut.
  ids_ = entries_;
  open_.clear();
  locks_.clear();
}

namespace {
std::string DirectoryKey(const std::string& dosDirectory) {
  std::string key = MemoryFileServices::Key(dosDirectory);
  if (key.empty() || key.back() != '\\') key += '\\';
  return key;
}
// The process number the services themselves lock under. Another process needs a different one, or
// the two would share their locks.
constexpr long kFirstProcess = 1;
}  // namespace

void MemoryFileServices::LockAs(long processId, const std::string& dosDirectory, const std::string& program) {
  const std::string key = DirectoryKey(dosDirectory);
  auto held = locks_.find(key);
  if (held != locks_.end()) {
    // Locking again in the same process changes nothing: the program and time of the first lock
    // stand, and one unlock ends it.
    if (held->second.processId == processId) return;
    const LockHolder& h = held->second.holder;
    throw DatabaseBusy(dosDirectory, h.program, h.processId, h.since);
  }
  locks_[key] = Lock{processId, LockHolder{program, processId, clock_}};
}

void MemoryFileServices::UnlockAs(long processId, const std::string& dosDirectory) {
  auto held = locks_.find(DirectoryKey(dosDirectory));
  // Unlocking what is not locked, or what another process holds, does nothing.
  if (held != locks_.end() && held->second.processId == processId) locks_.erase(held);
}

std::optional<LockHolder> MemoryFileServices::HolderFor(long processId, const std::string& dosDirectory) const {
  auto held = locks_.find(DirectoryKey(dosDirectory));
  // A process is not told of its own lock, so an empty answer means that no one else holds the
  // directory.
  if (held == locks_.end() || held->second.processId == processId) return std::nullopt;
  return held->second.holder;
}

void MemoryFileServices::UnlockAll(long processId) {
  for (auto it = locks_.begin(); it != locks_.end();) {
    it = it->second.processId == processId ? locks_.erase(it) : std::next(it);
  }
}

void MemoryFileServices::LockDatabase(const std::string& dosDirectory, const std::string& program) {
  LockAs(kFirstProcess, dosDirectory, program);
}
void MemoryFileServices::UnlockDatabase(const std::string& dosDirectory) { UnlockAs(kFirstProcess, dosDirectory); }
std::optional<LockHolder> MemoryFileServices::LockHolderOf(const std::string& dosDirectory) {
  return HolderFor(kFirstProcess, dosDirectory);
}

namespace {

// A second process over the same files in memory: its own handles and
// locks, let go of at its end.
class MemoryProcess final : public ForwardingFileServices {
 public:
  MemoryProcess(MemoryFileServices& memory, long processId)
      : ForwardingFileServices(memory), memory_(memory), processId_(processId) {}
  ~MemoryProcess() override {
    // Handles still open are closed here. After CutPower they may be unknown, and the error is
    // caught because a destructor must not throw.
    for (const FileHandle h : handles_) {
      try {
        memory_.Close(h);
      } catch (const FileError&) {  // NOLINT(bugprone-empty-catch): gone with a power cut
      }
    }
    memory_.UnlockAll(processId_);
  }
  MemoryProcess(const MemoryProcess&) = delete;
  MemoryProcess& operator=(const MemoryProcess&) = delete;

  FileHandle OpenRecords(const std::string& n, int length) override {
    return Kept(memory_.OpenRecords(n, length));
  }
  FileHandle OpenOrCreateRecords(const std::string& n, int length) override {
    return Kept(memory_.OpenOrCreateRecords(n, length));
  }
  FileHandle OpenBytes(const std::string& n) override { return Kept(memory_.OpenBytes(n)); }
  void Close(FileHandle h) override {
    // Closed first: if that throws, h stays in the set and the destructor tries it again.
    memory_.Close(h);
    handles_.erase(h);
  }
  void LockDatabase(const std::string& dir, const std::string& program) override {
    memory_.LockAs(processId_, dir, program);
  }
  void UnlockDatabase(const std::string& dir) override { memory_.UnlockAs(processId_, dir); }
  std::optional<LockHolder> LockHolderOf(const std::string& dir) override {
    return memory_.HolderFor(processId_, dir);
  }

 private:
  FileHandle Kept(FileHandle h) {
    handles_.insert(h);
    return h;
  }
  MemoryFileServices& memory_;
  long processId_;
  std::set<FileHandle> handles_;
};

}  // namespace

// The result holds a reference to this object and uses it in its destructor, so it must be
// destroyed first.
std::unique_ptr<FileServices> MemoryFileServices::AnotherProcess(long processId) {
  return std::make_unique<MemoryProcess>(*this, processId);
}

std::optional<ByteString> MemoryFileServices::GetFile(const std::string& dosName) const {
  auto file = files_.find(Key(dosName));
  // Tells a missing file from an empty one, which gives an empty byte string.
  if (file == files_.end()) return std::nullopt;
  return file->second;
}

int MemoryFileServices::openHandles() const { return static_cast<int>(open_.size()); }

}  // namespace k4
