// The fault-injecting file services: operation k fails as asked, performs
// nothing (a short write performs half), and the log shows the order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only kDat exists on the starting disk; the script makes the other three names itself.
constexpr const char* kNew = "C:\\DB\\NAME2.NEW";
constexpr const char* kDat = "C:\\DB\\NAME2.DAT";
constexpr const char* kOld = "C:\\DB\\NAME2.OLD";
constexpr const char* kTmp = "C:\\DB\\NAME2.XXX";

struct Step {
  std::function<void(FileServices&)> run;
  const char* operation;  // as a failure reports it
  // For an operation on two names this is the first one, the source: a failed Replace of kNew over
  // kDat reports kNew.
  std::string dosName;
  // The exact log line: the method's name, then its DOS names, with the record number or byte
  // count last where there is one.
  const char* logged;
};

// A run in the manner of writing a new name file and tidying up: one file
// operation per step.
class Script {
 public:
  // The steps capture this and share h_, so a Script must stay where it was built, and its steps
  // must run in order from the first: a write or close uses the handle that the latest open step
  // stored.
  Script() {
    steps_ = {
        {[this](FileServices& f) { f.CreateEmpty(kNew); }, "create", kNew, "CreateEmpty C:\\DB\\NAME2.NEW"},
        {[this](FileServices& f) { h_ = f.OpenOrCreateRecords(kNew, 4); }, "open", kNew,
         "OpenOrCreateRecords C:\\DB\\NAME2.NEW"},
        {[this](FileServices& f) { f.WriteRecord(h_, 1, Bytes{1, 2, 3, 4}); }, "write", kNew,
         "WriteRecord C:\\DB\\NAME2.NEW 1"},
        {[this](FileServices& f) { f.WriteRecord(h_, 2, Bytes{5, 6, 7, 8}); }, "write", kNew,
         "WriteRecord C:\\DB\\NAME2.NEW 2"},
        {[this](FileServices& f) { f.Flush(h_); }, "flush", kNew, "Flush C:\\DB\\NAME2.NEW"},
        {[this](FileServices& f) { f.Close(h_); }, "close", kNew, "Close C:\\DB\\NAME2.NEW"},
        {[this](FileServices& f) { h_ = f.OpenRecords(kDat, 4); }, "open", kDat, "OpenRecords C:\\DB\\NAME2.DAT"},
        {[this](FileServices& f) { f.ReadRecord(h_, 2, record_); }, "read", kDat, "ReadRecord C:\\DB\\NAME2.DAT 2"},
        {[this](FileServices& f) { f.Close(h_); }, "close", kDat, "Close C:\\DB\\NAME2.DAT"},
        {[](FileServices& f) { f.KeepCopy(kDat, kOld); }, "link", kDat, "KeepCopy C:\\DB\\NAME2.DAT C:\\DB\\NAME2.OLD"},
        {[](FileServices& f) { f.Replace(kNew, kDat); }, "rename", kNew, "Replace C:\\DB\\NAME2.NEW C:\\DB\\NAME2.DAT"},
        {[](FileServices& f) { f.FlushDirectory(kDat); }, "flush", kDat, "FlushDirectory C:\\DB\\NAME2.DAT"},
        {[this](FileServices& f) { h_ = f.OpenBytes(kDat); }, "open", kDat, "OpenBytes C:\\DB\\NAME2.DAT"},
        {[this](FileServices& f) { f.ReadBytes(h_, record_); }, "read", kDat, "ReadBytes C:\\DB\\NAME2.DAT 4"},
        {[this](FileServices& f) { f.Close(h_); }, "close", kDat, "Close C:\\DB\\NAME2.DAT"},
        {[](FileServices& f) { f.Rename(kOld, kTmp); }, "rename", kOld, "Rename C:\\DB\\NAME2.OLD C:\\DB\\NAME2.XXX"},
        {[](FileServices& f) { f.Delete(kTmp); }, "delete", kTmp, "Delete C:\\DB\\NAME2.XXX"},
        {[](FileServices& f) { f.Exists(kDat); }, "stat", kDat, "Exists C:\\DB\\NAME2.DAT"},
        {[](FileServices& f) { f.Size(kDat); }, "stat", kDat, "Size C:\\DB\\NAME2.DAT"},
    };
  }
  const std::vector<Step>& steps() const { return steps_; }
  // Runs the first `count` steps.
  void Run(FileServices& files, std::size_t count) {
    // An exception from a step leaves the loop at once, so the later steps are not run.
    for (std::size_t i = 0; i < count; ++i) steps_[i].run(files);
  }

