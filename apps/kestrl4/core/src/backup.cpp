// kestrl4 backup and kestrl4 restore.
#include "kestrl4/backup.h"

#include <algorithm>
#include <system_error>

#include "kestrl4/apply.h"

#include "kestrl4/report_text.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/text_file.h"
#include "platform/files.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

FileError HostError(const std::string& operation, const fs::path& path, const std::error_code& error) {
  return FileError(operation, path.string(), path.string(), error.message());
}

void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) || error) {
    throw HostError("copy " + from.string() + " to", to, error);
  }
}

}  // namespace

std::string BackupFolderName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[64];
  std::strftime(name, sizeof name, "kestrl4-backup-%Y%m%d-%H%M%S", &local);
  return name;
}

Backup MakeBackup(FileServices& files, const std::string& databaseDirectory, std::time_t when, bool allowMissing) {
  const std::string directory = DatabaseDirectory(databaseDirectory);
  std::vector<std::pair<std::string, fs::path>> sources;
  for (const char* name : kDatabaseFileNames) {
    if (!files.Exists(directory + name)) {
      if (allowMissing) continue;
      throw FileError("back up", directory + name, files.HostPath(directory + name), "the file is missing");
    }
    sources.emplace_back(name, files.HostPath(directory + name));
  }
  const std::string host = HostDirectory(databaseDirectory);
  Backup backup;
  const std::string base = BackupFolderName(when);
  for (int attempt = 1;; ++attempt) {
    backup.folder = fs::path(host) / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
    std::error_code error;
    if (fs::create_directory(backup.folder, error)) break;
    if (error) throw HostError("create directory", backup.folder, error);
  }
  for (const auto& [name, source] : sources) {
    CopyFile(source, backup.folder / name);
    backup.copied.push_back(source.filename().string());
  }
  return backup;
}

void KeepEditsFile(const Backup& backup, const std::string& edits) {
  CopyFile(edits, backup.folder / kKeptEditsName);
}

namespace {

// The time stamp ("YYYYMMDD-HHMMSS") and the number added ("-2", 1 for
// none) of a backup folder's name; false for a name of another kind.
bool ParseBackupName(const std::string& name, std::string& stamp, int& attempt) {
  constexpr std::string_view kPrefix = "kestrl4-backup-";
  constexpr std::size_t kStamp = 15;
  const auto digits = [&](std::size_t from, std::size_t count) {
    return from + count <= name.size() && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                                                      name.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t at = kPrefix.size();
  if (!name.starts_with(kPrefix) || !digits(at, 8) || name.size() < at + kStamp || name[at + 8] != '-' ||
      !digits(at + 9, 6)) {
    return false;
  }
  stamp = name.substr(at, kStamp);
  attempt = 1;
  const std::size_t end = at + kStamp;
  if (name.size() == end) return true;
  // At most four digits: a second's backups never run to more.
  const std::size_t count = name.size() - end - 1;
  if (name[end] != '-' || count < 1 || count > 4 || !digits(end + 1, count)) return false;
  attempt = std::stoi(name.substr(end + 1));
  return attempt >= 2;
}

}  // namespace

std::vector<BackupEntry> ListBackups(FileServices& files, const std::string& databaseDirectory) {
  const fs::path directory = HostDirectory(databaseDirectory);
  struct Found {
    std::string stamp;
    int attempt;
    BackupEntry entry;
  };
  std::vector<Found> found;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    Found f;
    std::error_code kind;
    if (!it->is_directory(kind) || !ParseBackupName(it->path().filename().string(), f.stamp, f.attempt)) continue;
    f.entry.folder = it->path();
    const std::string& t = f.stamp;
    f.entry.time = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(9, 2) + ":" +
                   t.substr(11, 2) + ":" + t.substr(13, 2);
    for (const char* name : kDatabaseFileNames) {
      if (!files.Exists(DatabaseDirectory(f.entry.folder.string()) + name)) f.entry.missing.push_back(name);
    }
    const fs::path kept = f.entry.folder / kKeptEditsName;
    if (fs::is_regular_file(kept)) {
      std::vector<CsvProblem> problems;
      f.entry.edits = static_cast<int>(ParseEdits(ReadTextFile(kept.string()), problems).size());
    }
    found.push_back(std::move(f));
  }
  if (error) throw HostError("list the backups in", directory, error);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.attempt > b.attempt;
  });
  std::vector<BackupEntry> entries;
  for (Found& f : found) entries.push_back(std::move(f.entry));
  return entries;
}

fs::path FindBackup(FileServices& files, const std::string& databaseDirectory, const std::string& backup) {
  const auto holdsAll = [&](const fs::path& folder) {
    for (const char* name : kDatabaseFileNames) {
      if (!files.Exists(DatabaseDirectory(folder.string()) + name)) return false;
    }
    return true;
  };
  for (const fs::path& folder : {fs::path(HostDirectory(backup)), HostDirectory(databaseDirectory) / fs::path(backup)}) {
    if (holdsAll(folder)) return HostDirectory(folder.string());
  }
  throw FileError("restore from", backup, backup, "no folder of that name holds NAME2.DAT, INDIV2.DAT and MARR2.DAT");
}

void RestoreBackup(FileServices& files, const std::string& databaseDirectory, const fs::path& folder) {
  const std::string directory = DatabaseDirectory(databaseDirectory);
  const std::string from = DatabaseDirectory(folder.string());
  for (const char* name : kDatabaseFileNames) {
    const fs::path target = files.HostPath(directory + name);
    const fs::path beside = target.string() + ".kestrl4-restore";
    CopyFile(files.HostPath(from + name), beside);
    // The restored file is shared as the one it replaces was.
    ReplaceHostFile(beside.string(), target.string());
  }
}

}  // namespace k4
