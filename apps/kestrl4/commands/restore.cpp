// kestrl4 restore DIR [BACKUP|--latest]: a backup folder's files put back, or the backups listed.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "kestrl4/backup.h"
#include "kestrl4/report_text.h"
#include "kestrl4/restore.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/writer.h"
#include "platform/files.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// Either lists the backup folders of a database directory or puts one of them back. A named backup
// is looked up directly, while the listing and --latest both start from ListBackups, whose
// newest-first order they rely on. Once a folder is settled, RestoreDatabase does the work and
// reports through the two streams it is given.
constexpr std::string_view kRestoreUsage =
    "Usage: kestrl4 restore DIR [BACKUP|--latest]\n"
    "\n"
    "Puts the three files of the backup folder BACKUP (the name of a folder in\n"
    "DIR, or a path with a /), or with --latest those of the newest backup in\n"
    "DIR, back in place of the database's in DIR, after backing up the current\n"
    "state into a new backup folder, so that the restore itself can be undone\n"
    "(that backup is then the newest). The backup is checked first against its\n"
    "manifest (each file's size, checksum and header count): one cut short or\n"
    "changed since is refused and nothing is touched. The three files are copied\n"
    "beside the database and flushed before any is replaced; a restore cut short\n"
    "after that is finished by the next restore or apply. Without BACKUP or\n"
    "--latest, lists the backups in DIR, newest first, each with its time, for\n"
    "one that apply made the number of edits that followed it (apply keeps its\n"
    "edits file there as edits.csv), and why one cannot be restored.\n"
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
  // A first pass finds the longest name, so the second can pad each one and the times line up.
  // Names of 20 and 23 characters get 3 and 0 blanks of padding, then two more as a gap. As width
  // is the maximum, the subtraction cannot go below zero.
  std::size_t width = 0;
  for (const BackupEntry& b : backups) width = std::max(width, b.name.size());
  std::string out = "Backups in " + directory + ", newest first:\n";
  for (const BackupEntry& b : backups) {
    out += "  " + b.name + std::string(width - b.name.size(), ' ') + "  " + b.time;
    // A negative count means there is no edit count to show. Zero is a real count and is still
    // printed, so the test must not become > 0.
    if (b.edits >= 0) out += "  made by apply before " + Counted(b.edits, "edit");
    // An entry that cannot be restored stays in the list with its reason, rather than being
    // dropped.
    if (!b.problem.empty()) out += "  cannot be restored: " + b.problem;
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
  // Rests on the count of positional arguments having been checked as one or two beforehand;
  // args[0] is read below without another test.
  const bool named = args.size() == 2;
  if (named && parsed.has("latest")) throw UsageError("restore: give BACKUP or --latest, not both");
  auto files = MakeHostFileServices();
  RequireDirectory(*files, args[0]);
  // Two forms of the same directory: this one goes to the file services, and the host form below
  // is for messages to the user.
  const std::string directory = DatabaseDirectory(args[0]);
  const std::string shown = HostDirectory(args[0]);
  std::string folder;
  if (named) {
    const std::string& given = args[1];
    // An argument without a slash or backslash is passed on as a bare folder name. One that has
    // either, such as old/copy, is a path and is converted like the database directory first.
    folder = FindBackup(*files, directory,
                        given.find_first_of("/\\") == std::string::npos ? given : DatabaseDirectory(given));
  } else {
    const std::vector<BackupEntry> backups = ListBackups(*files, directory);
    if (!parsed.has("latest")) {
      out << BackupList(shown, backups);
      return kExitDone;
    }
    // An empty list is an error only for --latest. The plain listing has returned by now, with a
    // line saying there are none and status kExitDone. The test also keeps front() below from
    // being called on an empty vector.
    if (backups.empty()) throw FileError("restore from", shown, shown, "it holds no backup folder");
    // Takes the first entry without looking at its problem field, so --latest does not move on to
    // an older backup when the newest has one.
    folder = backups.front().folder;
  }
  RestoreDatabase(*files, directory, folder, HostFolderMaker(*files), std::time(nullptr),
                  "kestrl4 restore " + args[0], out, std::cerr);
  return kExitDone;
}

}  // namespace k4
