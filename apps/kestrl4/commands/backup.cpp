// kestrl4 backup DIR: the three database files copied into a new folder.
#include <ctime>
#include <ostream>
#include <span>
#include <string>

#include "commands/commands.h"
#include "kestrl4/backup.h"
#include "kestrl4/cli.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/tool_args.h"
#include "platform/files.h"

namespace k4 {
namespace {

constexpr std::string_view kBackupUsage =
    "Usage: kestrl4 backup DIR\n"
    "\n"
    "Copies NAME2.DAT, INDIV2.DAT and MARR2.DAT of the database in the host\n"
    "directory DIR into a new folder DIR/kestrl4-backup-YYYYMMDD-HHMMSS/ and says\n"
    "where. Each file is flushed to the disk, and a manifest of their sizes,\n"
    "checksums and header counts written last: a backup cut short has none and\n"
    "is never restored. 'kestrl4 restore' puts such a backup back.\n"
    "\n"
    "Exit status: 0 when the files are copied, 1 when one of them is missing or\n"
    "a copy cannot be made, 2 when an argument is wrong.\n"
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
  const Backup backup =
      BackUpDatabase(*files, DatabaseDirectory(directory), std::time(nullptr), HostFolderMaker(*files));
  out << "Backed up the database to " << files->HostPath(backup.folder.substr(0, backup.folder.size() - 1))
      << "/\n";
  return 0;
}

}  // namespace k4
