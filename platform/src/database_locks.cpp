// The bookkeeping of the database locks and the holder's word, above each
// host's own taking of a lock.
#include "database_locks.h"

#include <cstdlib>
#include <ctime>

#include "platform/fatal.h"
#include "platform/host.h"

namespace k4 {

// Each of the three fields ends in a newline, the last one too, so that ParseHolder can tell a
// finished word from one cut short.
std::string HolderWord(const std::string& program, long processId) {
  const std::tm local = LocalTime(std::time(nullptr));
  char since[32];
  std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", &local);
  return program + "\n" + std::to_string(processId) + "\n" + since + "\n";
}

LockHolder ParseHolder(std::string_view text) {
  std::string fields[3];
  std::size_t at = 0;
  for (std::string& field : fields) {
    const std::size_t end = text.find('\n', at);
    // Every field needs its own newline: "K4\n12" gives the program, but the bare "12" ends the
    // parse with an empty holder, so a cut number is not taken for a shorter one.
    if (end == std::string_view::npos) return LockHolder{};  // word half written
    field = text.substr(at, end - at);
    at = end + 1;
  }
  LockHolder holder;
  holder.program = fields[0];
  // Text without digits gives 0 here and does not throw.
  holder.processId = std::strtol(fields[1].c_str(), nullptr, 10);
  holder.since = fields[2];
  return holder;
}

void DatabaseLocks::Take(const std::string& dosDirectory, const std::string& lockName, const std::string& path,
                         const std::string& program) {
  // Takes do not nest: after two of them, one Release lets go.
  if (held_.count(path) != 0) return;
  LockAttempt attempt = TakeLock(path, program);
  // A refusal brings a holder and no lock, so it is looked at before the missing lock is reported
  // as a failure.
  if (attempt.holder) {
    throw DatabaseBusy(dosDirectory, attempt.holder->program, attempt.holder->processId, attempt.holder->since);
  }
  if (!attempt.lock) throw FileError("lock", lockName, path, attempt.error);
  held_[path] = std::move(attempt.lock);
}

void DatabaseLocks::Release(const std::string& lockName, const std::string& path) {
  auto it = held_.find(path);
  if (it == held_.end()) return;
  const std::string error = it->second->Release();
  // The entry goes before the throw, so a failed close is reported once and a later Take tries the
  // lock anew.
  held_.erase(it);
  if (!error.empty()) throw FileError("unlock", lockName, path, error);
}

std::optional<LockHolder> DatabaseLocks::Holder(const std::string& lockName, const std::string& path) const {
  if (held_.count(path) != 0) return std::nullopt;  // ours
  std::string error;
  std::optional<LockHolder> holder = ProbeLock(path, error);
  if (!error.empty()) throw FileError("read", lockName, path, error);
  return holder;
}

}  // namespace k4
