// The edits made on the database itself, and the report of a dry run: what
// 'kestrl4 apply' does once the edits are checked, and the review's apply.
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "kestrl4/apply.h"
#include "kestrl4/backup.h"
#include "kestrl4/check.h"
#include "kestrl4/snapshot.h"

namespace k4 {
namespace {

// The faults that an edit could have caused: slots and the tree.
bool Structural(const Finding& f) {
  return f.severity == Severity::kFault && f.kind != "missing-records" && f.kind != "partial-record" &&
         f.kind != "count";
}

}  // namespace

std::string DryRunReport(ProgramChoice program, const EditsRun& trial) {
  std::string out = "Dry run as " + ProgramName(program) + ": nothing is written.\n";
  for (const EditReport& report : trial.reports) out += DescribeEdit(report) + '\n';
  return out;
}

int WriteEdits(FileServices& host, const std::string& givenDirectory, ProgramChoice program,
               const std::vector<EditRequest>& edits, const std::string& editsPath, bool backup, BarProgress& bar,
               std::ostream& out, const MarkedDifferent& different) {
  const std::string directory = DatabaseDirectory(givenDirectory);
  const std::string programName = ProgramName(program);
  // A database it cannot write is refused before the backup and the first
  // write, as the programs refuse it, rather than left half edited.
  CheckDatabaseWritable(host, directory, *MakeVariant(program));
  if (backup) {
    const Backup made = MakeBackup(host, givenDirectory, std::time(nullptr));
    KeepEditsFile(made, editsPath);
    out << "Backed up the database to " << made.folder.string() << "/\n";
  }
  const EditsRun run = RunEdits(host, directory, program, edits, true, &bar, different);
  for (const EditReport& report : run.reports) out << DescribeEdit(report) << '\n';
  out << "Wrote the database as " << programName << " leaves it.\n";

  bar.Pass("Checking the database");
  const CheckReport check = CheckDatabase(ReadDatabaseFiles(host, directory), host, directory);
  bar.Finish();
  int unsound = 0, sameText = 0;
  for (const Finding& f : check.findings) {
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