 private:
  std::vector<Step> steps_;
  // The handle of the latest open step; it is used for both record and byte access, one file at a
  // time.
  FileHandle h_ = 0;
  // Four bytes, the record length of the script's files; its size is also the 4 in the logged
  // ReadBytes line.
  Bytes record_ = Bytes(4);
};

// Two records of four bytes with different values, so that a test can tell which record, or which
// half of one, was changed.
MemoryFileServices StartingDisk() {
  MemoryFileServices disk;
  disk.SetFile(kDat, Bytes{9, 9, 9, 9, 8, 8, 8, 8});
  return disk;
}

// Unrelated to FileError, so a catch of FileError cannot mistake a simulated crash for a reported
// failure.
struct Crashed {};

// The same script runs once through the wrapper and once on a bare memory disk; equal files at the
// end show that the wrapper changed nothing. Each of the 19 steps must count as one operation and
// give one log line.
TEST(FaultyFilesTest, PassesEverythingOnWhenNotArmedAndLogsInOrder) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  Script script;
  script.Run(faulty, script.steps().size());
  MemoryFileServices reference = StartingDisk();
  Script().Run(reference, script.steps().size());
  EXPECT_EQ(disk.files(), reference.files());
  EXPECT_EQ(faulty.operations(), static_cast<std::int64_t>(script.steps().size()));
  EXPECT_EQ(faulty.faults(), 0);
  std::vector<std::string> expected;
  for (const Step& s : script.steps()) expected.push_back(s.logged);
  EXPECT_EQ(faulty.log(), expected);
}

// For every operation k and every kind: the run stops at k with the report of
// that operation, and the files are as the first k - 1 operations left them.
TEST(FaultyFilesTest, OperationKFailsAndPerformsNothing) {
  struct Kind {
    FaultKind kind;
    const char* reason;  // empty: the crash action ran
  };
  // The short write is left out because it does change the file, which the comparison below would
  // reject; it has its own tests.
  const Kind kinds[] = {{FaultKind::kNoSpace, "No space left on device"},
                        {FaultKind::kIoError, "Input/output error"},
                        {FaultKind::kCrash, ""}};
  const std::size_t total = Script().steps().size();
  for (const Kind& kind : kinds) {
    for (std::size_t k = 1; k <= total; ++k) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind.kind)) + ", operation " + std::to_string(k));
      MemoryFileServices disk = StartingDisk();
      // The crash action throws instead of ending the process, so the test can go on to inspect
      // the disk.
      FaultyFileServices faulty(disk, [] { throw Crashed{}; });
      faulty.Arm(static_cast<std::int64_t>(k), kind.kind);
      Script script;
      // Operations are counted from 1 but steps are indexed from 0: with k = 4, steps 0 to 2 run
      // cleanly and step 3, the second write, fails.
      const Step& failing = script.steps()[k - 1];
      script.Run(faulty, k - 1);
      if (*kind.reason == '\0') {
        EXPECT_THROW(failing.run(faulty), Crashed);
      } else {
        try {
          failing.run(faulty);
          ADD_FAILURE() << "operation " << k << " did not fail";
        } catch (const FileError& e) {
          EXPECT_EQ(e.operation(), failing.operation);
          EXPECT_EQ(e.dosName(), failing.dosName);
          // The disk underneath is the memory one, which has no host path; the injected error
          // carries this word in its place.
          EXPECT_EQ(e.hostPath(), "memory");
          EXPECT_EQ(e.reason(), kind.reason);
        }
      }
      // A fresh script on a fresh disk replays the first k - 1 steps without faults, giving the
      // state the failed run must have stopped in.
      MemoryFileServices reference = StartingDisk();
      Script().Run(reference, k - 1);
      EXPECT_EQ(disk.files(), reference.files());
      // The failing operation is counted as well, so the count is k and not k - 1.
      EXPECT_EQ(faulty.operations(), static_cast<std::int64_t>(k));
      EXPECT_EQ(faulty.faults(), 1);
    }
  }
}

