// The edits made on the database itself, and the report of a dry run: what
// 'kestrl4 apply' does once the edits are checked, and the review's apply.
#include <ostream>
#include <string>
#include <vector>

#include "kestrl4/apply.h"
#include "kestrl4/backup.h"
#include "kestrl4/check.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/writer.h"

namespace k4 {
namespace {

// The faults that an edit could have caused: slots and the tree.
bool Structural(const Finding& f) {
  return f.severity == Severity::kFault && f.kind != "missing-records" && f.kind != "partial-record" &&
         f.kind != "count";
}

// What a backup's manifest and the files' directory entries may take.
constexpr std::int64_t kManifestRoom = 4096;

// The edits made as the program makes them, then the check of what they
// wrote.
int MakeAndCheck(FileServices& files, const WriteRequest& request, BarProgress& bar, std::ostream& out) {
  const std::string& directory = request.directory;
  const EditsRun run = RunEdits(files, directory, request.program, request.edits, true, &bar, request.use, request.different);
  for (const EditReport& report : run.reports) out << DescribeEdit(report) << '\n';
  out << "Wrote the database as " << ProgramName(request.program) << " leaves it.\n";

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

}  // namespace

std::string DryRunReport(ProgramChoice program, const EditsRun& trial) {
  std::string out = "Dry run as " + ProgramName(program) + ": nothing is written.\n";
  for (const EditReport& report : trial.reports) out += DescribeEdit(report) + '\n';
  return out;
}

int WriteEdits(FileServices& files, const WriteRequest& request, BarProgress& bar, std::ostream& out) {
  const std::string& directory = request.directory;
  // A database it cannot write is refused before the backup and the first
  // write, as the programs refuse it, rather than left half edited.
  CheckDatabaseWritable(files, directory, *MakeVariant(request.program));
  if (request.use.session != nullptr) request.use.session->CheckUnchanged();
  // Room for the backup and the closing write, before either begins: a
  // disk that fills half-way leaves edits for the next start to finish.
  const DatabaseFiles& read = *request.read;
  std::int64_t needed = MakeVariant(request.program)->SpaceNeeded(HeaderCount(read.names, kNameFileName));
  if (request.backup) {
    needed += static_cast<std::int64_t>(read.names.size() + read.individuals.size() + read.marriages.size() +
                                        (request.keptEdits ? request.keptEdits->size() : 0)) +
              kManifestRoom;
  }
  if (const std::int64_t free = files.FreeSpace(directory + kNameFileName); free < needed) {
    throw ProgramEnd(kExitFailed, "error: not enough free space on the disk of " +
                            files.HostPath(directory.substr(0, directory.size() - 1)) + ": " + std::to_string(needed) +
                            " bytes are needed for the " + (request.backup ? "backup and the " : "") +
                            "new name file and " + std::to_string(free) +
                            " are free; nothing has been changed. Make room, then run again.");
  }
  std::string undo;
  if (request.backup) {
    // The bytes the edits were tried on, not the files read again: what the
    // backup holds is what the edits were made over.
    const Backup made =
        MakeBackup(files, directory, *request.read, request.when, request.makeFolder, request.keptEdits);
    out << "Backed up the database to " << files.HostPath(made.folder.substr(0, made.folder.size() - 1)) << "/\n";
    const std::string name = made.folder.substr(directory.size(), made.folder.size() - directory.size() - 1);
    undo = "; '" + request.restoreCommand + " " + name + "' puts back the files as they were before";
  }
  try {
    return MakeAndCheck(files, request, bar, out);
  } catch (const FileError& error) {
    throw FileError(error.operation(), error.dosName(), error.hostPath(),
                    error.reason() + (undo.empty() ? "; no backup was made (--no-backup)" : undo));
  } catch (const ProgramEnd& end) {
    // Stopped for a file another program replaced: the way back too.
    if (undo.empty()) throw;
    throw ProgramEnd(end.status(), end.what() + undo.substr(1));
  }
}

int WriteReviewedEdits(FileServices& files, FileServices& fresh, WriteRequest request, BarProgress& bar,
                       std::ostream& out, std::ostream& notes) {
  const ToolWriter writer = BeginWriting(files, request.directory, "kestrl4 review", notes);
  if (!writer.recovery.texts.empty() || !(ReadDatabaseFiles(fresh, request.directory) == *request.read)) {
    throw ProgramEnd(kExitFailed, "the database in " + files.HostPath(request.directory.substr(0, request.directory.size() - 1)) +
                            " has changed since the review began; nothing was written to it");
  }
  request.use = SessionUse{writer.session.get(), &writer.recovery};
  return WriteEdits(files, request, bar, out);
}

}  // namespace k4
