// A failing disk under a whole run of each program: every file operation of
// the run failed in turn, as a full disk, an I/O error and a short write, and
// what the run leaves checked, together with a second run over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "sweep_support.h"

namespace k4::sweep {
namespace {

using testkit::IndividualSlots;
using testkit::MarriageSlots;
using testkit::NameRecordsOf;

// A program and a scenario.
using Subject = std::tuple<Program, std::size_t>;
std::string SubjectName(Program p, std::size_t scenario) {
  return ProgramName(p) + "_" + Scenarios().at(scenario).label;
}
const auto kSubjects = testing::Combine(testing::Values(Program::kA, Program::kB),
                                        testing::Range<std::size_t>(0, Scenarios().size()));

// Reports the faults of one case, at most a few cases per test.
class FaultReport {
 public:
  void Add(const std::string& where, const std::vector<std::string>& faults) {
    if (faults.empty()) return;
    ++failedCases_;
    if (failedCases_ > 12) return;
    std::string text = where;
    for (const std::string& f : faults) text += "\n  " + f;
    ADD_FAILURE() << text;
  }
  int failedCases() const { return failedCases_; }
  ~FaultReport() {
    if (failedCases_ > 12) ADD_FAILURE() << failedCases_ << " cases failed in all";
  }

 private:
  int failedCases_ = 0;
};

std::string Where(Program p, std::int64_t k, const char* kind, const std::string& operation) {
  return ProgramName(p) + ", operation " + std::to_string(k) + " (" + operation + ") " + kind;
}

std::int64_t FindLine(const std::vector<std::string>& log, const std::string& method, const std::string& file,
                      bool last = false) {
  std::int64_t found = -1;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(method + " ", 0) == 0 && log[i].find(file) != std::string::npos) {
      found = static_cast<std::int64_t>(i);
      if (!last) break;
    }
  return found;
}

class GoodRun : public testing::TestWithParam<Subject> {
 protected:
  Program program() const { return std::get<0>(GetParam()); }
  const Baseline& baseline() const { return CachedBaseline(program(), std::get<1>(GetParam())); }
};

// The script does what it says: the sweeps' expectations rest on it. The
// records expected are built from the database with the edits applied.
TEST_P(GoodRun, MakesTheScriptedEdits) {
  const Baseline& b = baseline();
  testkit::DatabaseSpec edited = b.scenario.db;
  const auto apply = [&](std::map<int, std::int16_t>& slots) {
    for (auto& [slot, number] : slots)
      for (const SlotEdit& e : b.scenario.edits)
        if (number == e.from) number = e.to;
  };
  for (auto& p : edited.individuals)
    if (p.status != 'D') apply(p.slots);
  for (auto& c : edited.marriages)
    if (c.status != 'D') apply(c.slots);
  const testkit::DatabaseBytes expected = testkit::BuildDatabaseBytes(edited);
  EXPECT_EQ(b.after.at("INDIV2.DAT"), expected.individuals);
  EXPECT_EQ(b.after.at("MARR2.DAT"), expected.marriages);

  std::vector<std::string> texts;
  for (const auto& r : NameRecordsOf(b.after.at("NAME2.DAT"))) texts.push_back(r.text());
  EXPECT_EQ(texts, b.scenario.expectedNames);
  EXPECT_EQ(CheckSoundNameFile(b.after.at("NAME2.DAT")), std::vector<std::string>{});
  EXPECT_EQ(CheckLeftFiles(b, b.after, 0), std::vector<std::string>{});

  // KESTRL4A leaves KESTRL4B's work file and sort files alone, and
  // KESTRL4B leaves NAME2.OLD alone; neither leaves its journal.
  std::vector<std::string> left, expectedLeft = {"INDIV2.DAT", "MARR2.DAT", "NAME2.DAT"};
  for (const auto& [name, bytes] : b.after) left.push_back(name);
  for (const auto& [name, bytes] : b.before)
    if (program() == Program::kA ? name == "NAME2.NEW" || name == "NAME2.XXX" || name == "NAME2.XXY"
                                 : name == "NAME2.OLD")
      expectedLeft.push_back(name);
  if (program() == Program::kA && b.before.count("NAME2.NEW")) {
    EXPECT_EQ(b.after.at("NAME2.NEW"), b.before.at("NAME2.NEW")) << "KESTRL4B's work file changed";
  }
  if (program() == Program::kA) {
    expectedLeft.push_back("NAME2.OLD");
    EXPECT_EQ(b.after.at("NAME2.OLD"), b.before.at("NAME2.DAT"));
  } else {
    EXPECT_EQ(Find(b.after, "NAME2.OLD"), Find(b.before, "NAME2.OLD"));
  }
  std::sort(expectedLeft.begin(), expectedLeft.end());
  EXPECT_EQ(left, expectedLeft);
  std::printf("%s, %s: K = %lld file operations in the scripted run\n", ProgramName(program()).c_str(),
              b.scenario.label.c_str(), static_cast<long long>(b.operations));
}

// Files that earlier runs left, longer than those this run writes, change
// nothing in the database it leaves.
TEST(Leftovers, LeaveTheSameDatabaseAsAClearDirectory) {
  for (const Program p : {Program::kA, Program::kB}) {
    const Baseline& clear = CachedBaseline(p, 0);
    const Baseline& left = CachedBaseline(p, 2);
    ASSERT_FALSE(left.scenario.leftovers.empty());
    for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"})
      EXPECT_EQ(left.after.at(name), clear.after.at(name)) << ProgramName(p) << " " << name;
  }
}

// After every operation that may change a file, the files are what a stop
// at that moment may leave: KESTRL4A always has the old or the whole new
// NAME2.DAT, KESTRL4B each name record old or new.
TEST_P(GoodRun, EveryMomentLeavesAnAllowedDatabase) {
  const Baseline& b = baseline();
  auto memory = MakeMemoryFileServices();
  PutFiles(*memory, b.before);
  FaultReport report;
  int moments = 0;
  WatchedFiles watched(*memory, [&](const std::string& op) {
    ++moments;
    report.Add(ProgramName(program()) + " after " + op, CheckLeftFiles(b, FilesIn(*memory), 0));
  });
  EXPECT_EQ(RunProgramOn(program(), watched, b.scenario.keys).kind, RunOutcome::kNormalEnd);
  // Each operation that may change a file was a moment looked at.
  int changing = 0;
  for (const std::string& line : OperationLog(program(), b.scenario))
    for (const char* method : {"OpenOrCreateRecords ", "WriteRecord ", "Flush ", "Close ", "CreateEmpty ",
                               "Delete ", "Rename ", "Replace ", "KeepCopy ", "FlushDirectory "})
      if (line.rfind(method, 0) == 0) ++changing;
  EXPECT_EQ(moments, changing);
  EXPECT_GT(moments, 0);
}

// The order that makes the new name file survive a power cut, with the
// journal of the session's renames gone only once it is on the disk.
TEST_P(GoodRun, FlushesBeforeTheNameFileIsReplaced) {
  const auto log = OperationLog(program(), baseline().scenario);
  const bool renames = !baseline().scenario.texts.empty();
  const auto journalGone = FindLine(log, "Delete", "KESTRL4.JNL", true);
  EXPECT_EQ(journalGone >= 0, renames);
  EXPECT_EQ(FindLine(log, "LockDatabase", kDir), 0) << "the lock is taken before anything else";
  if (program() == Program::kA) {
    const auto lastWrite = FindLine(log, "WriteRecord", "NAME2.K4N", true);
    const auto flush = FindLine(log, "Flush", "NAME2.K4N");
    const auto keep = FindLine(log, "KeepCopy", "NAME2.DAT");
    const auto replace = FindLine(log, "Replace", "NAME2.K4N");
    const auto flushDir = FindLine(log, "FlushDirectory", "NAME2.DAT");
    ASSERT_GE(lastWrite, 0);
    ASSERT_GE(replace, 0);
    ASSERT_GE(keep, 0);
    EXPECT_LT(lastWrite, flush);
    EXPECT_LT(flush, keep);
    EXPECT_LT(keep, replace);
    EXPECT_LT(replace, flushDir);
    EXPECT_EQ(log.at(replace), "Replace " + kDir + "NAME2.K4N " + kDir + "NAME2.DAT");
    EXPECT_EQ(log.at(keep), "KeepCopy " + kDir + "NAME2.DAT " + kDir + "NAME2.OLD");
    const auto last = renames ? journalGone + 1 : flushDir;
    if (renames) {
      EXPECT_LT(flushDir, journalGone);
    }
    EXPECT_EQ(last + 1, static_cast<std::int64_t>(log.size())) << "the directory flush is the last operation";
    EXPECT_EQ(FindLine(log, "Rename", "NAME2"), -1) << "no DOS rename leaves a moment without NAME2.DAT";
    EXPECT_EQ(FindLine(log, "OpenOrCreateRecords", "NAME2.NEW"), -1) << "KESTRL4B's work file is not ours";
  } else {
    const auto firstWrite = FindLine(log, "WriteRecord", "NAME2.DAT");
    const auto lastWrite = FindLine(log, "WriteRecord", "NAME2.DAT", true);
    const auto flush = FindLine(log, "Flush", "NAME2.DAT");
    const auto remove = FindLine(log, "Delete", "NAME2.NEW", true);
    const auto workFlushed = FindLine(log, "Flush", "NAME2.NEW", true);
    const auto complete = FindLine(log, "Flush", "KESTRL4.JNL", true);
    ASSERT_GE(lastWrite, 0);
    EXPECT_LT(lastWrite, flush);
    EXPECT_LT(flush, remove);
    if (baseline().scenario.db.names.empty()) return;
    // The work file on the disk, and the journal saying so, before the
    // in-place write begins; the journal gone before the work file.
    EXPECT_LT(workFlushed, complete);
    EXPECT_LT(complete, firstWrite);
    EXPECT_LT(flush, journalGone);
    EXPECT_LT(journalGone, remove);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, GoodRun, kSubjects, [](const testing::TestParamInfo<Subject>& info) {
  return SubjectName(std::get<0>(info.param), std::get<1>(info.param));
});

struct KindCase {
  FaultKind kind;
  FaultRepeat repeat;
  const char* label;
};
const KindCase kDiskFaults[] = {
    {FaultKind::kNoSpace, FaultRepeat::kOnce, "full disk"},
    {FaultKind::kIoError, FaultRepeat::kOnce, "I/O error"},
    {FaultKind::kShortWrite, FaultRepeat::kOnce, "short write"},
    {FaultKind::kIoError, FaultRepeat::kFromThenOn, "I/O error from then on"},
};

class DiskFaultSweep : public testing::TestWithParam<std::tuple<Program, std::size_t, int>> {};

TEST_P(DiskFaultSweep, EveryOperationFailedInTurn) {
  const auto [program, scenario, kindIndex] = GetParam();
  const KindCase& c = kDiskFaults[kindIndex];
  const Baseline& b = CachedBaseline(program, scenario);
  // A short write differs from an I/O error only where a record is
  // written; elsewhere the case would be run twice.
  const auto log = OperationLog(program, b.scenario);
  FaultReport report;
  int cases = 0;
  for (std::int64_t k = 1; k <= b.operations; ++k) {
    if (c.kind == FaultKind::kShortWrite && log.at(k - 1).rfind("WriteRecord ", 0) != 0) continue;
    ++cases;
    const FaultedRun run = RunWithFault(program, b.scenario, k, c.kind, c.repeat);
    report.Add(Where(program, k, c.label, run.failedOperation), CheckAftermath(b, run, c.kind));
  }
  EXPECT_GT(cases, 0);
  std::printf("%s, %s, %s: %d faulted runs, each with a second run; %d broke\n", ProgramName(program).c_str(),
              b.scenario.label.c_str(), c.label, cases, report.failedCases());
}

INSTANTIATE_TEST_SUITE_P(Programs, DiskFaultSweep,
                         testing::Combine(testing::Values(Program::kA, Program::kB),
                                          testing::Range<std::size_t>(0, Scenarios().size()),
                                          testing::Range(0, 4)),
                         [](const testing::TestParamInfo<std::tuple<Program, std::size_t, int>>& info) {
                           std::string label = kDiskFaults[std::get<2>(info.param)].label;
                           std::replace_if(
                               label.begin(), label.end(),
                               [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return SubjectName(std::get<0>(info.param), std::get<1>(info.param)) + "_" + label;
                         });

}  // namespace
}  // namespace k4::sweep
