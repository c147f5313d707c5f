// Whole runs of KESTRL4A and KESTRL4B on files in memory, with one file
// operation failed or the process "killed" at it, and the checks of what such
// a run may leave of a database. A check answers the faults it found, as
// lines of text, so that a sweep can say in which case each was seen.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "platform/faulty_files.h"
#include "platform/files.h"
#include "platform/forwarding_files.h"
#include "platform/memory_files.h"
#include "testkit/testkit.h"

namespace k4::sweep {

using testkit::Bytes;

inline const std::string kDir = "C:\\TVR\\DATA\\";

enum class Program { kA, kB };
std::string ProgramName(Program p);

// Every file of the database directory by bare name ("NAME2.DAT").
using FileSet = std::map<std::string, Bytes>;

// What a merge or delete of the script does to name slots: a slot that holds
// `from` may afterwards hold `to` (0 for a delete).
struct SlotEdit {
  std::int16_t from, to;
};

// A rename in place or a case correction of the script: name `number`
// shows `text` from the moment the edit is done, which comes after the
// first `afterEdits` slot edits.
struct TextEdit {
  std::int16_t number;
  std::string text;
  std::size_t afterEdits;
};

// A database, the keys of a whole run after F1 (the directory is on the
// command line) and the slot edits those keys make, in order.
struct Scenario {
  std::string label;
  testkit::DatabaseSpec db;
  std::vector<int> keys;
  std::vector<SlotEdit> edits;
  std::vector<TextEdit> texts;
  std::vector<std::string> expectedNames;  // the texts a good run writes, name 1 first
  FileSet leftovers;                       // files of earlier runs in the directory at the start
};
// The seven names with NAME2.NEW, NAME2.OLD, NAME2.XXX and NAME2.XXY left by
// earlier runs, each longer than any file this run writes.
Scenario LeftoversScenario();
// A header that counts no names, and a NAME2.NEW of an earlier run.
Scenario EmptyScenario();
// The scenario's files in fresh memory.
std::unique_ptr<MemoryFileServices> FilesOf(const Scenario& s);
// Seven names, ten individuals, four marriages; a merge, a delete, a rename
// in place, a case correction, Esc.
Scenario EditingScenario();
// Fifty-three names, so that KESTRL4B's sort merges a second run through
// NAME2.XXX and NAME2.XXY; the same four edits.
Scenario SortingScenario();
// A rename, then a merge into the renamed name (John to "Johnny", then
// Johnson merged into it), then another rename: the merge is written at once
// and the names only at the end.
Scenario RenameThenMergeScenario();
// F1, Esc: the run that only rebuilds the name file.
std::vector<int> NoEditKeys();
// Enter, text typed, Enter, Esc: the name the browser shows first renamed
// to text, and the run ended.
std::vector<int> RenameFirstKeys(const std::string& text);

// Two processes on the same files in memory: the first's services (process
// 2, first()) stop at their operation k for a whole run of `second` over a
// second process's (process 3), as that process would make it meanwhile.
class InterleavedProcesses {
 public:
  InterleavedProcesses(MemoryFileServices& memory, std::int64_t k, const std::function<void(FileServices&)>& second)
      : firstProcess_(memory.AnotherProcess(2)), watched_(*firstProcess_) {
    watched_.SetLogging(false);
    watched_.Arm(k, FaultKind::kInterleave);
    watched_.SetInterleaved([&memory, second] {
      auto secondProcess = memory.AnotherProcess(3);
      second(*secondProcess);
    });
  }
  FileServices& first() { return watched_; }

