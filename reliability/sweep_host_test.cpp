// The safety of a run on the host's own files, with real processes: a
// second program refused while the first holds the lock, a program killed
// with SIGKILL and started again, a disk too full for the closing sequence,
// and a database whose files are symbolic links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/fatal.h"
#include "platform/input.h"
#include "sweep_support.h"

namespace k4::sweep {
namespace {

namespace fs = std::filesystem;

// Drive C of a fresh host directory, holding C:\TVR\DATA\.
class HostDrive {
 public:
  HostDrive() : data_(drive_.path() + "/TVR/DATA") { fs::create_directories(data_); }
  const std::string& data() const { return data_; }
  const std::string& root() const { return drive_.path(); }
  std::unique_ptr<FileServices> Files() const {
    const std::string root = drive_.path();
    return MakeHostFileServices([root](const char* name) -> const char* {
      static std::string kept;
      if (std::string(name) != "KESTRL4_DRIVE_C") return nullptr;
      kept = root;
      return kept.c_str();
    });
  }
  void Put(const FileSet& files) const {
    for (const auto& [name, bytes] : files) testkit::WriteHostFile(data_ + "/" + name, bytes);
  }
  FileSet Get() const {
    FileSet set;
    for (const auto& entry : fs::directory_iterator(data_))
      if (entry.is_regular_file()) set[entry.path().filename().string()] = testkit::ReadHostFile(entry.path().string());
    return set;
  }

