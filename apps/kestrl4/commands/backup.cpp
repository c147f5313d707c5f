// kestrl4 backup DIR: the three database files copied into a new folder.
#include <ctime>
#include <ostream>
#include <span>
#include <string>

#include "commands/commands.h"
#include "kestrl4/backup.h"

namespace k4 {
namespace {

// Makes one backup from start to finish. The directory argument goes to BackUpDatabase with host
// file services, the current time and a folder maker, and the folder that comes back is reported
// on out as a host path. The success line is written only after that call returns, so a failure
// thrown from it leaves no such line.
constexpr std::string_view kBackupUsage =
    "Usage: kestrl4 backup DIR\n"
    "\n"
    "Copies NAME2.DAT, INDIV2.DAT and MARR2.DAT of the database in the directory\n"
    "DIR into a new folder DIR/kestrl4-backup-YYYYMMDD-HHMMSS/ and says where.\n"
    "Each file is flushed to the disk, and a manifest of their sizes, checksums\n"
    "and header counts written last: a backup cut short has none and is never\n"
    "restored. 'kestrl4 restore' puts such a backup back.\n"
    "\n"
    "Exit status: 0 when the files are copied, 1 when one of them is missing or\n"
    "a copy cannot be made, 2 when an argument is wrong.\n"
    "\n"
    "Options:\n"
    "  --help   show this help\n";

}  // namespace

std::string BackupUsage() { return std::string(kBackupUsage); }

int RunBackup(const CommandLine& line, std::ostream& out) {
  const std::string& directory = line.parsed.positional.front();
  auto files = MakeHostFileServices();
  const Backup backup =
      BackUpDatabase(*files, DatabaseDirectory(directory), std::time(nullptr), HostFolderMaker(*files));
  // The last character of the folder, its closing separator, is cut off before the conversion to a
  // host path and written again as a /, so the path shown ends in one slash.
  out << "Backed up the database to " << files->HostPath(backup.folder.substr(0, backup.folder.size() - 1))
      << "/\n";
  return kExitDone;
}

}  // namespace k4