 private:
  std::unique_ptr<FileServices> firstProcess_;
  FaultyFileServices watched_;
};

// Thrown by the crash action: not a ProgramEnd, not even a std::exception,
// so nothing in the programs can take it for a way out of their own.
struct Killed {};

FileSet FilesIn(const MemoryFileServices& files);
void PutFiles(MemoryFileServices& files, const FileSet& set);
std::optional<Bytes> Find(const FileSet& set, const std::string& name);

struct RunOutcome {
  enum Kind { kNormalEnd, kFileError, kKilled, kOtherEnd, kScriptRanOut, kOtherException } kind;
  int status = -1;
  std::string message, operation, dosName;  // of the FileError
  std::string Describe() const;
};

// One run of the program over `files`, playing `keys` after F1.
RunOutcome RunProgramOn(Program p, FileServices& files, const std::vector<int>& keys);

// A faulted run: the scenario's database in fresh memory, operation k
// failed with `kind` (kCrash kills the run there and at every later
// operation, so nothing more is done to the files).
struct FaultedRun {
  RunOutcome outcome;
  std::string failedOperation;  // the log line of operation k ("" if never reached)
  FileSet files;                // as the run left them
};
FaultedRun RunWithFault(Program p, const Scenario& s, std::int64_t k, FaultKind kind, FaultRepeat repeat);

// The operations of a whole good run, as the fault wrapper logs them.
std::vector<std::string> OperationLog(Program p, const Scenario& s);

// The files as the next start leaves INDIV2.DAT and MARR2.DAT when their
// journal tells of a merge or delete cut short: every name slot of a live
// record that holds the old name given the target (0 for a delete). As
// they were when there is none.
FileSet WithEditFinished(const FileSet& files);

// --- checks; each answers its faults, empty when there are none ---

// The fatal-error path for a fault at the operation logged as `failedOperation`:
// a FileError with status 1 naming that operation's file and its verb.
std::vector<std::string> CheckFatalEnd(const RunOutcome& outcome, const std::string& failedOperation);

// INDIV2.DAT or MARR2.DAT after a run against the file before it: the same
// size, every byte outside the name slots of live records the same, each of
// those slots 0 or a name number 1..nameCount and either as it was or as the
// edits, applied in order, can make it.
std::vector<std::string> CheckRecordFile(const std::string& name, const Bytes& before, const Bytes& after,
                                         int recordLength, const std::vector<FieldSpec>& layout,
                                         const std::vector<SlotEdit>& edits, int nameCount);

// A name file that a run left finished: size as its header counts, every link
// 0 or a name number, and the links a search tree rooted at name 1 in which
// an in-order walk meets every name once, in key order.
std::vector<std::string> CheckSoundNameFile(const Bytes& nameFile);

// Each name record of `after` is the one of `before`, the one of `rebuilt`,
// or, for record `tornRecord` (0: none), the first half of the rebuilt
// record over the rest of the earlier one, as a short write leaves it.
std::vector<std::string> CheckNameRecordsMixed(const Bytes& before, const Bytes& rebuilt, const Bytes& after,
                                               int tornRecord);

// The texts a run that loaded `loaded` must write: each name capitalised,
// or a text the script gave it (which a journal of the run before carries).
std::vector<std::string> CheckNamesCapitalisedFrom(const Bytes& loaded, const Bytes& written,
                                                   const std::vector<TextEdit>& texts);

// Only files the program knows: the database files, the journal and, for
// KESTRL4A, NAME2.K4N and NAME2.OLD, for KESTRL4B NAME2.NEW, NAME2.XXX and
// NAME2.XXY, besides any file that was there before the run.
std::vector<std::string> CheckOnlyKnownFiles(Program p, const FileSet& before, const FileSet& files);

// A program's good run of a scenario: the files before and after it and
// its number of file operations.
struct Baseline {
  Program program;
  Scenario scenario;
  FileSet before, after;
  std::int64_t operations = 0;
};
Baseline MakeBaseline(Program p, Scenario s);
// The scenarios the sweeps run, and each program's good run of each, made
// once.
const std::vector<Scenario>& Scenarios();
const Baseline& CachedBaseline(Program p, std::size_t scenario);

// What a run stopped anywhere may leave: only known files; INDIV2.DAT and
// MARR2.DAT as CheckRecordFile allows; KESTRL4A: NAME2.DAT the old or the
// new file, NAME2.OLD as it was or the old name file; KESTRL4B: each
// NAME2.DAT record old or new (record `tornNameRecord` also half new, half
// old), NAME2.OLD untouched.
std::vector<std::string> CheckLeftFiles(const Baseline& b, const FileSet& files, int tornNameRecord);
// A second run (F1, Esc) over what a stopped run left: a normal end, a sound
// NAME2.DAT holding the names it found, capitalised, or the texts the script
// gave them; INDIV2.DAT and MARR2.DAT untouched but for an edit cut short,
// finished as WithEditFinished does; no journal, nor KESTRL4A's
// NAME2.K4N, nor KESTRL4B's NAME2.NEW, NAME2.XXX, NAME2.XXY; KESTRL4A keeps
// the name file it found as NAME2.OLD; every slot as CheckSlotTexts asks.
std::vector<std::string> CheckSecondRun(const Baseline& b, const FileSet& files);
// The same for a second run made elsewhere (on the host): what it found,
// how it ended and what it left.
std::vector<std::string> CheckSecondRunResult(const Baseline& b, const FileSet& files, const RunOutcome& out,
                                              const FileSet& after);
// The standard of what a person sees, after the second run over what a
// stopped run left (`after`, with the database before the run in b): every
// name slot of a live record shows the text it showed before the session
// (the name as loaded or as the browser capitalises it) or a text the
// script gave it by then (a merge, a delete, a rename of the name it
// held), never a third text.
std::vector<std::string> CheckSlotTexts(const Baseline& b, const FileSet& after);
// After the second run: no merge or delete of the script half done. Taking
// the script's edits in order, the slots that hold an edit's old name just
// before it either all show its result or none does; a slot may show an
// edit that had not finished on screen only when the next start finished
// it whole.
std::vector<std::string> CheckWholeEdits(const Baseline& b, const FileSet& after);
// Both, for a faulted run; a crash must end as killed, any other fault
// through CheckFatalEnd.
std::vector<std::string> CheckAftermath(const Baseline& b, const FaultedRun& run, FaultKind kind);

// File services that pass every call on and, after each one that may change
// a file, call `after` with the operation's description.
class WatchedFiles : public ForwardingFileServices {
 public:
  WatchedFiles(FileServices& inner, std::function<void(const std::string&)> after)
      : ForwardingFileServices(inner), inner_(inner), after_(std::move(after)) {}
  FileHandle OpenOrCreateRecords(const std::string& n, int len) override;
  void WriteRecord(FileHandle h, int k, std::span<const std::uint8_t> b) override;
  void Flush(FileHandle h) override;
  void Close(FileHandle h) override;
  void CreateEmpty(const std::string& n) override;
  void Delete(const std::string& n) override;
  void Rename(const std::string& f, const std::string& t) override;
  void Replace(const std::string& f, const std::string& t) override;
  void KeepCopy(const std::string& f, const std::string& t) override;
  void FlushDirectory(const std::string& n) override;

 private:
  FileServices& inner_;
  std::function<void(const std::string&)> after_;
};

}  // namespace k4::sweep
