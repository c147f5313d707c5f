// kestrl4 apply killed for real on host files: a child process runs it and
// ends with _exit, as a kill -9 ends it, at each file operation in turn;
// the next start, on the same files, must leave every name slot showing
// its old text or that of a finished edit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tool_sweep_support.h"

namespace k4::toolsweep {
namespace {

FileSet HostDatabase(const std::string& dir) {
  FileSet set;
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    if (std::filesystem::exists(dir + "/" + name)) set[name] = testkit::ReadHostFile(dir + "/" + name);
  }
  return set;
}

TEST(ApplyKilledForReal, AtEachOperationTheNextStartShowsOldOrEditedTexts) {
  for (const ProgramChoice program : {ProgramChoice::kA, ProgramChoice::kB}) {
    const ToolScenario s = RenameThenMergeScenario();
    const auto allowed = AllowedTexts(s, program);
    const std::string edits = EditsText(s, s.edits.size());
    const std::size_t operations =
        OperationsOf(sweep::FilesIn(*FreshFiles(s)), [&](FileServices& f, MemoryFileServices& m) {
          return RunApply(f, m, program, edits, true);
        }).size();
    // Every operation for KESTRL4A, every third for KESTRL4B (whose sort
    // files make three times as many).
    const std::size_t step = program == ProgramChoice::kA ? 1 : 3;
    int runs = 0, broken = 0;
    for (std::size_t k = 1; k <= operations; k += step) {
      testkit::TempDir dir;
      testkit::WriteDatabase(s.db, dir.path());
      const std::string directory = dir.path() + "/";
      std::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto host = MakeHostFileServices();
        FaultyFileServices faulty(*host, [] { ::_exit(137); });
        faulty.SetLogging(false);
        faulty.Arm(static_cast<std::int64_t>(k), FaultKind::kCrash);
        const ToolOutcome out = RunApplyIn(faulty, directory, HostFolderMaker(*host), program, edits, true);
        ::_exit(out.kind == ToolOutcome::kDone ? 0 : 3);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ++runs;
      NextStart next;
      {
        auto host = MakeHostFileServices();
        next.outcome = RunApplyIn(*host, directory, HostFolderMaker(*host), program, "", false);
      }
      next.files = HostDatabase(dir.path());
      const std::vector<std::string> faults = CheckAfterNextStart(s, allowed, next);
      if (faults.empty()) continue;
      if (++broken > 6) continue;
      std::string text = std::string("apply --variant ") + (program == ProgramChoice::kA ? "A" : "B") +
                         " killed for real at operation " + std::to_string(k);
      for (const std::string& f : faults) text += "\n  " + f;
      ADD_FAILURE() << text;
    }
    std::printf("apply --variant %s killed for real at %d of %zu operations: %d broke\n",
                program == ProgramChoice::kA ? "A" : "B", runs, operations, broken);
  }
}

}  // namespace
}  // namespace k4::toolsweep
