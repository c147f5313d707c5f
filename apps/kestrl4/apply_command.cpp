// kestrl4 apply: a reviewed file of edits, checked whole, tried in memory,
// then made on the database as the chosen program would make it.
#include <algorithm>
#include <ctime>
#include <iostream>

#include "apply.h"
#include "backup.h"
#include "check.h"
#include "cli.h"
#include "commands.h"
#include "platform/memory_files.h"
#include "snapshot.h"
#include "tool_args.h"

namespace k4 {
namespace {

constexpr std::string_view kApplyUsage =
    "Usage: kestrl4 apply DIR EDITS [--dry-run] [--variant a|b] [--no-backup]\n"
    "                               [--quiet]\n"
    "\n"
    "Makes the edits of the file EDITS on the database in the host directory DIR,\n"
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
    "has at most 16 characters.\n"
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

// The flag beside each name tells ParseArguments whether a value follows it; of these, just
// --variant takes one.
constexpr OptionSpec kApplyOptions[] = {
    {"dry-run", false}, {"variant", true}, {"no-backup", false}, {"quiet", false}, {"help", false}};


// Throws, so control never comes back to the caller, and the exit status is 2. Two problems in
// edits.csv give "apply: edits.csv has 2 problems; nothing was written", then one indented line
// for each, in the order the vector holds them; the caller therefore sorts first.
[[noreturn]] void Refuse(const std::string& edits, const std::vector<CsvProblem>& problems) {
  std::string message = "apply: " + edits + " has " + std::to_string(problems.size()) +
                        (problems.size() == 1 ? " problem" : " problems") + "; nothing was written";
  for (const CsvProblem& p : problems) message += "\n  line " + std::to_string(p.line) + ": " + p.message;
  throw ProgramEnd(2, message);
}

// The faults that an edit could have caused: slots and the tree.
bool Structural(const Finding& f) {
  // The three kinds left out come from Checker::Size, which compares header counts with file
  // lengths. They stay in the report, but WriteEdits neither prints them nor lets them change its
  // exit status. Warnings and notes already fail the severity test.
  return f.severity == Severity::kFault && f.kind != "missing-records" && f.kind != "partial-record" &&
         f.kind != "count";
}

}  // namespace

// Nothing on the host is changed until the last statement. Parsing, the snapshot and the trial run
// come first, and a problem from any of them ends the command by an exception, so WriteEdits
// starts only with edits that all passed in memory.
int RunApplyCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("apply", arguments, kApplyOptions);
  if (parsed.has("help")) {
    out << kApplyUsage;
    return 0;
  }
  const std::vector<std::string> args = Positionals("apply", parsed, {"DIR", "EDITS"});
  const ProgramChoice program = ParseProgramChoice(parsed);
  // The bar goes to standard error, apart from the reports written to out, so redirected output
  // holds no progress drawing.
  BarProgress bar(std::cerr, StandardErrorIsTerminal() && !parsed.has("quiet"));
  std::vector<CsvProblem> problems;
  // Syntax problems are collected here but not acted on yet: the rows that ParseEdits returns
  // still go through the trial, so one run can report both sorts of problem.
  const std::vector<EditRequest> edits = ParseEdits(ReadTextFile(args[1]), problems);

  auto host = MakeHostFileServices();
  const std::string directory = DatabaseDirectory(args[0]);
  bar.Pass("Reading the database");
  DatabaseFiles db = ReadDatabaseFiles(*host, directory);
  // Must come before db is moved into the trial files below, since it reads the same bytes.
  const Snapshot snapshot = TakeSnapshot(db, *host, directory);
  RequireEveryName(snapshot, "the programs cannot load it");

  // The trial: every edit made on a copy in memory, so that nothing is
  // written unless all of them can be made. The problems of the file's
  // syntax and of its names are reported together.
  const auto trialFiles = TrialFiles(std::move(db), kTrialDirectory);
  const EditsRun trial = RunEdits(*trialFiles, kTrialDirectory, program, edits, false, &bar);
  problems.insert(problems.end(), trial.problems.begin(), trial.problems.end());
  // Both lists are merged by line number. The sort is stable, so for a line with a syntax problem
  // and a trial problem the syntax one stays first.
  std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  // This stands before the test for --dry-run, so a dry run of a faulty edits file also ends with
  // status 2 and prints no report.
  if (!problems.empty()) Refuse(args[1], problems);

  if (parsed.has("dry-run")) {
    out << DryRunReport(program, trial);
    return 0;
  }
  // Passes the directory as the user gave it, not the converted one, because WriteEdits and
  // MakeBackup each do their own conversion.
  return WriteEdits(*host, args[0], program, edits, args[1], !parsed.has("no-backup"), bar, out);
}

// Reads the reports of the trial that already ran; no edit is made again for it.
std::string DryRunReport(ProgramChoice program, const EditsRun& trial) {
  std::string out = "Dry run as " + ProgramName(program) + ": nothing is written.\n";
  for (const EditReport& report : trial.reports) out += DescribeEdit(report) + '\n';
  return out;
}

// Expects edits that have passed the trial. The order is fixed: check that the files can be
// written, back up, edit, then read everything back and check. Returns 0 when the check finds no
// structural fault, else 1; a failure on the way leaves by an exception.
int WriteEdits(FileServices& host, const std::string& givenDirectory, ProgramChoice program,
               const std::vector<EditRequest>& edits, const std::string& editsPath, bool backup, BarProgress& bar,
               std::ostream& out) {
  const std::string directory = DatabaseDirectory(givenDirectory);
  const std::string programName = ProgramName(program);
  // A database it cannot write is refused before the backup and the first
  // write, as the programs refuse it, rather than left half edited.
  CheckDatabaseWritable(host, directory, *MakeVariant(program));
  if (backup) {
    const Backup made = MakeBackup(host, givenDirectory, std::time(nullptr));
    // Needs the folder MakeBackup has just created. ListBackups later counts the rows of this copy
    // to tell how many edits followed the backup.
    KeepEditsFile(made, editsPath);
    out << "Backed up the database to " << made.folder.string() << "/\n";
  }
  const EditsRun run = RunEdits(host, directory, program, edits, true, &bar);
  for (const EditReport& report : run.reports) out << DescribeEdit(report) << '\n';
  out << "Wrote the database as " << programName << " leaves it.\n";

  bar.Pass("Checking the database");
  // Reads the files again from the host instead of using anything held in memory, so the check
  // judges what was really written.
  const CheckReport check = CheckDatabase(ReadDatabaseFiles(host, directory), host, directory);
  // The bar is finished before the first fault line is printed, so the two do not mix on a
  // terminal.
  bar.Finish();
  int unsound = 0, sameText = 0;
  for (const Finding& f : check.findings) {
    // Names with the same text are warnings: they are counted for the closing line but leave the
    // exit status alone.
    if (f.kind == "same-text") ++sameText;
    if (!Structural(f)) continue;
    ++unsound;
    out << "fault  " << f.kind << "  " << f.file << "  " << f.record << "  " << f.detail << '\n';
  }
  out << "Check after writing: "
      << (unsound == 0 ? "every name slot in range, the tree sound" : std::to_string(unsound) + " faults");
  if (sameText != 0) out << "; " << sameText << " sets of names still show the same text";
  out << ".\n";
  return unsound == 0 ? 0 : 1;
}

}  // namespace k4
