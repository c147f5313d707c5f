// kestrl4 restore DIR [BACKUP|--latest]: a backup folder's files put back, or the backups listed.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "kestrl4/backup.h"
#include "kestrl4/report_text.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRestoreUsage =
    "Usage: kestrl4 restore DIR [BACKUP|--latest]\n"
    "\n"
    "Puts the three files of the backup folder BACKUP (a path, or the name of a\n"
    "folder in DIR), or with --latest those of the newest backup in DIR, back in\n"
    "place of the database's in DIR, after backing up the current state into a\n"
    "new backup folder, so that the restore itself can be undone (that backup is\n"
    "then the newest). Without BACKUP or --latest, lists the backups in DIR,\n"
    "newest first, each with its time and, for one that apply made, the number of\n"
    "edits that followed it (apply keeps its edits file there as edits.csv).\n"
    "\n"
    "Exit status: 0 when the backup is restored or the list shown, 1 when a file\n"
    "cannot be read or written or there is no such backup, 2 when an argument is\n"
    "wrong.\n"
    "\n"
    "Options:\n"
    "  --latest   restore the newest backup\n"
    "  --help     show this help\n";

// restore DIR without a backup: the backups there, newest first.
std::string BackupList(const std::string& directory, const std::vector<BackupEntry>& backups) {
  if (backups.empty()) return "No backups in " + directory + ".\n";
  std::size_t width = 0;
  for (const BackupEntry& b : backups) width = std::max(width, b.folder.filename().string().size());
  std::string out = "Backups in " + directory + ", newest first:\n";
  for (const BackupEntry& b : backups) {
    const std::string name = b.folder.filename().string();
    out += "  " + name + std::string(width - name.size(), ' ') + "  " + b.time;
    if (b.edits >= 0) out += "  made by apply before " + Counted(b.edits, "edit");
    if (!b.missing.empty()) {
      std::string list;
      for (const std::string& file : b.missing) list += (list.empty() ? "" : ", ") + file;
      out += "  lacks " + list;
    }
    out += '\n';
  }
  out += "Restore one with 'kestrl4 restore DIR BACKUP', the newest with --latest.\n";
  return out;
}

}  // namespace

std::string RestoreUsage() { return std::string(kRestoreUsage); }

int RunRestore(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  const std::vector<std::string>& args = parsed.positional;
  const bool named = args.size() == 2;
  if (named && parsed.has("latest")) throw UsageError("restore: give BACKUP or --latest, not both");
  auto files = MakeHostFileServices();
  RequireDirectory(*files, args[0]);
  fs::path folder;
  if (named) {
    folder = FindBackup(*files, args[0], args[1]);
  } else {
    const std::vector<BackupEntry> backups = ListBackups(*files, args[0]);
    if (!parsed.has("latest")) {
      out << BackupList(HostDirectory(args[0]), backups);
      return kExitDone;
    }
    if (backups.empty()) {
      const std::string directory = HostDirectory(args[0]);
      throw FileError("restore from", directory, directory, "it holds no backup folder");
    }
    folder = FindBackup(*files, args[0], backups.front().folder.string());
  }
  const Backup before = MakeBackup(*files, args[0], std::time(nullptr), true);
  out << "Backed up the current state to " << before.folder.string() << "/\n";
  RestoreBackup(*files, args[0], folder);
  out << "Restored NAME2.DAT, INDIV2.DAT and MARR2.DAT from " << folder.string() << "/\n";
  return kExitDone;
}

}  // namespace k4
