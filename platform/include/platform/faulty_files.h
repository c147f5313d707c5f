// File services that make one chosen operation fail, for testing what a
// failing disk or a killed process leaves behind. Wraps other services: every
// call is one operation, counted from 1 (but for the write checks, which
// change nothing); an armed operation fails instead of being passed on (a
// short write passes half of its record on first).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/forwarding_files.h"

namespace k4 {

enum class FaultKind {
  kNoSpace,     // "No space left on device"; nothing is performed
  kIoError,     // "Input/output error"; nothing is performed
  kShortWrite,  // a record write passes its first half on, then fails; other
                // operations fail as kIoError
  kCrash,       // the crash action runs before anything is performed
  kPowerCut,    // the power goes before anything is performed: the power
                // cut action runs (for files in memory,
                // MemoryFileServices::CutPower: only what was flushed
                // survives), then the crash action
  kInterleave,  // no fault: the interleaved action runs (another program,
                // say, doing all it does between two operations of this
                // one), then the operation is performed
  kUnreadableDirectory,  // an operation on a name fails as the host's does
                         // when the directory cannot be read, naming the
                         // directory ("read the directory", "Input/output
                         // error"); others fail as kIoError
};

enum class FaultRepeat { kOnce, kFromThenOn };

class FaultyFileServices : public ForwardingFileServices {
 public:
  // crash: what kCrash does; by default the process ends at once with
  // status 137, as a kill -9 would. Should it return, the operation fails.
  // powerCut: what kPowerCut does to the files before the crash action.
  explicit FaultyFileServices(FileServices& inner, std::function<void()> crash = nullptr,
                              std::function<void()> powerCut = nullptr);

  // Makes operation k (1-based) fail, or k and every later one.
  void Arm(std::int64_t k, FaultKind kind, FaultRepeat repeat = FaultRepeat::kOnce);
  void Disarm();
  // What kInterleave runs.
  void SetInterleaved(std::function<void()> action) { interleaved_ = std::move(action); }
  // The write checks (CheckWritable, CheckCreatable) change nothing and are
  // no operations: they are passed on uncounted and unlogged. With an errno
  // given here (EROFS for a volume mounted read-only, say) every one of
  // them fails with it instead; 0 passes them on again.
  void FailWriteChecks(int error) { writeCheckError_ = error; }
  std::int64_t operations() const { return operations_; }
  std::int64_t faults() const { return faults_; }

  // Every operation attempted, in order: the method name and the DOS names
  // it concerns, e.g. "Flush NAME2.NEW", "Replace NAME2.NEW NAME2.DAT",
  // "WriteRecord NAME2.NEW 3". A failed operation is logged too.
  const std::vector<std::string>& log() const { return log_; }
  void SetLogging(bool on) { logging_ = on; }
  void ClearLog() { log_.clear(); }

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
  FileIdentity Identify(const std::string& dosName) override;
  std::int64_t FreeSpace(const std::string& dosName) override;
  void LockDatabase(const std::string& dosDirectory, const std::string& program) override;
  void UnlockDatabase(const std::string& dosDirectory) override;
  std::optional<LockHolder> LockHolderOf(const std::string& dosDirectory) override;
  void CloseKept() override;

 private:
  // Counts and logs one operation; true when it is to fail.
  bool Begin(const std::string& entry);
  // Throws the armed fault for operation `operation` on dosName; byName:
  // the operation looks the name up in its directory.
  [[noreturn]] void Fail(const char* operation, const std::string& dosName, bool byName = false);
  const std::string& NameOf(FileHandle h) const;

  FileServices& inner_;
  std::function<void()> crash_;
  std::function<void()> powerCut_;
  std::function<void()> interleaved_;
  std::int64_t operations_ = 0;
  std::int64_t faults_ = 0;
  std::int64_t armedAt_ = 0;  // 0: not armed
  int writeCheckError_ = 0;
  FaultKind kind_ = FaultKind::kIoError;
  FaultRepeat repeat_ = FaultRepeat::kOnce;
  bool logging_ = true;
  std::vector<std::string> log_;
  std::unordered_map<FileHandle, std::string> names_;
};

}  // namespace k4