// A directory that cannot be read: every operation that looks a name up
// fails as the host's does, naming the directory; the others, on a handle
// already open, fail as an I/O error. Nothing is performed either way.
TEST(FaultyFilesTest, AnUnreadableDirectoryFailsTheLookUpOfEveryName) {
  const std::size_t total = Script().steps().size();
  for (std::size_t k = 1; k <= total; ++k) {
    MemoryFileServices disk = StartingDisk();
    FaultyFileServices faulty(disk);
    faulty.Arm(static_cast<std::int64_t>(k), FaultKind::kUnreadableDirectory);
    Script script;
    const Step& failing = script.steps()[k - 1];
    SCOPED_TRACE(failing.logged);
    script.Run(faulty, k - 1);
    const std::string logged = failing.logged;
    // Works out from the log line whether the step acts on an open handle. The space that ends
    // each prefix matters: "Flush " must not match FlushDirectory, which takes a name and so has
    // to fail on the directory.
    bool onHandle = false;
    for (const char* method : {"ReadRecord ", "WriteRecord ", "ReadBytes ", "Flush ", "Close "})
      onHandle = onHandle || logged.rfind(method, 0) == 0;
    try {
      failing.run(faulty);
      ADD_FAILURE() << "did not fail";
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), onHandle ? failing.operation : "read the directory");
      // A failed look-up names the directory with its closing backslash, not the file that was
      // asked for.
      EXPECT_EQ(e.dosName(), onHandle ? failing.dosName : "C:\\DB\\");
      EXPECT_EQ(e.reason(), "Input/output error");
    }
    MemoryFileServices reference = StartingDisk();
    Script().Run(reference, k - 1);
    EXPECT_EQ(disk.files(), reference.files());
  }
}

// The open is operation 1 and the first write is operation 2, which fails and leaves the record
// alone. The same write made again is operation 3 and goes through, so the file begins with 2s and
// never held the 1s.
TEST(FaultyFilesTest, OnceFailsOnlyOperationK) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  faulty.Arm(2, FaultKind::kIoError, FaultRepeat::kOnce);
  const FileHandle h = faulty.OpenRecords(kDat, 4);
  EXPECT_THROW(faulty.WriteRecord(h, 1, Bytes{1, 1, 1, 1}), FileError);
  faulty.WriteRecord(h, 1, Bytes{2, 2, 2, 2});
  faulty.Close(h);
  EXPECT_EQ(disk.GetFile(kDat), (Bytes{2, 2, 2, 2, 8, 8, 8, 8}));
  EXPECT_EQ(faulty.faults(), 1);
}

// Operations 1 and 2 pass; 3, 4 and 5 fail, whatever they are, which makes three faults. After
// Disarm the same Delete succeeds.
TEST(FaultyFilesTest, FromThenOnFailsKAndEveryLaterOperation) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  faulty.Arm(3, FaultKind::kNoSpace, FaultRepeat::kFromThenOn);
  EXPECT_TRUE(faulty.Exists(kDat));
  EXPECT_NO_THROW(faulty.CreateEmpty(kNew));
  EXPECT_THROW(faulty.Delete(kNew), FileError);
  EXPECT_THROW(faulty.Exists(kNew), FileError);
  EXPECT_THROW(faulty.Delete(kNew), FileError);
  // Asks the disk directly, since the wrapper would still fail this call and count another fault.
  EXPECT_TRUE(disk.Exists(kNew));
  EXPECT_EQ(faulty.faults(), 3);
  faulty.Disarm();
  faulty.Delete(kNew);
  EXPECT_FALSE(disk.Exists(kNew));
}

