// Fault injection over other file services: count, log, and fail on cue.
#include "platform/faulty_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"

namespace k4 {

// Without a crash function the process ends by std::_Exit, which runs no destructors or exit
// handlers, so nothing gets tidied up on the way out. powerCut has no such default and may stay
// empty; Fail tests it before calling.
FaultyFileServices::FaultyFileServices(FileServices& inner, std::function<void()> crash,
                                       std::function<void()> powerCut)
    : ForwardingFileServices(inner),
      inner_(inner),
      crash_(crash ? std::move(crash) : [] { std::_Exit(137); }),
      powerCut_(std::move(powerCut)) {}

// The count of operations is not reset here, so k is a place in the running count: after 10
// operations, k = 12 hits the second one from now. With k = 5, kOnce has already been passed,
// while the repeating form hits the very next operation.
void FaultyFileServices::Arm(std::int64_t k, FaultKind kind, FaultRepeat repeat) {
  armedAt_ = k;
  kind_ = kind;
  repeat_ = repeat;
}

// Begin takes 0 or less as nothing armed; counting and logging go on.
void FaultyFileServices::Disarm() { armedAt_ = 0; }

// Called first by each counted operation; true means the caller must fail in place of doing its
// work. The entry is logged before the verdict, so the log also shows the operation that failed.
bool FaultyFileServices::Begin(const std::string& entry) {
  ++operations_;
  if (logging_) log_.push_back(entry);
  if (armedAt_ <= 0) return false;
  // Armed at 3, kOnce hits operation 3 alone; otherwise 3, 4, 5 and so on are hit until Disarm.
  const bool hit = repeat_ == FaultRepeat::kOnce ? operations_ == armedAt_ : operations_ >= armedAt_;
  // The callback runs just before the operation, which then goes ahead as usual; this is not
  // counted as a fault.
  if (hit && kind_ == FaultKind::kInterleave) {
    if (interleaved_) interleaved_();
    return false;
  }
  if (hit) ++faults_;
  return hit;
}

// Does not return normally, and the callers rely on that: the real operation stands right after
// the call. The power cut's own function runs before the crash, which may end the process. Should
// crash_ return, the EIO error below is thrown.
void FaultyFileServices::Fail(const char* operation, const std::string& dosName, bool byName) {
  if (kind_ == FaultKind::kPowerCut && powerCut_) powerCut_();
  if (kind_ == FaultKind::kCrash || kind_ == FaultKind::kPowerCut) crash_();
  if (kind_ == FaultKind::kUnreadableDirectory && byName) {
    // The separator stays with the directory: "C:\DATA\A.DAT" gives "C:\DATA\", "C:A.DAT" gives
    // "C:", and a bare name gives ".".
    const std::size_t cut = dosName.find_last_of("\\/:");
    const std::string directory = cut == std::string::npos ? "." : dosName.substr(0, cut + 1);
    throw FileError("read the directory", directory, inner_.HostPath(directory), std::strerror(EIO));
  }
  // Kinds without a meaning for the operation at hand end here as plain EIO, such as kShortWrite
  // on anything but WriteRecord.
  const int error = kind_ == FaultKind::kNoSpace ? ENOSPC : EIO;
  throw FileError(operation, dosName, inner_.HostPath(dosName), std::strerror(error));
}

// An unknown handle still gets a text for the log, and the inner services are left to judge the
// handle itself.
const std::string& FaultyFileServices::NameOf(FileHandle h) const {
  static const std::string unknown = "(no such handle)";
  auto it = names_.find(h);
  return it == names_.end() ? unknown : it->second;
}

FileHandle FaultyFileServices::OpenRecords(const std::string& dosName, int recordLength) {
  if (Begin("OpenRecords " + dosName)) Fail("open", dosName, true);
  const FileHandle h = inner_.OpenRecords(dosName, recordLength);
  // Noted only once the inner open has succeeded, since handle operations carry no name for the
  // log and the errors.
  names_[h] = dosName;
  return h;
}

FileHandle FaultyFileServices::OpenOrCreateRecords(const std::string& dosName, int recordLength) {
  if (Begin("OpenOrCreateRecords " + dosName)) Fail("open", dosName, true);
  const FileHandle h = inner_.OpenOrCreateRecords(dosName, recordLength);
  names_[h] = dosName;
  return h;
}

void FaultyFileServices::ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) {
  if (Begin("ReadRecord " + NameOf(h) + " " + std::to_string(n))) Fail("read", NameOf(h));
  inner_.ReadRecord(h, n, out);
}

void FaultyFileServices::WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) {
  if (Begin("WriteRecord " + NameOf(h) + " " + std::to_string(n))) {
    if (kind_ == FaultKind::kShortWrite) {
      // The first half really reaches the inner file before the error: of 128 bytes 64 are
      // written, of 129 also 64.
      const std::size_t half = bytes.size() / 2;
      inner_.WriteRecord(h, n, bytes.first(half));
      throw FileError("write", NameOf(h), inner_.HostPath(NameOf(h)),
                      "short write: " + std::to_string(half) + " of " + std::to_string(bytes.size()) +
                          " bytes written");
    }
    Fail("write", NameOf(h));
  }
  inner_.WriteRecord(h, n, bytes);
}

