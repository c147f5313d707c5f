// Two writers on one database: at every file operation of one program's
// whole run, a whole run of another program (or of the same) over the same
// files in memory, as a second process would make it meanwhile. One of
// them must be refused before it reads anything, or run wholly before the
// other; no edit of a run that ended normally may be lost, and every slot
// shows a text it showed or that one of the two runs gave it.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/fatal.h"
#include "platform/input.h"
#include "sweep_support.h"

namespace k4::sweep {
namespace {

using testkit::NameRecordsOf;

// The second writer's edit: "ADAMS", at place 1 of the rename-then-merge
// database, renamed "Adamson".
std::vector<int> SecondWriterKeys() { return RenameFirstKeys("Adamson"); }
constexpr std::int16_t kSecondRenamed = 3;

struct Interleaved {
  RunOutcome first, second;
  bool secondRan = false;
  FileSet files;
};

Interleaved RunInterleaved(Program first, Program second, const Scenario& s, std::int64_t k) {
  auto memory = FilesOf(s);
  Interleaved out;
  {
    InterleavedProcesses processes(*memory, k, [&](FileServices& secondProcess) {
      out.second = RunProgramOn(second, secondProcess, SecondWriterKeys());
      out.secondRan = true;
    });
    out.first = RunProgramOn(first, processes.first(), s.keys);
  }
  out.files = FilesIn(*memory);
  return out;
}

std::vector<std::string> CheckInterleaved(const Baseline& b, const Interleaved& run) {
  std::vector<std::string> faults;
  if (run.first.kind != RunOutcome::kNormalEnd) faults.push_back("first writer: " + run.first.Describe());
  if (!run.secondRan) faults.push_back("the second writer never ran");
  const bool secondWrote = run.second.kind == RunOutcome::kNormalEnd;
  if (!secondWrote) {
    if (run.second.status != 1 || run.second.message.find("is being changed by") == std::string::npos)
      faults.push_back("second writer neither ran nor was refused as busy: " + run.second.Describe());
  }
  const auto names = Find(run.files, "NAME2.DAT");
  if (!names) return {"no NAME2.DAT"};
  for (const std::string& f : CheckSoundNameFile(*names)) faults.push_back(f);
  const auto records = NameRecordsOf(*names);
  // Neither run's finished edits lost: the first's names (but the one the
  // second renamed, when it wrote), and the second's rename.
  for (std::size_t k = 0; k < records.size() && k < b.scenario.expectedNames.size(); ++k) {
    const bool renamedBySecond = secondWrote && static_cast<std::int16_t>(k + 1) == kSecondRenamed;
    const std::string expected = renamedBySecond ? "Adamson" : b.scenario.expectedNames[k];
    if (records[k].text() != expected)
      faults.push_back("name " + std::to_string(k + 1) + " is \"" + records[k].text() + "\", not \"" + expected + "\"");
  }
  Baseline both = b;
  both.scenario.texts.push_back({kSecondRenamed, "Adamson", 0});
  for (const std::string& f : CheckSlotTexts(both, run.files)) faults.push_back(f);
  // The files either program may leave.
  FileSet known = b.before;
  for (const char* name : {"NAME2.OLD", "NAME2.XXX", "NAME2.XXY"}) known[name];
  for (const std::string& f : CheckOnlyKnownFiles(b.program, known, run.files)) faults.push_back(f);
  return faults;
}

using Pair = std::tuple<Program, Program>;
class TwoWriters : public testing::TestWithParam<Pair> {};

TEST_P(TwoWriters, AtEveryOperationOfTheFirst) {
  const auto [first, second] = GetParam();
  const std::size_t scenario = 4;  // rename then merge
  const Baseline& b = CachedBaseline(first, scenario);
  ASSERT_EQ(b.scenario.label, "RenameThenMerge");
  int broke = 0, refused = 0;
  for (std::int64_t k = 1; k <= b.operations; ++k) {
    const Interleaved run = RunInterleaved(first, second, b.scenario, k);
    if (run.second.kind != RunOutcome::kNormalEnd) ++refused;
    const auto faults = CheckInterleaved(b, run);
    if (faults.empty()) continue;
    if (++broke > 8) continue;
    std::string text = ProgramName(second) + " run whole at operation " + std::to_string(k) + " of " +
                       ProgramName(first);
    for (const std::string& f : faults) text += "\n  " + f;
    ADD_FAILURE() << text;
  }
  if (broke > 8) ADD_FAILURE() << broke << " interleavings broke in all";
  std::printf("%s, then %s at each of its %lld operations: %d refused, %d broke\n", ProgramName(first).c_str(),
              ProgramName(second).c_str(), static_cast<long long>(b.operations), refused, broke);
}

INSTANTIATE_TEST_SUITE_P(Programs, TwoWriters,
                         testing::Combine(testing::Values(Program::kA, Program::kB),
                                          testing::Values(Program::kA, Program::kB)),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return ProgramName(std::get<0>(info.param)) + "_then_" +
                                  ProgramName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace k4::sweep
