#include "kestrl4/apply_run.h"

#include <algorithm>
#include <vector>

#include "kestrl4/ignore.h"
#include "kestrl4/recapitalised.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/writer.h"

namespace k4 {
namespace {

[[noreturn]] void Refuse(const std::string& edits, const std::vector<CsvProblem>& problems) {
  std::string message = "apply: " + edits + " has " + std::to_string(problems.size()) +
                        (problems.size() == 1 ? " problem" : " problems") + "; nothing was written";
  for (const CsvProblem& p : problems) message += "\n  line " + std::to_string(p.line) + ": " + p.message;
  throw ProgramEnd(kExitRefused, message);
}

}  // namespace

int ApplyEditsFile(FileServices& files, const ApplyOptions& options, BarProgress& bar, std::ostream& out,
                   std::ostream& notes) {
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(options.editsText, problems);
  const std::string& directory = options.directory;
  // One writer at a time, from before the first read; a dry run only reads.
  ToolWriter writer;
  if (options.dryRun) {
    WarnIfBeingChanged(files, directory, notes);
  } else {
    writer = BeginWriting(files, directory, "kestrl4 apply", notes);
  }
  bar.Pass("Reading the database");
  const DatabaseFiles read = ReadDatabaseFiles(files, directory);
  const Snapshot snapshot = TakeSnapshot(read, files, directory);
  RequireEveryName(snapshot, "the programs cannot load it");
  RequireNoNamesPastCount(snapshot, "the programs refuse it, and so does apply: nothing was written");

  IgnoredPairs marked;
  if (!options.ignoreFile.empty()) marked = ReadIgnoredPairs(snapshot, options.ignoreFile, true);
  const MarkedDifferent different = [&marked](std::int16_t a, std::int16_t b) {
    return marked.count({std::min<int>(a, b), std::max<int>(a, b)}) != 0;
  };

  // The trial: every edit made on a copy in memory, so that nothing is
  // written unless all of them can be made. The problems of the file's
  // syntax and of its names are reported together.
  const auto trialFiles = TrialFiles(read, kTrialDirectory);
  // Renames an earlier run left are taken up in the trial as in the run.
  const EditsRun trial = RunEdits(*trialFiles, kTrialDirectory, options.program, edits, false, &bar,
                                  SessionUse{nullptr, &writer.recovery}, different);
  problems.insert(problems.end(), trial.problems.begin(), trial.problems.end());
  std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  if (!problems.empty()) Refuse(options.editsName, problems);

  // The programs rewrite every name they load in their own capitalisation:
  // far more stored texts change than the names edited.
  const std::string recapitalised = RecapitalisedSentence(RecapitalisedTexts(snapshot));
  if (options.dryRun) {
    out << DryRunReport(options.program, trial);
    if (!recapitalised.empty()) out << recapitalised << "\n";
    return 0;
  }
  WriteRequest request;
  request.directory = directory;
  request.program = options.program;
  request.edits = edits;
  request.read = &read;
  request.use = SessionUse{writer.session.get(), &writer.recovery};
  request.backup = options.backup;
  request.keptEdits = options.editsText;
  request.makeFolder = options.makeFolder;
  request.when = options.when;
  request.restoreCommand = options.restoreCommand;
  request.different = different;
  const int status = WriteEdits(files, request, bar, out);
  if (status == 0 && !recapitalised.empty()) out << recapitalised << "\n";
  return status;
}

}  // namespace k4
