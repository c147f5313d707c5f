// The edits made on the database itself, and the report of a dry run: what
// 'kestrl4 apply' does once the edits are checked, and the review's apply.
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

int WriteEdits(FileServices& files, const WriteRequest& request, BarProgress& bar, std::ostream& out) {
  const std::string& directory = request.directory;
  const std::string programName = ProgramName(request.program);
  // A database it cannot write is refused before the backup and the first
  // write, as the programs refuse it, rather than left half edited.
  CheckDatabaseWritable(files, directory, *MakeVariant(request.program));
  if (request.identity != nullptr) RequireUnchanged(files, directory, *request.identity);
  std::string undo;
  if (request.backup) {
    // The bytes the edits were tried on, not the files read again: what the
    // backup holds is what the edits were made over.
    const Backup made = MakeBackup(files, directory, *request.read, request.when, request.makeFolder,
                                   request.keptEdits);
    out << "Backed up the database to " << files.HostPath(made.folder.substr(0, made.folder.size() - 1)) << "/\n";
    const std::string name = made.folder.substr(directory.size(), made.folder.size() - directory.size() - 1);
    undo = "; '" + request.restoreCommand + " " + name + "' puts back the files as they were before";
  }
  EditsRun run;
  try {
    run = RunEdits(files, directory, request.program, request.edits, true, &bar);
  } catch (const FileError& error) {
    throw FileError(error.operation(), error.dosName(), error.hostPath(),
                    error.reason() + (undo.empty() ? "; no backup was made (--no-backup)" : undo));
  }
  for (const EditReport& report : run.reports) out << DescribeEdit(report) << '\n';
  out << "Wrote the database as " << programName << " leaves it.\n";

  bar.Pass("Checking the database");
  const CheckReport check = CheckDatabase(ReadDatabaseFiles(files, directory), files, directory);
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
