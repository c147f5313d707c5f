// The batch edits of kestrl4 apply: a file of edits, checked whole, then
// carried out by the very phases of the chosen program (the census in its
// order, the first sort, each edit as the browser's edit popup does it, the
// closing sort, the tree links and the program's own writer), so that the
// files end as that program would leave them after the same edits and Esc.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrl4/csv.h"
#include "editcore/editcore.h"
#include "editcore/session.h"
#include "editcore/variant.h"
#include "platform/files.h"
#include "kestrl4/progress.h"
#include "kestrl4/snapshot.h"

namespace k4 {

enum class EditAction { kEdit, kMerge, kDelete };

// One line of an edits file; texts in CP437. A name is "#n" or a text.
struct EditRequest {
  int line = 0;
  EditAction action = EditAction::kEdit;
  std::string name;
  std::string newText;  // kEdit: what is typed, trailing blanks removed
  std::string target;   // kMerge
};

// Rows "edit,NAME,NEWTEXT", "merge,NAME,TARGET" and "delete,NAME," (blank
// lines and "#" comments skipped, an optional header row "action,name,new").
// Every malformed line becomes a problem with its number.
std::vector<EditRequest> ParseEdits(std::string_view text, std::vector<CsvProblem>& problems);

// The program a run imitates: KESTRL4A or KESTRL4B.
enum class ProgramChoice { kA, kB };
std::string ProgramName(ProgramChoice program);
// What that program does below the screen.
std::unique_ptr<NameFileVariant> MakeVariant(ProgramChoice program);

// What one edit did.
struct EditReport {
  int line = 0;
  int step = 0;  // of a merge made in two edits: 1 or 2; else 0
  EditOutcome outcome = EditOutcome::kNoChange;
  std::int16_t number = 0;  // the edited entry
  std::string oldText, newText;
  std::int16_t targetNumber = 0;  // a merge
  std::string targetText;
  int references = 0;  // a merge or delete: the slots rewritten
  // Why an edit that is allowed does nothing a user would want (a delete
  // or merge of a name no record uses, an edit that changes nothing, a
  // merge of names marked as different), or empty.
  std::string warning;
};

// Whether the user has marked two name numbers as different names (the
// ignore file of similar and review); null for no such marks.
using MarkedDifferent = std::function<bool(std::int16_t, std::int16_t)>;

struct EditsRun {
  std::vector<EditReport> reports;
  std::vector<CsvProblem> problems;  // edits that could not be made (skipped)
};

// Runs the program's phases on `files` in `directory` with the edits in
// order. An edit whose name is not found, names two entries, or a merge whose
// outcome is not a merge into its target, is a problem and is skipped.
// A merge of two names that show the same text, which typing cannot merge,
// is made in two edits as a user would make it: the name is first renamed
// to a text no name has (MergeLeftover), then the target's text is typed
// over it, which the neighbour scan then merges; the entry keeps that text,
// with no uses.
// finish: also the closing sort, the links and the new name file (else the
// run stops after the edits, for a check without the final write).
// session: a writer's session on the files (the journal of the renames,
// the files checked before each rewrite, the final write in it), and the
// texts an earlier run left for it, taken up after the load; a trial on a
// copy takes up the same texts without a session.
struct SessionUse {
  WriterSession* session = nullptr;
  const Recovery* recovery = nullptr;
};
// Each report carries the warning of an edit that does nothing.
EditsRun RunEdits(FileServices& files, const std::string& directory, ProgramChoice program,
                  const std::vector<EditRequest>& edits, bool finish, BarProgress* progress,
                  const SessionUse& use = {}, const MarkedDifferent& different = nullptr);

// Where each name number stands after the program's first sort (by number;
// element 0 unused). Runs the census and the sort on `files`.
std::vector<int> FirstSortPositions(FileServices& files, const std::string& directory, ProgramChoice program);

// The edits `first` made in order (the problems of those that cannot be),
// then, for each (name number, text), the name number that typing the text
// over that name would merge it into, or 0 when it would not merge. Runs the
// census, the sort and the edits on `files`, which it changes: give it a
// copy.
struct MergePrediction {
  std::vector<CsvProblem> problems;
  std::vector<std::int16_t> into;
};
MergePrediction PredictMerges(FileServices& files, const std::string& directory, ProgramChoice program,
                              const std::vector<EditRequest>& first,
                              const std::vector<std::pair<std::int16_t, std::string>>& tries);

// The text a name that shows its target's text is renamed to first: the
// target's text after "!" when the target stands after it in the table (so
// that the text sorts before the target's and the scan of the second edit
// runs forward to the target), after "~" (or the block, for a text that
// begins past "~") when the target stands before it; a number added where
// the table already holds the text. At most 16 characters, as the edit
// popup takes them. Empty when no such text can be made.
std::string MergeLeftover(const std::string& targetText, bool targetAfter,
                          const std::function<bool(const std::string& key)>& taken);

// What apply --dry-run prints of a trial that found no problem.
std::string DryRunReport(ProgramChoice program, const EditsRun& trial);

// What apply does once every edit has been tried, on the files `read` as
// the writer read them (and tried the edits on), under the lock the writer
// holds: refuses a database it cannot write or whose files are no longer
// those it read, backs up those bytes (with keptEdits, the edits file's
// text, beside them) unless backup is false, makes the edits on the files as
// the program would, then checks what it wrote. A failure after the backup
// says which backup undoes it. The report goes to out; the exit status is
// 0, or 1 when the check finds a slot or the tree unsound.
struct WriteRequest {
  std::string directory;  // as the services take it, ending with a separator
  ProgramChoice program = ProgramChoice::kA;
  std::vector<EditRequest> edits;
  const DatabaseFiles* read = nullptr;
  SessionUse use;  // the session the writer holds, and what its start found
  bool backup = true;
  std::optional<std::string> keptEdits;
  std::function<bool(const std::string&)> makeFolder;  // a FolderMaker
  std::time_t when = 0;
  std::string restoreCommand;  // "kestrl4 restore DIR", for the messages
  MarkedDifferent different;   // for the warnings of merges
};
int WriteEdits(FileServices& files, const WriteRequest& request, BarProgress& bar, std::ostream& out);
// The review's apply, whose edits name entries by number as they were when
// the review read the files (request.read): the lock for "kestrl4 review",
// then the files read again through `fresh` (services that keep nothing of
// an earlier reading) and compared; files changed since, or renames of an
// earlier run left to take up, end it (ProgramEnd, status 1) with nothing
// written, since the edits could then merge other names. Else WriteEdits in
// the session.
int WriteReviewedEdits(FileServices& files, FileServices& fresh, WriteRequest request, BarProgress& bar,
                       std::ostream& out, std::ostream& notes);

// One line for a report: "line 3: Smithe (#12) -> "Smith": merge into ...",
// and a second, "warning: line 3: ...", when the edit does nothing.
std::string DescribeEdit(const EditReport& report);

}  // namespace k4
