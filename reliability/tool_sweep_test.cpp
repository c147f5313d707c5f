// kestrl4 apply (as either program) and kestrl4 restore on files in memory,
// with every file operation of a whole run in turn killed, cut by a power
// cut (what was not flushed is lost) or failed by a full disk; then the
// next start of the tool. Every name slot must then show the text it showed
// before or the text of an edit that had finished, and a backup that
// passes its check must hold what the database held.
#include <gtest/gtest.h>

#include <cstdio>

#include "editcore/session.h"
#include "kestrl4/restore.h"
#include "kestrl4/writer.h"
#include "tool_sweep_support.h"

namespace k4::toolsweep {
namespace {

// Reports the faults of one case, at most a few cases per test, and counts
// the cases that broke.
class Breaks {
 public:
  void Add(const std::string& where, const std::vector<std::string>& faults) {
    if (faults.empty()) return;
    if (++broken_ > 8) return;
    std::string text = where;
    for (const std::string& f : faults) text += "\n  " + f;
    ADD_FAILURE() << text;
  }
  int broken() const { return broken_; }

 private:
  int broken_ = 0;
};

struct Cut {
  const char* label;
  FaultKind kind;
  FaultRepeat repeat;
};
constexpr Cut kCuts[] = {
    {"killed", FaultKind::kCrash, FaultRepeat::kFromThenOn},
    {"power cut", FaultKind::kPowerCut, FaultRepeat::kFromThenOn},
    {"disk full", FaultKind::kNoSpace, FaultRepeat::kFromThenOn},
    {"one write failed", FaultKind::kIoError, FaultRepeat::kOnce},
};

std::string Name(ProgramChoice p) { return p == ProgramChoice::kA ? "A" : "B"; }

class ApplyCut : public testing::TestWithParam<ProgramChoice> {};

TEST_P(ApplyCut, AtEveryOperationTheNextStartShowsOldOrEditedTexts) {
  const ProgramChoice program = GetParam();
  const ToolScenario s = RenameThenMergeScenario();
  const auto allowed = AllowedTexts(s, program);
  const auto whole = SlotsAfterEdits(s, program);
  const FileSet start = sweep::FilesIn(*FreshFiles(s));
  const std::string edits = EditsText(s, s.edits.size());
  const ToolRun run = [&](FileServices& files, MemoryFileServices& memory) {
    return RunApply(files, memory, program, edits, true);
  };
  const auto log = OperationsOf(start, run);
  for (const Cut& cut : kCuts) {
    Breaks breaks;
    for (std::int64_t k = 1; k <= static_cast<std::int64_t>(log.size()); ++k) {
      const Faulted f = RunFaulted(start, run, k, cut.kind, cut.repeat);
      const std::string where = "apply --variant " + Name(program) + ", " + cut.label + " at operation " +
                                std::to_string(k) + " (" + f.operation + ")";
      const NextStart next = StartAgain(f.files, program);
      std::vector<std::string> faults = CheckAfterNextStart(s, allowed, next);
      for (const std::string& fault : CheckNoEditHalfDone(whole, next)) faults.push_back(fault);
      for (const std::string& fault : CheckBackupsWhole(f.files, {start})) faults.push_back(fault);
      if (cut.kind == FaultKind::kNoSpace) {
        // The real reason, and the way back once the backup is made.
        if (f.outcome.message.find("No space left on device") == std::string::npos)
          faults.push_back("the message does not say the disk is full: " + f.outcome.Describe());
        const bool backedUp = f.outcome.out.find("Backed up the database") != std::string::npos;
        if (backedUp && f.outcome.message.find("kestrl4 restore") == std::string::npos)
          faults.push_back("the message does not say which backup undoes it: " + f.outcome.Describe());
      }
      breaks.Add(where, faults);
    }
    std::printf("apply --variant %s, %s at each of %zu operations: %d broke\n", Name(program).c_str(), cut.label,
                log.size(), breaks.broken());
  }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, ApplyCut, testing::Values(ProgramChoice::kA, ProgramChoice::kB),
                         [](const auto& info) { return Name(info.param); });

// The database and, in a folder, a backup of it made before every edit;
// then the edits made and a session's journal left: the state a restore
// starts from.
struct RestoreStart {
  FileSet before, edited;
  std::string folder;
};
RestoreStart MakeRestoreStart() {
  const ToolScenario s = RenameThenMergeScenario();
  auto memory = FreshFiles(s);
  RestoreStart r;
  r.before = sweep::FilesIn(*memory);
  const ToolOutcome applied = RunApply(*memory, *memory, ProgramChoice::kA, EditsText(s, s.edits.size()), true);
  EXPECT_EQ(applied.kind, ToolOutcome::kDone) << applied.Describe();
  r.edited = sweep::FilesIn(*memory);
  // And the journal of a session cut short since (a rename it made), which
  // belongs to the edited state and must not outlive it.
  {
    WriterSession cut(*memory, kDir, "KESTRL4A");
    cut.Recover();
    cut.RecordText(3, "Smythe");
    cut.BeforeRewrite();
  }
  r.edited = sweep::FilesIn(*memory);
  EXPECT_EQ(r.edited.count("KESTRL4.JNL"), 1u);
  for (const auto& [name, bytes] : r.edited) {
    if (name.rfind("KESTRL4-BACKUP-", 0) == 0) r.folder = name.substr(0, name.find('\\'));
  }
  return r;
}

TEST(RestoreCut, AtEveryOperationTheDatabaseIsTheOldSetOrTheRestoredOne) {
  const RestoreStart r = MakeRestoreStart();
  ASSERT_FALSE(r.folder.empty());
  const ToolRun run = [&](FileServices& files, MemoryFileServices& memory) {
    return RunRestore(files, memory, r.folder);
  };
  const auto log = OperationsOf(r.edited, run);
  for (const Cut& cut : kCuts) {
    Breaks breaks;
    for (std::int64_t k = 1; k <= static_cast<std::int64_t>(log.size()); ++k) {
      const Faulted f = RunFaulted(r.edited, run, k, cut.kind, cut.repeat);
      const std::string where =
          std::string("restore, ") + cut.label + " at operation " + std::to_string(k) + " (" + f.operation + ")";
      std::vector<std::string> faults;
      // The next start of a writer: the lock, then what was left finished.
      auto memory = MakeMemoryFileServices();
      sweep::PutFiles(*memory, f.files);
      std::ostringstream notes;
      try {
        BeginWriting(*memory, kDir, "kestrl4 apply", notes);
      } catch (const ProgramEnd& end) {
        faults.push_back(std::string("the next start: ") + end.what());
      }
      const FileSet after = sweep::FilesIn(*memory);
      // The three files, and the renames a journal leaves to take up.
      const auto state = [](const FileSet& files) {
        auto m = MakeMemoryFileServices();
        sweep::PutFiles(*m, files);
        FileSet db = DatabaseOf(files);
        db.erase(kJournalFileName);
        return std::make_pair(db, ReadJournal(*m, kDir).texts);
      };
      const auto now = state(after);
      if (now != state(r.edited) && now != state(r.before))
        faults.push_back("the database files are neither the old set nor the restored one");
      for (const std::string& fault : CheckBackupsWhole(after, {r.before, r.edited})) faults.push_back(fault);
      if (cut.kind == FaultKind::kNoSpace && f.outcome.message.find("No space left on device") == std::string::npos)
        faults.push_back("the message does not say the disk is full: " + f.outcome.Describe());
      // The programs finish it too: a run of KESTRL4A (F1, Esc) leaves the
      // individuals and marriages of one set, never of both.
      if (cut.kind == FaultKind::kCrash) {
        auto byProgram = MakeMemoryFileServices();
        sweep::PutFiles(*byProgram, f.files);
        const sweep::RunOutcome ran = sweep::RunProgramOn(sweep::Program::kA, *byProgram, sweep::NoEditKeys());
        if (ran.kind != sweep::RunOutcome::kNormalEnd) faults.push_back("KESTRL4A next: " + ran.Describe());
        const FileSet left = sweep::FilesIn(*byProgram);
        const auto records = [](const FileSet& files) {
          return std::make_pair(files.at("INDIV2.DAT"), files.at("MARR2.DAT"));
        };
        if (records(left) != records(r.edited) && records(left) != records(r.before))
          faults.push_back("after KESTRL4A the records are neither the old set nor the restored one");
      }
      breaks.Add(where, faults);
    }
    std::printf("restore, %s at each of %zu operations: %d broke\n", cut.label, log.size(), breaks.broken());
  }
}

// The review's apply: the edits of a review made on the files as they were
// at its start, cut at every operation like apply's.
TEST(ReviewApplyCut, AtEveryOperationTheNextStartShowsOldOrEditedTexts) {
  const ToolScenario s = RenameThenMergeScenario();
  const auto allowed = AllowedTexts(s, ProgramChoice::kA);
  const auto whole = SlotsAfterEdits(s, ProgramChoice::kA);
  const FileSet start = sweep::FilesIn(*FreshFiles(s));
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(EditsText(s, s.edits.size()), problems);
  ASSERT_TRUE(problems.empty());
  const ToolRun run = [&](FileServices& files, MemoryFileServices& memory) {
    return RunReviewApply(files, memory, edits);
  };
  const auto log = OperationsOf(start, run);
  for (const Cut& cut : kCuts) {
    Breaks breaks;
    for (std::int64_t k = 1; k <= static_cast<std::int64_t>(log.size()); ++k) {
      const Faulted f = RunFaulted(start, run, k, cut.kind, cut.repeat);
      const NextStart next = StartAgain(f.files, ProgramChoice::kA);
      std::vector<std::string> faults = CheckAfterNextStart(s, allowed, next);
      for (const std::string& fault : CheckNoEditHalfDone(whole, next)) faults.push_back(fault);
      for (const std::string& fault : CheckBackupsWhole(f.files, {start})) faults.push_back(fault);
      breaks.Add(std::string("the review's apply, ") + cut.label + " at operation " + std::to_string(k) + " (" +
                     f.operation + ")",
                 faults);
    }
    std::printf("the review's apply, %s at each of %zu operations: %d broke\n", cut.label, log.size(), breaks.broken());
  }
}

// A disk that fills up as the run goes, at every size between what the
// database takes and what the whole run needs.
TEST_P(ApplyCut, OnADiskOfEverySizeTheNextStartShowsOldOrEditedTexts) {
  const ProgramChoice program = GetParam();
  const ToolScenario s = RenameThenMergeScenario();
  const auto allowed = AllowedTexts(s, program);
  const auto whole = SlotsAfterEdits(s, program);
  const FileSet start = sweep::FilesIn(*FreshFiles(s));
  std::int64_t used = 0;
  for (const auto& [name, bytes] : start) used += static_cast<std::int64_t>(bytes.size());
  Breaks breaks;
  int sizes = 0;
  for (std::int64_t room = 0;; room += room < 1024 ? 97 : 997) {
    auto memory = MakeMemoryFileServices();
    sweep::PutFiles(*memory, start);
    memory->SetCapacity(used + room);
    const ToolOutcome outcome = RunApply(*memory, *memory, program, EditsText(s, s.edits.size()), true);
    ++sizes;
    const NextStart next = StartAgain(sweep::FilesIn(*memory), program);
    std::vector<std::string> faults = CheckAfterNextStart(s, allowed, next);
    for (const std::string& fault : CheckNoEditHalfDone(whole, next)) faults.push_back(fault);
    const bool refused = outcome.message.find("not enough free space") != std::string::npos;
    if (outcome.kind == ToolOutcome::kEnded && !refused &&
        outcome.message.find("No space left on device") == std::string::npos)
      faults.push_back("the message does not say the disk is full: " + outcome.Describe());
    if (refused && sweep::FilesIn(*memory) != start) faults.push_back("refused for want of room, yet changed files");
    breaks.Add("apply --variant " + Name(program) + " with " + std::to_string(room) + " bytes free", faults);
    if (outcome.kind == ToolOutcome::kDone) break;
  }
  std::printf("apply --variant %s on %d disk sizes: %d broke\n", Name(program).c_str(), sizes, breaks.broken());
}

}  // namespace
}  // namespace k4::toolsweep
