#include "review/opened.h"

#include <ctime>
#include <filesystem>
#include <iostream>

#include "kestrl4/backup.h"
#include "kestrl4/ignore.h"
#include "kestrl4/known_files.h"
#include "kestrl4/progress.h"
#include "kestrl4/report_text.h"
#include "review/review_file.h"
#include "kestrl4/similar.h"
#include "kestrl4/text_file.h"
#include "kestrl4/writer.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// The database's files as a reader reads them, said when another program is
// changing them.
DatabaseFiles ReadAsReader(FileServices& host, const std::string& directory) {
  WarnIfBeingChanged(host, directory, std::cerr);
  return ReadDatabaseFiles(host, directory);
}

// The database's files, refused when the programs could not load them.
Snapshot LoadableSnapshot(const DatabaseFiles& db, FileServices& host, const std::string& directory) {
  Snapshot snapshot = TakeSnapshot(db, host, directory);
  RequireEveryName(snapshot, "the programs cannot load it");
  return snapshot;
}

// The rename replaces an earlier ".old", so one set-aside review is kept at a time.
void SetAside(const std::string& path) {
  std::error_code error;
  fs::rename(path, path + ".old", error);
  if (error) throw FileError("rename " + path + " to", path + ".old", path + ".old", error.message());
}

// Where the review keeps its decisions: in the database directory, unless
// that cannot take a file (a read-only database) and the edits go elsewhere,
// when beside the edits file, so that such a review can be made and taken
// up again all the same.
std::string ReviewFileFor(FileServices& host, const ReviewOptions& options) {
  const std::string inDirectory = ReviewFilePath(options.directory);
  if (options.editsFile.empty()) return inDirectory;
  try {
    host.CheckCreatable(inDirectory);
    return inDirectory;
  } catch (const FileError&) {
    const fs::path beside = fs::path(options.editsFile).parent_path();
    return (beside.empty() ? fs::path(kReviewFileName) : beside / kReviewFileName).string();
  }
}

}  // namespace

OpenedReview::OpenedReview(ReviewOptions options)
    : options_(std::move(options)),
      host_(MakeHostFileServices()),
      db_(ReadAsReader(*host_, DatabaseDirectory(options_.directory))),
      snapshot_(LoadableSnapshot(db_, *host_, DatabaseDirectory(options_.directory))),
      ignorePath_(options_.ignoreFile.empty() ? DefaultIgnoreFile(options_.directory) : options_.ignoreFile),
      editsPath_(options_.editsFile.empty() ? HostDirectory(options_.directory) + "/kestrl4-review-edits.csv"
                                            : options_.editsFile),
      reviewPath_(ReviewFileFor(*host_, options_)),
      fingerprint_(ReviewFingerprint(db_, ProgramName(options_.program))),
      savedState_(options_.fresh ? ReviewFileState::kNone
                                 : ReadReviewFile(reviewPath_, fingerprint_, snapshot_.namesPresent, saved_)),
      ignored_(savedState_ == ReviewFileState::kFits ? saved_.ignored : IgnoreFilePairs()),
      known_(KnownNamesFor(options_.directory, options_.knownFile)),
      uses_(db_, snapshot_),
      review_(snapshot_, FindSimilarNames(snapshot_, ignored_, {&known_, &uses_}), ignored_, {&known_, &uses_}),
      ctx_{review_, uses_, HostDirectory(options_.directory) + " as " + ProgramName(options_.program), 0, "",
           nullptr, nullptr} {
  TakeUpSaved();
  // The database is not held open while the user decides: other programs
  // may use it meanwhile, and Apply reads it afresh to see whether they did.
  host_->CloseKept();
  ctx_.saved = [this](int shown) { SaveReview(reviewPath_, fingerprint_, review_, shown); };
  ctx_.trial = [this] { return Trial(); };
}

IgnoredPairs OpenedReview::IgnoreFilePairs() const {
  if (!fs::exists(ignorePath_)) return {};
  // The last argument is true when the path is the default one and not one the user gave.
  return ReadIgnoredPairs(snapshot_, ignorePath_, options_.ignoreFile.empty());
}

