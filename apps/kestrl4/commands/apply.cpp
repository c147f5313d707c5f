// kestrl4 apply: a reviewed file of edits, checked whole, tried in memory,
// then made on the database as the chosen program would make it.
#include <algorithm>
#include <ctime>
#include <iostream>

#include <filesystem>

#include "commands/commands.h"
#include "kestrl4/apply.h"
#include "kestrl4/apply_run.h"
#include "kestrl4/backup.h"
#include "kestrl4/ignore.h"
#include "kestrl4/text_file.h"

namespace k4 {
namespace {

constexpr std::string_view kApplyUsage =
    "Usage: kestrl4 apply DIR EDITS [--dry-run] [--variant a|b] [--no-backup]\n"
    "                               [--quiet]\n"
    "\n"
    "Makes the edits of the file EDITS on the database in the directory DIR,\n"
    "exactly as KESTRL4A (or KESTRL4B with --variant b) would if the same edits\n"
    "were made in its browser, in the same order, and then Esc pressed.\n"
    "\n"
    "EDITS holds one edit a line, as CSV (RFC 4180, UTF-8); blank lines and lines\n"
    "starting with # are skipped:\n"
    "  edit,NAME,NEWTEXT   what typing NEWTEXT in the edit popup does (a case\n"
    "                      correction, a rename in place or a merge)\n"
    "  merge,NAME,TARGET   the same with TARGET's text, refused unless it merges\n"
    "                      NAME into TARGET; for two names that show the same\n"
    "                      text, which typing cannot merge, the two edits a user\n"
    "                      makes: NAME renamed to a text no name has (TARGET's\n"
    "                      after ! or ~, which the entry keeps, with no uses),\n"
    "                      then TARGET's text typed over it\n"
    "  delete,NAME,        the references of NAME become 0\n"
    "A name is its text as the browser shows it (capitalised) or # and its name\n"
    "number; a text that names two entries must be given by number. A new text\n"
    "has at most 16 characters. Blanks around a field belong to it only inside\n"
    "quotes (\"  Smith\"); outside them they are refused. A name that holds a comma\n"
    "is quoted too (\"Smith, John\").\n"
    "\n"
    "An edit that does nothing is made, as the programs make it, with a warning\n"
    "line after its own: a delete or merge of a name no record uses (deleted or\n"
    "merged before), an edit to the text the name shows or to an empty one, a\n"
    "merge of two names marked as different in DIR/kestrl4-ignore.csv.\n"
    "\n"
    "The whole file is checked first, each edit tried in memory; every problem,\n"
    "of the file's form and of its names alike, is reported with its line\n"
    "number and nothing is written. Before the first write the three files are\n"
    "copied into a new folder DIR/kestrl4-backup-YYYYMMDD-HHMMSS/, with a copy\n"
    "of EDITS as edits.csv ('kestrl4 restore DIR' lists the backups). After\n"
    "writing, the database is checked as 'kestrl4 check' does.\n"
    "\n"
    "Exit status: 0 when the edits are made (or, with --dry-run, could be), 1\n"
    "when a file cannot be read or written or the check after writing finds a\n"
    "slot or the tree unsound, 2 for a mistake in the arguments or the edits.\n"
    "\n"
    "Options:\n"
    "  --dry-run     print what each edit would do and write nothing\n"
    "  --variant V   a (KESTRL4A, the default) or b (KESTRL4B)\n"
    "  --no-backup   make no backup folder first\n"
    "  --quiet       no progress bar (one is drawn on standard error when it is\n"
    "                a terminal and the work takes more than half a second)\n"
    "  --help        show this help\n";

// An edits file names each change once; a million rows is more than any
// database of 32767 names needs.
constexpr std::size_t kMostEditsBytes = std::size_t{64} << 20;

}  // namespace

// Hands out a string of its own, since the text itself is private to this file.
std::string ApplyUsage() { return std::string(kApplyUsage); }

// Gathers all that the run depends on (options, text of the edits, time, folders) into
// ApplyOptions and leaves the work to ApplyEditsFile, whose result is the command's exit status.
// It reads both positional arguments without a test of its own, so the caller must have made sure
// that DIR and EDITS are there.
int RunApply(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  const std::vector<std::string>& args = parsed.positional;
  const ProgramChoice program = ParseProgramChoice(parsed);
  // Drawn on standard error, so that the report on `out` can be sent to a file or a pipe without
  // the bar in it. It needs a terminal and the absence of --quiet.
  BarProgress bar(std::cerr, StandardErrorIsTerminal() && !parsed.has("quiet"));
  ApplyOptions options;
  options.editsName = args[1];
  // Read once: the backup keeps this text, and a pipe gives it only once.
  options.editsText = ReadTextFile(args[1], kMostEditsBytes, "edits file");
  // The folder maker below is built from these same file services, and they stay alive until
  // ApplyEditsFile has returned.
  auto host = MakeHostFileServices();
  // The database's form of the directory goes into the options; the restore command and the ignore
  // file below start from the host path as the user typed it.
  options.directory = DatabaseDirectory(args[0]);
  options.program = program;
  // A dry run takes the same path through this function as a real one; only this flag tells
  // ApplyEditsFile the difference.
  options.dryRun = parsed.has("dry-run");
  // The option is a refusal, so its sense is turned round: without --no-backup a backup is asked
  // for.
  options.backup = !parsed.has("no-backup");
  options.makeFolder = HostFolderMaker(*host);
  // The clock is read once, here, and passed on as a value, the way MakeBackup also takes its time
  // from its caller.
  options.when = std::time(nullptr);
  // Uses the directory as typed, so the command fits the working directory the user is in.
  options.restoreCommand = "kestrl4 restore " + args[0];
  // The option is set only when the file is there, so a database without marked pairs is no error.
  // This form of exists throws when the path cannot be examined, which is not the same as finding
  // no file.
  if (const std::string kept = DefaultIgnoreFile(args[0]); std::filesystem::exists(kept)) options.ignoreFile = kept;
  // Progress, report and messages go in as three separate channels, with only the report on the
  // stream the caller chose.
  return ApplyEditsFile(*host, options, bar, out, std::cerr);
}
}  // namespace k4
