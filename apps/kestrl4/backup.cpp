// kestrl4 backup and kestrl4 restore.
#include "backup.h"

#include <system_error>

#include "cli.h"
#include "commands.h"
#include "snapshot.h"
#include "tool_args.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// MakeBackup, FindBackup and RestoreBackup all walk this one list, so a backup holding every file
// on it is exactly what a restore accepts.
constexpr const char* kDatabaseFiles[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};

// Fills both path fields of the FileError with the same host path, as the failing call worked on
// the host's file system and not on a database name.
FileError HostError(const std::string& operation, const fs::path& path, const std::error_code& error) {
  return FileError(operation, path.string(), path.string(), error.message());
}

// Overwriting lets a restore run again over a .kestrl4-restore file that an interrupted one left
// behind. The error_code form keeps filesystem_error from escaping: a failure reaches the caller
// as a FileError, like the others here.
void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) || error) {
    throw HostError("copy " + from.string() + " to", to, error);
  }
}

}  // namespace

// Uses local time to the second, so two calls within one second give the same name; MakeBackup
// settles that with a suffix. The name has 30 characters, well within the buffer.
std::string BackupFolderName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[64];
  std::strftime(name, sizeof name, "kestrl4-backup-%Y%m%d-%H%M%S", &local);
  return name;
}

// Finds all the sources before it creates the folder, so a missing file that is not allowed stops
// the backup with nothing written.
Backup MakeBackup(FileServices& files, const std::string& hostDirectory, std::time_t when, bool allowMissing) {
  const std::string directory = DatabaseDirectory(hostDirectory);
  std::vector<std::pair<std::string, fs::path>> sources;
  for (const char* name : kDatabaseFiles) {
    if (!files.Exists(directory + name)) {
      if (allowMissing) continue;
      throw FileError("back up", directory + name, files.HostPath(directory + name), "the file is missing");
    }
    // The copy takes the name from the list, while the source is whatever path the host has for
    // it; `copied` later reports the host's own file name.
    sources.emplace_back(name, files.HostPath(directory + name));
  }
  const std::string host = HostDirectory(hostDirectory);
  Backup backup;
  const std::string base = BackupFolderName(when);
  // create_directory returns false without an error when the folder is already there, and the next
  // suffix is tried: base, base-2, base-3. A folder that exists is thus never written into.
  for (int attempt = 1;; ++attempt) {
    backup.folder = fs::path(host) / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
    std::error_code error;
    if (fs::create_directory(backup.folder, error)) break;
    // Any other failure would most likely repeat under each new suffix, so it has to leave the
    // loop here.
    if (error) throw HostError("create directory", backup.folder, error);
  }
  for (const auto& [name, source] : sources) {
    CopyFile(source, backup.folder / name);
    backup.copied.push_back(source.filename().string());
  }
  return backup;
}

// Takes `backup` first as a path of its own, then as a name inside the database's directory, and
// returns the first folder that holds all the files. A folder from a partial backup is therefore
// passed over.
fs::path FindBackup(FileServices& files, const std::string& hostDirectory, const std::string& backup) {
  const auto holdsAll = [&](const fs::path& folder) {
    for (const char* name : kDatabaseFiles) {
      if (!files.Exists(DatabaseDirectory(folder.string()) + name)) return false;
    }
    return true;
  };
  for (const fs::path& folder : {fs::path(HostDirectory(backup)), HostDirectory(hostDirectory) / fs::path(backup)}) {
    if (holdsAll(folder)) return HostDirectory(folder.string());
  }
  throw FileError("restore from", backup, backup, "no folder of that name holds NAME2.DAT, INDIV2.DAT and MARR2.DAT");
}

// Replaces the files one by one, each by a copy and then a rename, so a copy that fails partway
// leaves that database file as it was. The three are not swapped as a set: those already renamed
// stay restored if a later one fails.
void RestoreBackup(FileServices& files, const std::string& hostDirectory, const fs::path& folder) {
  const std::string directory = DatabaseDirectory(hostDirectory);
  const std::string from = DatabaseDirectory(folder.string());
  for (const char* name : kDatabaseFiles) {
    const fs::path target = files.HostPath(directory + name);
    // The copy lies in the target's own directory because a rename works only within one file
    // system.
    const fs::path beside = target.string() + ".kestrl4-restore";
    CopyFile(files.HostPath(from + name), beside);
    std::error_code error;
    fs::rename(beside, target, error);
    if (error) throw HostError("rename " + beside.string() + " to", target, error);
  }
}

namespace {

constexpr std::string_view kBackupUsage =
    "Usage: kestrl4 backup DIR\n"
    "\n"
    "Copies NAME2.DAT, INDIV2.DAT and MARR2.DAT of the database in the host\n"
    "directory DIR into a new folder DIR/kestrl4-backup-YYYYMMDD-HHMMSS/ and says\n"
    "where. 'kestrl4 restore' puts such a backup back.\n"
    "\n"
    "Options:\n"
    "  --help   show this help\n";

constexpr std::string_view kRestoreUsage =
    "Usage: kestrl4 restore DIR BACKUP\n"
    "\n"
    "Puts the three files of the backup folder BACKUP (a path, or the name of a\n"
    "folder in DIR) back in place of the database's in DIR, after backing up\n"
    "the current state into a new backup folder, so that the restore itself can\n"
    "be undone.\n"
    "\n"
    "Options:\n"
    "  --help   show this help\n";

constexpr OptionSpec kHelpOnly[] = {{"help", false}};

}  // namespace

int RunBackupCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("backup", arguments, kHelpOnly);
  if (parsed.has("help")) {
    out << kBackupUsage;
    return 0;
  }
  const std::string directory = OneDirectory("backup", parsed);
  auto files = MakeHostFileServices();
  const Backup backup = MakeBackup(*files, directory, std::time(nullptr));
  out << "Backed up the database to " << backup.folder.string() << "/\n";
  return 0;
}

// The order matters: the backup is looked up first, so a wrong name creates no folder, and the
// current state is saved before any file is replaced.
int RunRestoreCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("restore", arguments, kHelpOnly);
  if (parsed.has("help")) {
    out << kRestoreUsage;
    return 0;
  }
  const std::vector<std::string> args = Positionals("restore", parsed, {"DIR", "BACKUP"});
  auto files = MakeHostFileServices();
  const fs::path folder = FindBackup(*files, args[0], args[1]);
  // Missing files are allowed here, since a lost file may be the very reason for the restore.
  const Backup before = MakeBackup(*files, args[0], std::time(nullptr), true);
  // Said before the restore begins, so that the user knows where the earlier state lies even if
  // RestoreBackup throws.
  out << "Backed up the current state to " << before.folder.string() << "/\n";
  RestoreBackup(*files, args[0], folder);
  out << "Restored NAME2.DAT, INDIV2.DAT and MARR2.DAT from " << folder.string() << "/\n";
  return 0;
}

}  // namespace k4