// The armed number counts from the wrapper's first operation, not from the call to Arm: the open
// is 1, the good write 2 and the short write 3. Half of its four bytes reach the disk, so record 2
// goes from 8 8 8 8 to 5 6 8 8.
TEST(FaultyFilesTest, AShortWriteWritesTheFirstHalfThenFails) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  const FileHandle h = faulty.OpenRecords(kDat, 4);
  faulty.Arm(3, FaultKind::kShortWrite);
  faulty.WriteRecord(h, 1, Bytes{1, 1, 1, 1});
  try {
    faulty.WriteRecord(h, 2, Bytes{5, 6, 7, 8});
    ADD_FAILURE() << "the short write did not fail";
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation(), "write");
    EXPECT_EQ(e.dosName(), kDat);
  }
  // The fault strikes once here, so the close passes as operation 4 and the handle is released
  // after the failed write.
  faulty.Close(h);
  EXPECT_EQ(disk.GetFile(kDat), (Bytes{1, 1, 1, 1, 5, 6, 8, 8}));
  EXPECT_EQ(faulty.operations(), 4) << "the half written is no operation of its own";
}

// A rename has no half to perform, so nothing is moved: the old name must remain and the new one
// must not appear.
TEST(FaultyFilesTest, AShortWriteArmedOnAnotherOperationFailsItAsAnIoError) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  faulty.Arm(1, FaultKind::kShortWrite);
  try {
    faulty.Rename(kDat, kOld);
    ADD_FAILURE() << "the rename did not fail";
  } catch (const FileError& e) {
    EXPECT_EQ(e.reason(), "Input/output error");
  }
  EXPECT_TRUE(disk.Exists(kDat));
  EXPECT_FALSE(disk.Exists(kOld));
}

// The action here only counts and returns. The operation must still throw and leave the file, or a
// caller would carry on as if the delete had been done.
TEST(FaultyFilesTest, ACrashActionThatReturnsStillFailsTheOperation) {
  MemoryFileServices disk = StartingDisk();
  int crashes = 0;
  FaultyFileServices faulty(disk, [&crashes] { ++crashes; });
  faulty.Arm(1, FaultKind::kCrash);
  EXPECT_THROW(faulty.Delete(kDat), FileError);
  EXPECT_EQ(crashes, 1);
  EXPECT_TRUE(disk.Exists(kDat));
}

// EXPECT_EXIT runs the block in a child process, so the crash does not end the test program.
// Should Delete return, _Exit(0) gives another exit code and the test fails.
TEST(FaultyFilesDeathTest, ACrashEndsTheProcessAtOnceByDefault) {
  EXPECT_EXIT(
      {
        MemoryFileServices disk = StartingDisk();
        FaultyFileServices faulty(disk);
        faulty.Arm(1, FaultKind::kCrash);
        faulty.Delete(kDat);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(137), "");
}

// Operations made while logging is off are counted but not added later: after three calls the log
// holds just the last one. A look-up of a missing file is logged like any other.
TEST(FaultyFilesTest, LoggingCanBeTurnedOffWhileCountingGoesOn) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  faulty.SetLogging(false);
  faulty.Exists(kDat);
  faulty.Size(kDat);
  EXPECT_TRUE(faulty.log().empty());
  EXPECT_EQ(faulty.operations(), 2);
  faulty.SetLogging(true);
  faulty.Exists(kOld);
  EXPECT_EQ(faulty.log(), std::vector<std::string>{"Exists C:\\DB\\NAME2.OLD"});
}

// Nothing is armed, so the error comes from the memory disk itself. The wrapper must keep its
// operation and reason, and the failed call still counts as an operation.
TEST(FaultyFilesTest, ErrorsOfTheInnerServicesPassThroughUnchanged) {
  MemoryFileServices disk = StartingDisk();
  FaultyFileServices faulty(disk);
  try {
    faulty.OpenRecords("C:\\DB\\INDIV2.DAT", 92);
    ADD_FAILURE() << "opened a missing file";
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation(), "open");
    EXPECT_EQ(e.reason(), "No such file or directory");
  }
  EXPECT_EQ(faulty.operations(), 1);
}

}  // namespace
}  // namespace k4
