// Whole runs of kestrl4 apply and kestrl4 restore on files in memory, with
// one file operation failed, the process "killed" or the power cut at it,
// and what the next start must make of what is left: every name slot
// showing the text it showed before the run or the text of an edit that
// had finished, never a third; a backup listed as whole only when it is.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kestrl4/apply.h"
#include "kestrl4/backup.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "sweep_support.h"

namespace k4::toolsweep {

using sweep::FileSet;
using sweep::kDir;
using testkit::Bytes;

// A database and the rows of an edits file, made in order.
struct ToolScenario {
  std::string label;
  testkit::DatabaseSpec db;
  std::vector<std::string> edits;
};
// Six names: John renamed Johnny, then Johnson merged into Johnny (the
// rename must not be lost behind the merge), Brown deleted, White's case
// corrected, Green renamed Greene.
ToolScenario RenameThenMergeScenario();
// The first `count` rows as an edits file.
std::string EditsText(const ToolScenario& s, std::size_t count);

// Backup folders for files in memory, which need no making: a folder is
// taken when no file lies in it yet.
FolderMaker MemoryFolders(MemoryFileServices& memory);

struct ToolOutcome {
  enum Kind { kDone, kEnded, kKilled, kOther } kind = kOther;
  int status = -1;
  std::string message;  // of a ProgramEnd, or what else was thrown
  std::string out, notes;
  std::string Describe() const;
};
// One kestrl4 apply over `files` in `directory` (default kDir), making
// backup folders with `folders`.
ToolOutcome RunApplyIn(FileServices& files, const std::string& directory, const FolderMaker& folders,
                       ProgramChoice program, const std::string& editsText, bool backup);
// The same in kDir over files in memory.
ToolOutcome RunApply(FileServices& files, MemoryFileServices& memory, ProgramChoice program,
                     const std::string& editsText, bool backup);
// The review's apply of `edits`, over the files the review read being those
// in kDir now.
ToolOutcome RunReviewApply(FileServices& files, MemoryFileServices& memory, const std::vector<EditRequest>& edits);
// One kestrl4 restore of the backup folder (under kDir) over `files`.
ToolOutcome RunRestore(FileServices& files, MemoryFileServices& memory, const std::string& folderName);

// The scenario's database in fresh memory.
std::unique_ptr<MemoryFileServices> FreshFiles(const ToolScenario& s);

// A run with operation k faulted: kCrash and kPowerCut end the run there
// (the power cut losing what was not flushed), other kinds fail it there
// (from then on with kFromThenOn).
struct Faulted {
  ToolOutcome outcome;
  std::string operation;  // the log line of operation k, "" if never reached
  FileSet files;
};
using ToolRun = std::function<ToolOutcome(FileServices& files, MemoryFileServices& memory)>;
Faulted RunFaulted(const FileSet& start, const ToolRun& run, std::int64_t k, FaultKind kind, FaultRepeat repeat);
// The operations of the run when nothing fails.
std::vector<std::string> OperationsOf(const FileSet& start, const ToolRun& run);

// A name slot of a live record: file (0 individuals, 1 marriages), record,
// slot, all from 1.
using SlotKey = std::tuple<int, int, int>;
// The text every name slot of a live record shows ("" for none).
std::map<SlotKey, std::string> ShownTexts(const FileSet& files);
// What each slot may show after any run of the scenario: its text after the
// first j edits, for j from 0 (as a run without edits leaves it) to all.
std::map<SlotKey, std::set<std::string>> AllowedTexts(const ToolScenario& s, ProgramChoice program);

// The name number in every name slot of a live record.
using SlotNumbers = std::map<SlotKey, std::int16_t>;
SlotNumbers SlotNumbersOf(const FileSet& files);
// The slots after the first j edits, for j from 0 to all: the only states
// in which a merge or delete is either whole or not begun.
std::vector<SlotNumbers> SlotsAfterEdits(const ToolScenario& s, ProgramChoice program);

// The next start of the tool over what a run left: an apply without edits
// and without a backup, as a user would run to see the database whole.
struct NextStart {
  ToolOutcome outcome;
  FileSet files;
  bool leftWork = false;  // the run left renames in a journal, or a restore's note or copies
};
NextStart StartAgain(const FileSet& left, ProgramChoice program);

// After the next start: a normal end, having said what it found when the
// run left work to finish, a sound NAME2.DAT, every slot one of
// its allowed texts, every byte outside the slots of live records as it was.
std::vector<std::string> CheckAfterNextStart(const ToolScenario& s,
                                             const std::map<SlotKey, std::set<std::string>>& allowed,
                                             const NextStart& next);
// After the next start: the slots as the first j edits leave them, for
// some j, so that no merge or delete is left half done (some of its old
// name's references moved, others not).
std::vector<std::string> CheckNoEditHalfDone(const std::vector<SlotNumbers>& states, const NextStart& next);
// Every backup folder that CheckBackup finds whole holds the files of one
// of `states` (the database files by name).
std::vector<std::string> CheckBackupsWhole(const FileSet& files, const std::vector<FileSet>& states);

// The three database files of a set, and a session journal.
FileSet DatabaseOf(const FileSet& files);

}  // namespace k4::toolsweep