 private:
  testkit::TempDir drive_;
  std::string data_;
};

// A child process that runs body and ends with the status it returns; the
// child's process id, or -1 when none could be started.
pid_t Forked(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  return child;
}

// A child process that runs program over the drive's files, playing keys;
// at operation k the run stops for atOperation, in the child, and goes on
// once it returns. The child ends with status 0 after a normal end, else 3.
pid_t ForkRunStoppingAt(const HostDrive& drive, Program program, const std::vector<int>& keys, std::int64_t k,
                        const std::function<void()>& atOperation) {
  return Forked([&] {
    auto files = drive.Files();
    FaultyFileServices paused(*files);
    paused.SetLogging(false);
    paused.Arm(k, FaultKind::kInterleave);
    paused.SetInterleaved(atOperation);
    return RunProgramOn(program, paused, keys).kind == RunOutcome::kNormalEnd ? 0 : 3;
  });
}

// The operation of a good run's log that is the first line beginning with
// `prefix` at or after index `from` (1-based operation number).
std::int64_t OperationAt(const std::vector<std::string>& log, const std::string& prefix, std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) return static_cast<std::int64_t>(i) + 1;
  return -1;
}

// KESTRL4A, mid-session in a child process, holds the lock; KESTRL4B started
// meanwhile on the same folder is refused with the holder named and changes
// nothing; the first then finishes as if alone.
TEST(HostWriters, ASecondProgramIsRefusedWhileTheFirstHoldsTheLock) {
  const Baseline& b = CachedBaseline(Program::kA, 4);
  const auto log = OperationLog(Program::kA, b.scenario);
  const std::int64_t midSession = OperationAt(log, "WriteRecord C:\\TVR\\DATA\\INDIV2.DAT");
  ASSERT_GT(midSession, 0);
  HostDrive drive;
  drive.Put(b.before);
  int held[2], goOn[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(goOn), 0);
  const pid_t child = ForkRunStoppingAt(drive, Program::kA, b.scenario.keys, midSession, [&] {
    char byte = 'h';
    if (::write(held[1], &byte, 1) != 1 || ::read(goOn[0], &byte, 1) != 1) ::_exit(4);
  });
  ASSERT_GE(child, 0);
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  const FileSet during = drive.Get();
  {
    auto files = drive.Files();
    const RunOutcome second = RunProgramOn(Program::kB, *files, NoEditKeys());
    EXPECT_EQ(second.kind, RunOutcome::kOtherEnd) << second.Describe();
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.message.find("is being changed by kestrl4a (process " + std::to_string(child) + ") since "),
              std::string::npos)
        << second.message;
  }
  EXPECT_EQ(drive.Get(), during) << "the refused program changed the files";
  ASSERT_EQ(::write(goOn[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  FileSet after = drive.Get();
  after.erase(kLockFileName);
  EXPECT_EQ(after, b.after) << "the first program did not finish as if alone";
}

// Killed with SIGKILL at a few moments of the rename-then-merge session: in
// the merge, after it, in the final write; the next start shows every slot
// as it was or as the user made it.
TEST(HostKill, SigkillMidSessionThenTheNextStart) {
  for (const Program program : {Program::kA, Program::kB}) {
    const Baseline& b = CachedBaseline(program, 4);
    const auto log = OperationLog(program, b.scenario);
    const std::int64_t merge = OperationAt(log, "WriteRecord C:\\TVR\\DATA\\INDIV2.DAT");
    const std::int64_t after = OperationAt(log, "WriteRecord C:\\TVR\\DATA\\MARR2.DAT") + 1;
    const std::int64_t finalWrite =
        OperationAt(log, "WriteRecord C:\\TVR\\DATA\\" + std::string(program == Program::kA ? "NAME2.K4N" : "NAME2.DAT"));
    for (const std::int64_t k : {merge, after, finalWrite + 1}) {
      ASSERT_GT(k, 0);
      const std::string where = ProgramName(program) + " killed at " + log.at(static_cast<std::size_t>(k - 1));
      HostDrive drive;
      drive.Put(b.before);
      const pid_t child = Forked([&] {
        auto files = drive.Files();
        FaultyFileServices faulty(*files, [] { ::raise(SIGKILL); });
        faulty.SetLogging(false);
        faulty.Arm(k, FaultKind::kCrash);
        RunProgramOn(program, faulty, b.scenario.keys);
        return 3;
      });
      ASSERT_GE(child, 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << where;
      EXPECT_EQ(WTERMSIG(status), SIGKILL) << where;
      const FileSet left = drive.Get();
      for (const std::string& f : CheckLeftFiles(b, left, 0)) ADD_FAILURE() << where << ": " << f;
      auto files = drive.Files();
      const RunOutcome again = RunProgramOn(program, *files, NoEditKeys());
      files.reset();
      const FileSet now = drive.Get();
      for (const std::string& f : CheckSecondRunResult(b, left, again, now)) ADD_FAILURE() << where << ": " << f;
      for (const std::string& f : CheckSlotTexts(b, now)) ADD_FAILURE() << where << ": " << f;
      for (const std::string& f : CheckWholeEdits(b, now)) ADD_FAILURE() << where << ": " << f;
      if (k != merge) {
        EXPECT_NE(again.message.find("The last run on"), std::string::npos) << where << ": " << again.message;
      }
    }
  }
}

// Sorted 1 ADAMS, 2 BAKER, 3 BAKERS, 4 ZED; BAKERS merged into BAKER, on
// a database of 3,000 individuals and 600 marriages in which BAKERS is in
// a slot of every third record, so that its rewrite has 1,200 records to
// write.
Scenario LargeMergeScenario() {
  Scenario s;
  s.label = "LargeMerge";
  s.db.names = {{"ADAMS", 0, 0}, {"BAKER", 0, 0}, {"BAKERS", 0, 0}, {"ZED", 0, 0}};
  for (int i = 0; i < 3000; ++i)
    s.db.individuals.push_back({.slots = {{1 + i % 24, static_cast<std::int16_t>(i % 3 == 0 ? 3 : 1 + i % 4)},
                                          {24 - i % 24, static_cast<std::int16_t>(i % 5 == 0 ? 2 : 0)}},
                                .status = i % 7 == 3 ? 'D' : ' '});
  for (int m = 0; m < 600; ++m)
    s.db.marriages.push_back({.slots = {{1 + m % 5, static_cast<std::int16_t>(m % 3 == 0 ? 3 : 4)}}});
  s.keys = {keys::kDown, keys::kDown, keys::kEnter};
  for (const char c : std::string("Baker")) s.keys.push_back(c);
  s.keys.insert(s.keys.end(), {keys::kEnter, keys::kEsc});
  s.edits = {{3, 2}};
  s.expectedNames = {"Adams", "Baker", "Bakers", "Zed"};
  return s;
}

// The slots of live records that hold `number`, in both files.
int LiveSlotsHolding(const FileSet& files, std::int16_t number) {
  int held = 0;
  for (const bool individuals : {true, false}) {
    const Bytes& file = files.at(individuals ? "INDIV2.DAT" : "MARR2.DAT");
    const int length = individuals ? kIndividualRecordLength : kMarriageRecordLength;
    const auto status =
        static_cast<std::size_t>(individuals ? IndividualSlotOffsets().status : MarriageSlotOffsets().status);
    for (int r = 1; r < static_cast<int>(file.size()) / length; ++r) {
      if (testkit::RecordOf(file, length, r)[status] == 'D') continue;
      const auto slots = individuals ? testkit::IndividualSlots(file, r) : testkit::MarriageSlots(file, r);
      held += static_cast<int>(std::count(slots.begin(), slots.end(), number));
    }
  }
  return held;
}

// kill -9 from another process in the middle of a merge's rewrite: the
// program, stopped at its 600th written individual, is killed by the test
// with SIGKILL, half of BAKERS's references moved; the next start of
// either program moves the rest, says so, and leaves a whole database.
TEST(HostKill, Sigkill9MidMergeThenTheNextStartFinishesIt) {
  for (const Program program : {Program::kA, Program::kB}) {
    const Baseline b = MakeBaseline(program, LargeMergeScenario());
    const auto log = OperationLog(program, b.scenario);
    std::int64_t k = 0;
    for (int written = 0; written < 600; ++written) {
      k = OperationAt(log, "WriteRecord C:\\TVR\\DATA\\INDIV2.DAT", static_cast<std::size_t>(k));
      ASSERT_GT(k, 0);
    }
    const int references = LiveSlotsHolding(b.before, 3);
    HostDrive drive;
    drive.Put(b.before);
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    const pid_t child = ForkRunStoppingAt(drive, program, b.scenario.keys, k, [&] {
      if (::write(stopped[1], "s", 1) != 1) ::_exit(4);
      for (;;) ::pause();
    });
    ASSERT_GE(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(stopped[0], &byte, 1), 1);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ::close(stopped[0]);
    ::close(stopped[1]);
    const FileSet left = drive.Get();
    const int stillThere = LiveSlotsHolding(left, 3);
    ASSERT_GT(stillThere, 0) << "the kill came after the rewrite";
    ASSERT_LT(stillThere, references) << "the kill came before the rewrite";

    for (const Program next : {Program::kA, Program::kB}) {
      const std::string where = ProgramName(program) + " killed with " + std::to_string(stillThere) + " of " +
                                std::to_string(references) + " references left, then " + ProgramName(next);
      HostDrive again;
      again.Put(left);
      auto files = again.Files();
      const RunOutcome out = RunProgramOn(next, *files, NoEditKeys());
      files.reset();
      const FileSet now = again.Get();
      EXPECT_NE(out.message.find("The last run on C:\\TVR\\DATA\\ stopped in the middle of merging \"Bakers\" into "
                                 "\"Baker\": that merge has now been finished"),
                std::string::npos)
          << where << ": " << out.message;
      EXPECT_EQ(LiveSlotsHolding(now, 3), 0) << where;
      EXPECT_EQ(LiveSlotsHolding(now, 2), LiveSlotsHolding(b.before, 2) + references) << where;
      const Baseline& nextBaseline = next == program ? b : MakeBaseline(next, b.scenario);
      for (const std::string& f : CheckSecondRunResult(nextBaseline, left, out, now)) ADD_FAILURE() << where << ": " << f;
      for (const std::string& f : CheckWholeEdits(nextBaseline, now)) ADD_FAILURE() << where << ": " << f;
      for (const std::string& f : CheckSlotTexts(nextBaseline, now)) ADD_FAILURE() << where << ": " << f;
    }
  }
}

// SIGTERM (as a hang-up or Ctrl-C would) in the middle of the final
// write: it waits until the new name file is written, then ends the
// process as it would have; the files are those of a whole run.
TEST(HostSignals, AnEndingSignalDuringTheFinalWriteWaitsForIt) {
  for (const Program program : {Program::kA, Program::kB}) {
    const Baseline& b = CachedBaseline(program, 4);
    const auto log = OperationLog(program, b.scenario);
    const std::int64_t k = OperationAt(
        log, "WriteRecord C:\\TVR\\DATA\\" + std::string(program == Program::kA ? "NAME2.K4N" : "NAME2.DAT"));
    ASSERT_GT(k, 0);
    HostDrive drive;
    drive.Put(b.before);
    const pid_t child = Forked([&] {
      struct sigaction sa {};
      sa.sa_handler = [](int) { ::_exit(5); };  // as the terminal's handler ends a run
      sigemptyset(&sa.sa_mask);
      sigaction(SIGTERM, &sa, nullptr);
      auto files = drive.Files();
      FaultyFileServices faulty(*files);
      faulty.SetLogging(false);
      faulty.Arm(k, FaultKind::kInterleave);
      faulty.SetInterleaved([] { ::raise(SIGTERM); });
      RunProgramOn(program, faulty, b.scenario.keys);
      return 0;
    });
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5) << ProgramName(program) << ": the signal was lost";
    FileSet after = drive.Get();
    after.erase(kLockFileName);
    EXPECT_EQ(after, b.after) << ProgramName(program);
  }
}

// A disk with too little room for the closing sequence: refused before the
// browser, nothing changed; with the room made, the same run goes through.
TEST(HostDiskFull, TooLittleRoomIsRefusedBeforeTheBrowser) {
  HostDrive drive;
  if (::mount("tmpfs", drive.data().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the full-disk run needs root or a user namespace";
  }
  for (const Program program : {Program::kA, Program::kB}) {
    const Baseline& b = CachedBaseline(program, 4);
    for (const auto& entry : fs::directory_iterator(drive.data())) fs::remove(entry.path());
    drive.Put(b.before);
    const std::int64_t free = drive.Files()->FreeSpace("C:\\TVR\\DATA\\NAME2.DAT");
    // Leaves about 16 KB: room for the work file, not for the journal's.
    testkit::WriteHostFile(drive.data() + "/FILLER", testkit::Bytes(static_cast<std::size_t>(free - 16 * 1024), 'f'));
    FileSet before = drive.Get();
    auto files = drive.Files();
    const RunOutcome out = RunProgramOn(program, *files, b.scenario.keys);
    files.reset();
    EXPECT_EQ(out.status, 1) << ProgramName(program) << ": " << out.Describe();
    EXPECT_NE(out.message.find("not enough free space on the disk of C:\\TVR\\DATA\\"), std::string::npos)
        << out.message;
    FileSet now = drive.Get();
    now.erase(kLockFileName);
    now.erase("NAME2.NEW");  // KESTRL4B's work file, made by the load
    EXPECT_EQ(now, before) << ProgramName(program);

    fs::remove(drive.data() + "/FILLER");
    files = drive.Files();
    const RunOutcome room = RunProgramOn(program, *files, b.scenario.keys);
    files.reset();
    EXPECT_EQ(room.kind, RunOutcome::kNormalEnd) << room.Describe();
    now = drive.Get();
    now.erase(kLockFileName);
    EXPECT_EQ(now, b.after) << ProgramName(program);
  }
  ::umount2(drive.data().c_str(), MNT_DETACH);
}

// The three files as symbolic links to a folder elsewhere (once on the same
// volume, once on another): every change reaches the files they lead to,
// and the links stay links.
TEST(HostSymlinks, ADatabaseOfLinksIsWrittenThrough) {
  for (const Program program : {Program::kA, Program::kB}) {
    const Baseline& b = CachedBaseline(program, 4);
    for (const bool otherVolume : {false, true}) {
      testkit::TempDir local;
      std::string real = local.path() + "/REAL";
      if (otherVolume) {
        std::string pattern = "/dev/shm/k4links-XXXXXX";
        if (!fs::is_directory("/dev/shm") || ::mkdtemp(pattern.data()) == nullptr) continue;
        real = pattern;
      }
      fs::create_directories(real);
      HostDrive drive;
      for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
        testkit::WriteHostFile(real + "/" + name, b.before.at(name));
        fs::create_symlink(real + "/" + name, drive.data() + "/" + name);
      }
      auto files = drive.Files();
      const RunOutcome out = RunProgramOn(program, *files, b.scenario.keys);
      files.reset();
      const std::string where = ProgramName(program) + (otherVolume ? ", links to another volume" : ", links");
      EXPECT_EQ(out.kind, RunOutcome::kNormalEnd) << where << ": " << out.Describe();
      for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
        EXPECT_TRUE(fs::is_symlink(drive.data() + "/" + name)) << where << ": " << name;
        EXPECT_EQ(testkit::ReadHostFile(real + "/" + name), b.after.at(name)) << where << ": " << name;
      }
      if (program == Program::kA) {
        EXPECT_FALSE(fs::is_symlink(drive.data() + "/NAME2.OLD")) << where;
        EXPECT_EQ(testkit::ReadHostFile(drive.data() + "/NAME2.OLD"), b.before.at("NAME2.DAT")) << where;
      }
      if (otherVolume) fs::remove_all(real);
    }
  }
}

}  // namespace
}  // namespace k4::sweep
