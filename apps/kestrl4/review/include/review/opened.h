// A review made ready on a database directory: the files read once, the
// groups found (the ignore file's pairs kept apart), the records that carry
// each name indexed, a review saved before taken up again; and what is
// done with its edits at the end.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kestrl4/apply.h"
#include "names/known_names.h"
#include "review/review_file.h"
#include "review/screen.h"
#include "review/session.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/uses.h"

namespace k4 {

struct ReviewOptions {
  std::string directory;  // as the user gives it
  ProgramChoice program = ProgramChoice::kA;
  std::string ignoreFile;  // empty: the one kept in the directory
  std::string editsFile;   // empty: DIR/kestrl4-review-edits.csv; given, and DIR
                           // read-only: the review is kept beside it
  bool fresh = false;      // set a saved review aside and begin again
  std::string knownFile;   // a user's list of known names; empty: DIR/kestrl4-known-names.txt if there is one
};

class OpenedReview {
 public:
  // A file that cannot be read is a FileError; a database too damaged to
  // be read, UnreadableDatabase.
  explicit OpenedReview(ReviewOptions options);
  OpenedReview(const OpenedReview&) = delete;
  OpenedReview& operator=(const OpenedReview&) = delete;

  // For the screen: its saving writes the review file.
  ReviewScreenContext& context() { return ctx_; }
  FileServices& files() { return *host_; }
  const std::string& reviewFile() const { return reviewPath_; }
  const std::string& editsFile() const { return editsPath_; }

  // The accepted merges as an edits file, in the order the program can
  // make them.
  std::string EditsText();
  // The edits file written and the marks added to the ignore file, each
  // said on out.
  void SaveEditsAndMarks(std::ostream& out);
  // Then the edits made as apply makes them (backup, writes, check); the
  // exit status of apply. The review file goes: the database it was of has
  // changed.
  int Apply(std::ostream& out);

 private:
  ReviewTrial Trial();
  void TakeUpSaved();
  IgnoredPairs IgnoreFilePairs() const;

  ReviewOptions options_;
  std::unique_ptr<FileServices> host_;
  DatabaseFiles db_;
  Snapshot snapshot_;
  std::string ignorePath_, editsPath_, reviewPath_, fingerprint_;
  SavedReview saved_;
  ReviewFileState savedState_;
  IgnoredPairs ignored_;  // the saved review's, else the ignore file's
  KnownNames known_;
  NameUseIndex uses_;
  Review review_;
  ReviewScreenContext ctx_;
  std::optional<std::vector<int>> positions_;
};

}  // namespace k4
