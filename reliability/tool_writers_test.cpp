// Two writers on one database, in memory and deterministic: at every file
// operation of a whole kestrl4 apply, a whole run of a second writer (another
// apply, KESTRL4A, KESTRL4B) over the same files, as a second process would
// make it; a program's run with an apply at each of its operations; and a
// restore against KESTRL4A both ways (the files then start as apply left
// them after a backup); and a writer that takes no lock. One
// of the two must be refused before it reads, or run wholly before the
// other: the files end as the two runs made one after the other, or as the
// first made them alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/input.h"
#include "tool_sweep_support.h"

namespace k4::toolsweep {
namespace {

// The second writer's edit: Adams renamed Adamson.
constexpr const char* kSecondEdits = "edit,Adams,Adamson\n";
// The same typed in a program's browser: Adams stands first.
std::vector<int> SecondKeys() { return sweep::RenameFirstKeys("Adamson"); }

enum class Writer { kApply, kProgramA, kProgramB, kRestore };
std::string Label(Writer w) {
  return w == Writer::kApply      ? "apply"
         : w == Writer::kProgramA ? "KESTRL4A"
         : w == Writer::kProgramB ? "KESTRL4B"
                                  : "restore";
}

// The folder of the backup the start state holds, which restore puts back.
std::string BackupFolder(const MemoryFileServices& memory) {
  for (const auto& [name, bytes] : sweep::FilesIn(memory)) {
    if (name.rfind("KESTRL4-BACKUP-", 0) == 0) return name.substr(0, name.find('\\'));
  }
  return "";
}

// The scenario's database; for a pair with a restore, backed up, then
// edited by apply, so that the restore has something to put back.
std::unique_ptr<MemoryFileServices> StartFiles(const ToolScenario& s, bool restore) {
  auto memory = FreshFiles(s);
  if (!restore) return memory;
  const ToolOutcome applied = RunApply(*memory, *memory, ProgramChoice::kA, EditsText(s, s.edits.size()), true);
  EXPECT_EQ(applied.kind, ToolOutcome::kDone) << applied.Describe();
  memory->UnlockAll(1);  // that apply's process has ended
  return memory;
}

// One writer's whole run with its edit (the scenario's for the first, the
// second's otherwise): done, or how it ended.
ToolOutcome RunWriter(Writer w, FileServices& files, MemoryFileServices& memory, const std::string& edits,
                      const std::vector<int>& keys) {
  if (w == Writer::kApply) return RunApply(files, memory, ProgramChoice::kA, edits, true);
  if (w == Writer::kRestore) return RunRestore(files, memory, BackupFolder(memory));
  const sweep::RunOutcome out =
      sweep::RunProgramOn(w == Writer::kProgramA ? sweep::Program::kA : sweep::Program::kB, files, keys);
  ToolOutcome outcome;
  outcome.kind = out.kind == sweep::RunOutcome::kNormalEnd ? ToolOutcome::kDone : ToolOutcome::kEnded;
  outcome.status = out.status;
  outcome.message = out.message;
  return outcome;
}

// The slots' texts after the writers ran one after the other, from fresh.
std::map<SlotKey, std::string> AfterInTurn(const ToolScenario& s, bool restore,
                                           const std::vector<std::pair<Writer, bool>>& runs) {
  auto memory = StartFiles(s, restore);
  for (const auto& [w, second] : runs) {
    const ToolOutcome out = RunWriter(w, *memory, *memory, second ? kSecondEdits : EditsText(s, s.edits.size()),
                                      second ? SecondKeys() : sweep::NoEditKeys());
    EXPECT_EQ(out.kind, ToolOutcome::kDone) << Label(w) << ": " << out.Describe();
  }
  return ShownTexts(sweep::FilesIn(*memory));
}

struct Pair {
  Writer first, second;
};

class TwoWriters : public testing::TestWithParam<Pair> {};

TEST_P(TwoWriters, OneIsRefusedOrRunsWhollyBeforeTheOther) {
  const auto [first, second] = GetParam();
  const ToolScenario s = RenameThenMergeScenario();
  // The first writer is apply with the scenario's edits, or a program that
  // only rebuilds the name file (F1, Esc: its keys are the second's).
  const std::string firstEdits = EditsText(s, s.edits.size());
  const std::vector<int> firstKeys = sweep::NoEditKeys();
  const bool restore = first == Writer::kRestore || second == Writer::kRestore;
  const auto alone = AfterInTurn(s, restore, {{first, false}});
  const auto inTurn = AfterInTurn(s, restore, {{second, true}, {first, false}});
  std::int64_t operations = 0;
  {
    auto memory = StartFiles(s, restore);
    FaultyFileServices counted(*memory);
    counted.SetLogging(false);
    EXPECT_EQ(RunWriter(first, counted, *memory, firstEdits, firstKeys).kind, ToolOutcome::kDone);
    operations = counted.operations();
  }
  int broken = 0, refused = 0, before = 0;
  for (std::int64_t k = 1; k <= operations; ++k) {
    auto memory = StartFiles(s, restore);
    ToolOutcome firstOut, secondOut;
    {
      sweep::InterleavedProcesses processes(*memory, k, [&](FileServices& secondProcess) {
        secondOut = RunWriter(second, secondProcess, *memory, kSecondEdits, SecondKeys());
      });
      firstOut = RunWriter(first, processes.first(), *memory, firstEdits, firstKeys);
    }
    std::vector<std::string> faults;
    if (firstOut.kind != ToolOutcome::kDone) faults.push_back("the first writer: " + firstOut.Describe());
    const auto shown = ShownTexts(sweep::FilesIn(*memory));
    if (secondOut.kind == ToolOutcome::kDone) {
      ++before;
      if (shown != inTurn) faults.push_back("both ran, but the files are not as the two make them in turn");
    } else {
      ++refused;
      if (secondOut.status != 1 || secondOut.message.find("is being changed by") == std::string::npos)
        faults.push_back("the second writer was not refused for the lock: " + secondOut.Describe());
      if (shown != alone) faults.push_back("the second was refused, but the files are not as the first makes them");
    }
    if (faults.empty()) continue;
    if (++broken > 6) continue;
    std::string text = Label(first) + ", then " + Label(second) + " at its operation " + std::to_string(k);
    for (const std::string& f : faults) text += "\n  " + f;
    ADD_FAILURE() << text;
  }
  std::printf("%s with %s at each of its %lld operations: %d refused, %d ran first, %d broke\n", Label(first).c_str(),
              Label(second).c_str(), static_cast<long long>(operations), refused, before, broken);
}

// A writer that takes no lock (the database's own DOS program) puts a new
// INDIV2.DAT in place at each operation of apply after its backup: apply
// stops at its next check, writes nothing more, and names the backup that
// undoes what it had written.
TEST(UnlockedWriter, StopsApplyWhichNamesItsBackup) {
  const ToolScenario s = RenameThenMergeScenario();
  const std::string edits = EditsText(s, s.edits.size());
  const std::vector<std::string> log = OperationsOf(
      sweep::FilesIn(*FreshFiles(s)),
      [&](FileServices& f, MemoryFileServices& m) { return RunApply(f, m, ProgramChoice::kA, edits, true); });
  std::size_t backedUp = 0;
  while (backedUp < log.size() && log[backedUp].find("kestrl4-backup.txt") == std::string::npos) {
    ++backedUp;
  }
  ASSERT_LT(backedUp, log.size()) << "no backup in the log";
  int stopped = 0, broken = 0;
  for (std::size_t k = backedUp + 2; k <= log.size(); ++k) {
    auto memory = FreshFiles(s);
    FaultyFileServices watched(*memory);
    watched.SetLogging(false);
    watched.Arm(static_cast<std::int64_t>(k), FaultKind::kInterleave);
    watched.SetInterleaved([&] { memory->SetFile(kDir + "INDIV2.DAT", *memory->GetFile(kDir + "INDIV2.DAT")); });
    const ToolOutcome out = RunApply(watched, *memory, ProgramChoice::kA, edits, true);
    if (out.kind == ToolOutcome::kDone) continue;
    ++stopped;
    const bool named = out.status == 1 && out.message.find("is no longer the file") != std::string::npos &&
                       out.message.find("kestrl4 restore " + kDir + " kestrl4-backup-") != std::string::npos;
    if (!named && ++broken <= 4)
      ADD_FAILURE() << "stopped at operation " << k << " (" << log[k - 1] << "): " << out.Describe();
  }
  EXPECT_GT(stopped, 0) << "apply never saw the file replaced";
  std::printf("INDIV2.DAT replaced at each of %zu operations of apply after its backup: %d stopped it, %d broke\n",
              log.size() - backedUp - 1, stopped, broken);
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoWriters,
                         testing::Values(Pair{Writer::kApply, Writer::kApply}, Pair{Writer::kApply, Writer::kProgramA},
                                         Pair{Writer::kApply, Writer::kProgramB},
                                         Pair{Writer::kProgramA, Writer::kApply},
                                         Pair{Writer::kProgramB, Writer::kApply},
                                         Pair{Writer::kProgramA, Writer::kRestore},
                                         Pair{Writer::kRestore, Writer::kProgramA}),
                         [](const auto& info) {
                           const auto name = [](Writer w) {
                             return w == Writer::kApply      ? std::string("Apply")
                                    : w == Writer::kRestore  ? std::string("Restore")
                                    : w == Writer::kProgramA ? "A"
                                                             : "B";
                           };
                           return name(info.param.first) + "Then" + name(info.param.second);
                         });

}  // namespace
}  // namespace k4::toolsweep