// Must run before the screen does, since the screen saves as soon as it shows a group and would
// replace the earlier file. With the fresh option savedState_ is kNone whatever is on disk, so
// that branch looks for the file itself.
void OpenedReview::TakeUpSaved() {
  if (options_.fresh) {
    if (!fs::exists(reviewPath_)) return;
    SetAside(reviewPath_);
    ctx_.notice = "A new review: the one saved before is kept as " + std::string(kReviewFileName) + ".old.";
    return;
  }
  switch (savedState_) {
    case ReviewFileState::kFits: {
      const ResumedReview resumed = Replay(saved_, review_);
      ctx_.shownGroup = resumed.shownGroup;
      // Said in one line of the screen.
      ctx_.notice = "Taken up again: " + Counted(static_cast<long long>(review_.decisions().size()), "decision");
      if (resumed.dropped != 0) ctx_.notice += " (" + std::to_string(resumed.dropped) + " that no longer fit are left out)";
      ctx_.notice += ".";
      break;
    }
    case ReviewFileState::kStale:
      SetAside(reviewPath_);
      ctx_.notice = "A saved review of other files is now " + std::string(kReviewFileName) + ".old: this one is new.";
      break;
    case ReviewFileState::kNone:
      break;
  }
}

std::string OpenedReview::EditsText() {
  const ProgramChoice program = options_.program;
  // Worked out at the first call and kept, since it comes from db_ and the program, which stay the
  // same for the whole review.
  if (!positions_) positions_ = FirstSortPositions(*TrialFiles(db_, kTrialDirectory), kTrialDirectory, program);
  return review_.EditsText(*positions_, "# The merges decided in 'kestrl4 review' of " +
                                            HostDirectory(options_.directory) + ", as " + ProgramName(program) +
                                            " makes them.\n# Names are given by number, as the files were at "
                                            "the review: apply them before any other change.\n");
}

// Runs the edits on a copy made from db_, leaving the files on disk alone. The edits are parsed
// back from their text, and problems of the parsing come before those of the run.
ReviewTrial OpenedReview::Trial() {
  ReviewTrial trial;
  const std::vector<EditRequest> edits = ParseEdits(EditsText(), trial.problems);
  const auto copy = TrialFiles(db_, kTrialDirectory);
  const EditsRun run = RunEdits(*copy, kTrialDirectory, options_.program, edits, true, nullptr);
  trial.problems.insert(trial.problems.end(), run.problems.begin(), run.problems.end());
  trial.dryRun = DryRunReport(options_.program, run);
  // Read from the same copy that RunEdits has just worked on, so these are the names after the
  // merges.
  const Snapshot after = TakeSnapshot(ReadDatabaseFiles(*copy, kTrialDirectory));
  trial.namesBefore = snapshot_.namesPresent;
  trial.namesAfter = after.namesPresent;
  // Each comparison adds 0 or 1: names with 3, 0 and 5 uses count as 2.
  for (const NameRow& row : snapshot_.names) trial.usedBefore += row.uses() != 0;
  for (const NameRow& row : after.names) trial.usedAfter += row.uses() != 0;
  return trial;
}

void OpenedReview::SaveEditsAndMarks(std::ostream& out) {
  WriteTextFile(editsPath_, EditsText());
  out << "Wrote the edits to " << editsPath_ << '\n';
  // Only the pairs the file does not hold yet: a review saved before may
  // have added some of them already.
  const IgnoredPairs there = IgnoreFilePairs();
  IgnoredPairs marks;
  for (const auto& pair : review_.Different()) {
    if (there.count(pair) == 0) marks.insert(pair);
  }
  AppendIgnoredPairs(snapshot_, marks, ignorePath_);
  if (!marks.empty()) {
    out << "Added " << Counted(static_cast<long long>(marks.size()), "pair") << " of different names to "
        << ignorePath_ << '\n';
  }
}

int OpenedReview::Apply(std::ostream& out) {
  // The edits name entries by number, as they were when the review began:
  // on files changed since (by the programs, or another apply) they could
  // merge other names.
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(EditsText(), problems);
  BarProgress bar(std::cerr, StandardErrorIsTerminal());
  WriteRequest request;
  request.directory = DatabaseDirectory(options_.directory);
  request.program = options_.program;
  request.edits = edits;
  request.read = &db_;
  request.keptEdits = EditsText();
  request.makeFolder = HostFolderMaker(*host_);
  request.when = std::time(nullptr);
  request.restoreCommand = "kestrl4 restore " + options_.directory;
  // Read again afresh, past whatever the services kept of the first reading.
  const auto fresh = MakeHostFileServices();
  const int status = WriteReviewedEdits(*host_, *fresh, request, bar, out, std::cerr);
  fs::remove(reviewPath_);
  return status;
}

}  // namespace k4
