// What a run leaves for the disk to keep: the order of the flushes around
// the final write, and a directory that cannot be read (on a copy whose
// files are in lower case, on the host, and in memory) ending the run
// through the error report instead of making a second name file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/faulty_files.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

namespace fs = std::filesystem;
using namespace keys;

// F1, Smythe (7 uses) merged into Smith, Esc: every file is written.
void MergeSession(ScriptedKeyboard& k) {
  k.Key(kF1).Keys({kDown, kDown, kDown, kDown, kDown, kEnter}).Type("smith").Key(kEnter).Key(kEsc);
}

std::ptrdiff_t First(const std::vector<LoggingFiles::Entry>& log, const std::string& op, const std::string& name) {
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].op == op && log[i].name == kDir + name) return static_cast<std::ptrdiff_t>(i);
  return -1;
}
std::ptrdiff_t Last(const std::vector<LoggingFiles::Entry>& log, const std::string& op, const std::string& name) {
  for (std::size_t i = log.size(); i-- > 0;)
    if (log[i].op == op && log[i].name == kDir + name) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

class Durability : public testing::TestWithParam<Program> {};

// The references rewritten in the session reach the disk before the first
// byte of the new name file is written, so that after a power cut the name
// file is never newer than INDIV2.DAT and MARR2.DAT. KESTRL4B's removal of
// its work file is flushed too, as KESTRL4A's replace is.
TEST_P(Durability, TheReferencesAreFlushedBeforeTheNameFileIsWritten) {
  ProgramRun run(GetParam());
  run.Database(SevenNameDatabase());
  MergeSession(run.keys());
  ASSERT_TRUE(run.Run());
  ASSERT_EQ(run.status, 0) << run.message;
  const auto& log = run.files.log();
  const bool a = GetParam() == Program::kA;
  const std::ptrdiff_t nameFileWrite = a ? First(log, "WriteRecord", "NAME2.K4N") : Last(log, "OpenRecords", "NAME2.DAT");
  ASSERT_GE(nameFileWrite, 0);
  for (const char* references : {"INDIV2.DAT", "MARR2.DAT"}) {
    const std::ptrdiff_t written = Last(log, "WriteRecord", references);
    const std::ptrdiff_t flushed = Last(log, "Flush", references);
    ASSERT_GE(written, 0) << references << " was not rewritten";
    EXPECT_LT(written, flushed) << references;
    EXPECT_LT(flushed, nameFileWrite) << references;
  }
  if (!a) {
    const std::ptrdiff_t removed = Last(log, "Delete", "NAME2.NEW");
    ASSERT_GE(removed, 0);
    EXPECT_EQ(log.back().op, "FlushDirectory");
    EXPECT_GT(static_cast<std::ptrdiff_t>(log.size()) - 1, removed);
  }
  EXPECT_EQ(run.memory->openHandles(), 0);
}

// A directory that cannot be read while a name is looked up, at every
// operation of the run in turn: the run ends at once with the error that
// names the directory (or, for an operation on a file already open, as an
// I/O error), and nothing after it is done but closing what is open.
TEST_P(Durability, AnUnreadableDirectoryEndsTheRunAtTheOperationItHits) {
  std::int64_t total = 0;
  {
    auto memory = MakeMemoryFileServices();
    testkit::WriteDatabase(SevenNameDatabase(), *memory, kDir);
    FaultyFileServices counted(*memory);
    TestConsole console;
    MergeSession(console.keyboard);
    auto variant = MakeVariant(GetParam());
    Machine m = console.MachineFor(counted, kDir);
    EXPECT_THROW(RunProgram(m, *variant), ProgramEnd);
    total = counted.operations();
  }
  ASSERT_GT(total, 20);
  int byName = 0;
  for (std::int64_t k = 1; k <= total; ++k) {
    auto memory = MakeMemoryFileServices();
    testkit::WriteDatabase(SevenNameDatabase(), *memory, kDir);
    FaultyFileServices faulty(*memory);
    faulty.Arm(k, FaultKind::kUnreadableDirectory);
    TestConsole console;
    MergeSession(console.keyboard);
    auto variant = MakeVariant(GetParam());
    Machine m = console.MachineFor(faulty, kDir);
    try {
      RunProgram(m, *variant);
    } catch (const FileError& e) {
      EXPECT_EQ(e.status(), 1);
      if (e.operation() == "read the directory") {
        ++byName;
        EXPECT_EQ(std::string(e.what()), "error: cannot read the directory " + kDir + " (memory): Input/output error");
      } else {
        EXPECT_EQ(e.reason(), "Input/output error") << e.what();
      }
    } catch (const ProgramEnd& e) {
      ADD_FAILURE() << "operation " << k << ": ended with " << e.status() << " " << e.what();
    }
    // Only the handles left open are closed on the way out.
    for (std::size_t i = static_cast<std::size_t>(k); i < faulty.log().size(); ++i)
      EXPECT_EQ(faulty.log()[i].rfind("Close ", 0), 0u) << "after operation " << k << ": " << faulty.log()[i];
  }
  EXPECT_GT(byName, 10);
}

INSTANTIATE_TEST_SUITE_P(Programs, Durability, testing::Values(Program::kA, Program::kB), ParamName);

// The directory as copies from FAT volumes usually arrive: every name in
// lower case, an earlier name2.old among them.
class LowerCaseCopy : public testing::TestWithParam<Program> {
 protected:
  void Make() {
    fs::remove_all(data());
    fs::create_directories(data());
    testkit::WriteDatabase(SevenNameDatabase(), data());
    for (const auto& e : fs::directory_iterator(data())) {
      fs::rename(e.path(), data() + "/" + AsciiLower(e.path().filename().string()));
    }
    testkit::WriteHostFile(data() + "/name2.old", testkit::ToBytes("an older name file"));
  }
  std::string data() const { return drive_.path() + "/tvr/data"; }
  std::function<const char*(const char*)> Drives() const {
    return [root = drive_.path()](const char* name) -> const char* {
      return std::string(name) == "KESTRL4_DRIVE_C" ? root.c_str() : nullptr;
    };
  }
  // Runs the merge session on the host files; the ProgramEnd, if any.
  std::optional<FileError> RunWith(const HostFault& fault, int& status) {
    auto files = MakeHostFileServices(Drives(), fault);
    TestConsole console;
    MergeSession(console.keyboard);
    auto variant = MakeVariant(GetParam());
    Machine m = console.MachineFor(*files, "C:\\TVR\\DATA");
    try {
      RunProgram(m, *variant);
    } catch (const FileError& e) {
      status = e.status();
      return e;
    } catch (const ProgramEnd& e) {
      status = e.status();
    }
    return std::nullopt;
  }
  // Two entries whose names differ only in letter case.
  std::vector<std::string> SameNameTwice() const {
    std::map<std::string, std::vector<std::string>> byUpper;
    for (const auto& e : fs::directory_iterator(data())) {
      const std::string name = e.path().filename().string();
      byUpper[AsciiUpper(name)].push_back(name);
    }
    std::vector<std::string> twice;
    for (const auto& [upper, names] : byUpper)
      if (names.size() > 1) twice.insert(twice.end(), names.begin(), names.end());
    return twice;
  }
  testkit::TempDir drive_;
};

// Every listing of the database directory failed in turn (the one call,
// and that call and every later one): the run either ends normally or
// through the error that names the directory; it never leaves a NAME2.DAT
// or NAME2.OLD beside name2.dat or name2.old.
TEST_P(LowerCaseCopy, AFailedListingNeverLeavesTwoNameFiles) {
  Make();
  int listings = 0;
  int status = -1;
  ASSERT_FALSE(RunWith(
      [&](std::string_view call, const std::string& path) {
        if (call == "readdir" && path == data()) ++listings;
        return 0;
      },
      status));
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(SameNameTwice().empty());
  ASSERT_GT(listings, 0);
  int failedRuns = 0;
  for (const bool fromThenOn : {false, true}) {
    for (int k = 1; k <= listings; ++k) {
      Make();
      int seen = 0;
      status = -1;
      const std::optional<FileError> error = RunWith(
          [&](std::string_view call, const std::string& path) {
            if (call != "readdir" || path != data()) return 0;
            ++seen;
            return seen == k || (fromThenOn && seen > k) ? EIO : 0;
          },
          status);
      const std::string what = "listing " + std::to_string(k) + (fromThenOn ? " on" : "");
      if (error) {
        ++failedRuns;
        EXPECT_EQ(status, 1) << what;
        EXPECT_EQ(error->operation(), "read the directory") << what << ": " << error->what();
        EXPECT_EQ(error->dosName(), "C:\\TVR\\DATA\\") << what;
        EXPECT_EQ(error->hostPath(), data()) << what;
      } else {
        EXPECT_EQ(status, 0) << what;
      }
      EXPECT_EQ(SameNameTwice(), std::vector<std::string>{}) << what;
    }
  }
  EXPECT_GT(failedRuns, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, LowerCaseCopy, testing::Values(Program::kA, Program::kB), ParamName);

}  // namespace
}  // namespace k4::drivertest
