// A process killed in the middle of a whole run of each program, at every
// file operation in turn: the files are left as they are at that moment and
// nothing more is done to them. What is left must be a database that a
// second run makes whole again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/fatal.h"
#include "sweep_support.h"

namespace k4::sweep {
namespace {

using Subject = std::tuple<Program, std::size_t>;

void Report(int& failedCases, const std::string& where, const std::vector<std::string>& faults) {
  if (faults.empty()) return;
  if (++failedCases > 12) return;
  std::string text = where;
  for (const std::string& f : faults) text += "\n  " + f;
  ADD_FAILURE() << text;
}

// Every file of a host directory by name.
FileSet HostFiles(const std::string& dir) {
  FileSet set;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    set[entry.path().filename().string()] = testkit::ReadHostFile(entry.path().string());
  return set;
}

class Killed_ : public testing::TestWithParam<Subject> {
 protected:
  Program program() const { return std::get<0>(GetParam()); }
  const Baseline& baseline() const { return CachedBaseline(program(), std::get<1>(GetParam())); }
};

TEST_P(Killed_, AtEveryOperation) {
  const Baseline& b = baseline();
  int failedCases = 0;
  int staleWorkFiles = 0;
  for (std::int64_t k = 1; k <= b.operations; ++k) {
    const FaultedRun run =
        RunWithFault(program(), b.scenario, k, FaultKind::kCrash, FaultRepeat::kFromThenOn);
    const std::string where = ProgramName(program()) + " killed at operation " + std::to_string(k) + " (" +
                              run.failedOperation + ")";
    Report(failedCases, where, CheckAftermath(b, run, FaultKind::kCrash));

    // A new name file or work file left behind may be longer than the next
    // run writes (an earlier database with more names): the next run must
    // not carry its tail into the name file. KESTRL4A's NAME2.K4N for every
    // kill; KESTRL4B's work file NAME2.NEW for every eighth.
    const std::string made = program() == Program::kA ? "NAME2.K4N" : "NAME2.NEW";
    if (run.files.count(made) && (program() == Program::kA || k % 8 == 0)) {
      ++staleWorkFiles;
      FileSet longer = run.files;
      Bytes& stale = longer[made];
      stale.resize(stale.size() + 5 * kNameRecordLength, 0x41);
      Report(failedCases, where + ", " + made + " made longer", CheckSecondRun(b, longer));
    }
  }
  if (failedCases > 12) ADD_FAILURE() << failedCases << " cases failed in all";
  EXPECT_GT(staleWorkFiles, 0) << "no kill left a work file: the sweep misses the final write";
  std::printf("%s, %s: killed at each of %lld operations; %d runs again over a longer new file; %d broke\n",
              ProgramName(program()).c_str(), b.scenario.label.c_str(), static_cast<long long>(b.operations),
              staleWorkFiles, failedCases);
}

// The power goes at every file operation in turn: what was not flushed is
// lost, and the next start must still show every slot as it was or as the
// user made it.
TEST_P(Killed_, ByAPowerCutAtEveryOperation) {
  const Baseline& b = baseline();
  int failedCases = 0;
  for (std::int64_t k = 1; k <= b.operations; ++k) {
    const FaultedRun run =
        RunWithFault(program(), b.scenario, k, FaultKind::kPowerCut, FaultRepeat::kFromThenOn);
    Report(failedCases,
           ProgramName(program()) + " power cut at operation " + std::to_string(k) + " (" + run.failedOperation + ")",
           CheckAftermath(b, run, FaultKind::kPowerCut));
  }
  if (failedCases > 12) ADD_FAILURE() << failedCases << " cases failed in all";
  std::printf("%s, %s: power cut at each of %lld operations; %d broke\n", ProgramName(program()).c_str(),
              b.scenario.label.c_str(), static_cast<long long>(b.operations), failedCases);
}

// A real kill on host files for every operation of the final write and a
// few before it: the child process runs the program and ends with _exit at
// operation k, as a kill -9 would end it; the parent checks the directory
// and runs again on the same host files, once with the same program and
// once with the other, since the two share the database (the host gives
// NAME2.OLD as a hard link, which the other program's in-place write must
// not change).
TEST_P(Killed_, ForRealOnHostFiles) {
  const Baseline& b = baseline();
  const auto log = OperationLog(program(), b.scenario);
  // Every operation of the final write and its replacement, and a few
  // spread over the rest of the run.
  std::vector<std::int64_t> cases;
  const auto total = static_cast<std::int64_t>(log.size());
  for (std::int64_t k = 1; k < total - 12; k += std::max<std::int64_t>(1, total / 10)) cases.push_back(k);
  for (std::int64_t k = std::max<std::int64_t>(1, total - 12); k <= total; ++k) cases.push_back(k);
  std::printf("%s, %s: killed for real at %zu operations, each run again by both programs\n",
              ProgramName(program()).c_str(), b.scenario.label.c_str(), cases.size());
  for (const std::int64_t k : cases)
    for (const Program next : {program(), program() == Program::kA ? Program::kB : Program::kA}) {
      // C:\TVR\DATA\ on drive C, which is a fresh host directory.
      testkit::TempDir drive;
      const std::string dataDir = drive.path() + "/TVR/DATA";
      ASSERT_EQ(::mkdir((drive.path() + "/TVR").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir(dataDir.c_str(), 0755), 0);
      testkit::WriteDatabase(b.scenario.db, dataDir);
      for (const auto& [name, bytes] : b.scenario.leftovers)
        testkit::WriteHostFile(dataDir + "/" + name, bytes);
      const std::string drivePath = drive.path();
      const auto driveEnv = [&](const char* name) -> const char* {
        return std::string(name) == "KESTRL4_DRIVE_C" ? drivePath.c_str() : nullptr;
      };
      std::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto host = MakeHostFileServices(driveEnv);
        FaultyFileServices faulty(*host, [] { ::_exit(137); });
        faulty.SetLogging(false);
        faulty.Arm(k, FaultKind::kCrash);
        const RunOutcome out = RunProgramOn(program(), faulty, b.scenario.keys);
        ::_exit(out.kind == RunOutcome::kNormalEnd ? 0 : 3);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 137) << "operation " << k << " " << log[k - 1];

      const FileSet left = HostFiles(dataDir);
      const std::string where = ProgramName(program()) + " killed for real at " + log[k - 1];
      for (const std::string& f : CheckLeftFiles(b, left, 0)) ADD_FAILURE() << where << ": " << f;
      auto host = MakeHostFileServices(driveEnv);
      const RunOutcome again = RunProgramOn(next, *host, NoEditKeys());
      host.reset();
      const Baseline& nextBaseline = CachedBaseline(next, std::get<1>(GetParam()));
      const FileSet now = HostFiles(dataDir);
      for (const std::string& f : CheckSecondRunResult(nextBaseline, left, again, now))
        ADD_FAILURE() << where << ", then " << ProgramName(next) << ": " << f;
      for (const std::string& f : CheckWholeEdits(nextBaseline, now))
        ADD_FAILURE() << where << ", then " << ProgramName(next) << ": " << f;
    }
}

// Killed twice: once during the edits or the final write, then again at
// each operation of the run that follows (F1, Esc); a third run must still
// leave a sound database, the individuals and marriages as the first kill
// left them, but with an edit it cut short finished.
TEST(KilledTwice, ThenRunAgain) {
  for (const Program program : {Program::kA, Program::kB}) {
    const Baseline& b = CachedBaseline(program, 0);
    int failedCases = 0, cases = 0;
    for (int step = 1; step <= 12; ++step) {
      const std::int64_t k1 = b.operations * step / 13;
      const FaultedRun first =
          RunWithFault(program, b.scenario, k1, FaultKind::kCrash, FaultRepeat::kFromThenOn);
      Scenario again = b.scenario;
      again.keys = NoEditKeys();
      again.db = {};
      again.leftovers = first.files;
      // Until the second run gets through without reaching operation k2.
      for (std::int64_t k2 = 1;; ++k2) {
        const FaultedRun second =
            RunWithFault(program, again, k2, FaultKind::kCrash, FaultRepeat::kFromThenOn);
        if (second.outcome.kind != RunOutcome::kKilled) break;
        ++cases;
        auto memory = MakeMemoryFileServices();
        PutFiles(*memory, second.files);
        const RunOutcome third = RunProgramOn(program, *memory, NoEditKeys());
        const FileSet after = FilesIn(*memory);
        std::vector<std::string> faults = CheckOnlyKnownFiles(program, b.before, after);
        if (third.kind != RunOutcome::kNormalEnd) faults.push_back("third run: " + third.Describe());
        const auto names = Find(after, "NAME2.DAT");
        if (!names) {
          faults.push_back("no NAME2.DAT");
        } else {
          for (const std::string& f : CheckSoundNameFile(*names)) faults.push_back(f);
        }
        // As the first kill left them, with an edit it cut short finished.
        const FileSet finished = WithEditFinished(first.files);
        for (const char* unchanged : {"INDIV2.DAT", "MARR2.DAT"})
          if (Find(after, unchanged) != Find(finished, unchanged))
            faults.push_back(std::string(unchanged) + " changed");
        for (const char* gone : {"NAME2.NEW", "NAME2.K4N", "NAME2.XXX", "NAME2.XXY", "KESTRL4.JNL", "KESTRL4.JNN"})
          if (after.count(gone) && !b.before.count(gone)) faults.push_back(std::string("left ") + gone);
        Report(failedCases,
               ProgramName(program) + " killed at " + first.failedOperation + ", then at " +
                   second.failedOperation,
               faults);
      }
    }
    if (failedCases > 12) ADD_FAILURE() << failedCases << " cases failed in all";
    std::printf("%s: %d runs killed twice, each run a third time\n", ProgramName(program).c_str(), cases);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Killed_,
                         testing::Combine(testing::Values(Program::kA, Program::kB),
                                          testing::Range<std::size_t>(0, Scenarios().size())),
                         [](const testing::TestParamInfo<Subject>& info) {
                           return ProgramName(std::get<0>(info.param)) + "_" +
                                  Scenarios().at(std::get<1>(info.param)).label;
                         });

}  // namespace
}  // namespace k4::sweep