FileHandle FaultyFileServices::OpenBytes(const std::string& dosName) {
  if (Begin("OpenBytes " + dosName)) Fail("open", dosName, true);
  const FileHandle h = inner_.OpenBytes(dosName);
  names_[h] = dosName;
  return h;
}

void FaultyFileServices::ReadBytes(FileHandle h, std::span<std::uint8_t> out) {
  if (Begin("ReadBytes " + NameOf(h) + " " + std::to_string(out.size()))) Fail("read", NameOf(h));
  inner_.ReadBytes(h, out);
}

void FaultyFileServices::Flush(FileHandle h) {
  if (Begin("Flush " + NameOf(h))) Fail("flush", NameOf(h));
  inner_.Flush(h);
}

void FaultyFileServices::Close(FileHandle h) {
  // A hit leaves the file open in the inner services and its name in names_, so the same handle
  // can be closed again later.
  if (Begin("Close " + NameOf(h))) Fail("close", NameOf(h));
  inner_.Close(h);
  names_.erase(h);
}

void FaultyFileServices::CreateEmpty(const std::string& dosName) {
  if (Begin("CreateEmpty " + dosName)) Fail("create", dosName, true);
  inner_.CreateEmpty(dosName);
}

void FaultyFileServices::Delete(const std::string& dosName) {
  if (Begin("Delete " + dosName)) Fail("delete", dosName, true);
  inner_.Delete(dosName);
}

void FaultyFileServices::Rename(const std::string& from, const std::string& to) {
  // The log entry has both names, but the error is laid on the old one.
  if (Begin("Rename " + from + " " + to)) Fail("rename", from, true);
  inner_.Rename(from, to);
}

void FaultyFileServices::Replace(const std::string& from, const std::string& to) {
  // Reported as "rename", the word the host services use for a failed Replace too.
  if (Begin("Replace " + from + " " + to)) Fail("rename", from, true);
  inner_.Replace(from, to);
}

void FaultyFileServices::KeepCopy(const std::string& from, const std::string& to) {
  if (Begin("KeepCopy " + from + " " + to)) Fail("link", from, true);
  inner_.KeepCopy(from, to);
}

void FaultyFileServices::FlushDirectory(const std::string& dosName) {
  if (Begin("FlushDirectory " + dosName)) Fail("flush", dosName, true);
  inner_.FlushDirectory(dosName);
}

void FaultyFileServices::CheckWritable(const std::string& dosName) {
  // The two checks do not pass through Begin: they neither shift the operation count nor appear in
  // the log, and they fail by writeCheckError_ alone, whatever is armed.
  if (writeCheckError_ != 0) {
    throw FileError("write", dosName, inner_.HostPath(dosName), std::strerror(writeCheckError_));
  }
  inner_.CheckWritable(dosName);
}

void FaultyFileServices::CheckCreatable(const std::string& dosName) {
  if (writeCheckError_ != 0) {
    throw FileError("create", dosName, inner_.HostPath(dosName), std::strerror(writeCheckError_));
  }
  inner_.CheckCreatable(dosName);
}

bool FaultyFileServices::Exists(const std::string& dosName) {
  // A hit throws and does not answer false, so a failed look is kept apart from a missing file.
  if (Begin("Exists " + dosName)) Fail("stat", dosName, true);
  return inner_.Exists(dosName);
}

void FaultyFileServices::CloseKept() {
  // No single file is meant, so a fixed text stands in the error where the name would be.
  if (Begin("CloseKept")) Fail("close", "kept files");
  inner_.CloseKept();
}

std::int64_t FaultyFileServices::Size(const std::string& dosName) {
  // Queries count as operations too, so adding or dropping one moves the number at which later
  // operations are hit.
  if (Begin("Size " + dosName)) Fail("stat", dosName, true);
  return inner_.Size(dosName);
}

FileIdentity FaultyFileServices::Identify(const std::string& dosName) {
  if (Begin("Identify " + dosName)) Fail("stat", dosName, true);
  return inner_.Identify(dosName);
}

std::int64_t FaultyFileServices::FreeSpace(const std::string& dosName) {
  if (Begin("FreeSpace " + dosName)) Fail("stat", dosName, true);
  return inner_.FreeSpace(dosName);
}

void FaultyFileServices::LockDatabase(const std::string& dosDirectory, const std::string& program) {
  // The fault is a FileError, not DatabaseBusy, and comes before the inner services have taken
  // anything.
  if (Begin("LockDatabase " + dosDirectory)) Fail("lock", dosDirectory);
  inner_.LockDatabase(dosDirectory, program);
}

void FaultyFileServices::UnlockDatabase(const std::string& dosDirectory) {
  // After a hit the inner services have not been asked to unlock, so a lock they hold stays held.
  if (Begin("UnlockDatabase " + dosDirectory)) Fail("unlock", dosDirectory);
  inner_.UnlockDatabase(dosDirectory);
}

std::optional<LockHolder> FaultyFileServices::LockHolderOf(const std::string& dosDirectory) {
  if (Begin("LockHolderOf " + dosDirectory)) Fail("read", dosDirectory);
  return inner_.LockHolderOf(dosDirectory);
}

}  // namespace k4
