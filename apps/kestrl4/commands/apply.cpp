// kestrl4 apply: a reviewed file of edits, checked whole, tried in memory,
// then made on the database as the chosen program would make it.
#include <algorithm>
#include <ctime>
#include <iostream>

#include <filesystem>

#include "commands/commands.h"
#include "kestrl4/apply.h"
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


[[noreturn]] void Refuse(const std::string& edits, const std::vector<CsvProblem>& problems) {
  std::string message = "apply: " + edits + " has " + std::to_string(problems.size()) +
                        (problems.size() == 1 ? " problem" : " problems") + "; nothing was written";
  for (const CsvProblem& p : problems) message += "\n  line " + std::to_string(p.line) + ": " + p.message;
  throw ProgramEnd(kExitRefused, message);
}

}  // namespace

std::string ApplyUsage() { return std::string(kApplyUsage); }

int RunApply(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  const std::vector<std::string>& args = parsed.positional;
  const ProgramChoice program = ParseProgramChoice(parsed);
  BarProgress bar(std::cerr, StandardErrorIsTerminal() && !parsed.has("quiet"));
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(ReadTextFile(args[1]), problems);

  OpenedDatabase& db = *line.database;
  bar.Pass("Reading the database");
  const Snapshot snapshot = TakeSnapshot(db.bytes, *db.files, db.directory);
  RequireEveryName(snapshot, "the programs cannot load it");
  RequireNoNamesPastCount(snapshot, "the programs refuse it, and so does apply: nothing was written");

  // The trial: every edit made on a copy in memory, so that nothing is
  // written unless all of them can be made. The problems of the file's
  // syntax and of its names are reported together.
  const auto trialFiles = TrialFiles(std::move(db.bytes), kTrialDirectory);
  // The pairs marked as different names beside the database: a merge of
  // one is allowed, and warned of.
  IgnoredPairs marked;
  if (const std::string kept = DefaultIgnoreFile(args[0]); std::filesystem::exists(kept)) {
    marked = ReadIgnoredPairs(snapshot, kept, true);
  }
  const MarkedDifferent different = [&marked](std::int16_t a, std::int16_t b) {
    return marked.count({std::min<int>(a, b), std::max<int>(a, b)}) != 0;
  };
  const EditsRun trial = RunEdits(*trialFiles, kTrialDirectory, program, edits, false, &bar, different);
  problems.insert(problems.end(), trial.problems.begin(), trial.problems.end());
  std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  if (!problems.empty()) Refuse(args[1], problems);

  if (parsed.has("dry-run")) {
    out << DryRunReport(program, trial);
    return kExitDone;
  }
  return WriteEdits(*db.files, args[0], program, edits, args[1], !parsed.has("no-backup"), bar, out, different);
}
}  // namespace k4
