// The host's own calls failing one at a time under the host services: a
// directory that cannot be read while a DOS name is mapped, and a close of
// a kept descriptor that fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "host_dir.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using hosttest::Entries;
using hosttest::TempDir;
using hosttest::Touch;

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// One host call made to fail: the call, the host path it concerns, the
// errno; every other call runs. Counts the calls it fails.
struct OneFault {
  std::string call, path;
  int error = 0;
  int failed = 0;
  HostFault Hook() {
    return [this](std::string_view c, const std::string& p) {
      if (c != call || p != path) return 0;
      ++failed;
      return error;
    };
  }
};

// A database as copies from FAT volumes usually arrive: every name in
// lower case, directories too.
class LowerCaseDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    Touch(Data() + "/name2.dat", "old names");
    Touch(Data() + "/name2.old", "older names");
  }
  std::string Data() const { return dir_.path() + "/tvr/data"; }
  std::function<const char*(const char*)> Drives() const {
    return [root = dir_.path()](const char* name) -> const char* {
      return std::string(name) == "KESTRL4_DRIVE_C" ? root.c_str() : nullptr;
    };
  }
  TempDir dir_;
};

TEST_F(LowerCaseDatabase, ADirectoryThatCannotBeReadEndsTheMappingNamingIt) {
  const std::string root = dir_.path();
  struct Case {
    const char* call;
    std::string path;  // the host path the call fails on
    int error;
    const char* dosDirectory;  // the directory the error names; null: the mapping goes on
    std::string mapped;        // what the name maps to when it goes on
  };
  const std::string found = Data() + "/name2.dat";
  const Case cases[] = {
      {"readdir", Data(), EIO, "C:\\TVR\\DATA\\", ""},
      {"readdir", Data(), ENOMEM, "C:\\TVR\\DATA\\", ""},
      {"readdir", root + "/tvr", EIO, "C:\\TVR\\", ""},
      {"readdir", root, EIO, "C:\\", ""},
      {"opendir", Data(), EIO, "C:\\TVR\\DATA\\", ""},
      {"opendir", Data(), EACCES, "C:\\TVR\\DATA\\", ""},
      {"opendir", Data(), EMFILE, "C:\\TVR\\DATA\\", ""},
      {"lstat", Data() + "/NAME2.DAT", EIO, "C:\\TVR\\DATA\\", ""},
      {"lstat", Data() + "/NAME2.DAT", EACCES, "C:\\TVR\\DATA\\", ""},
      {"lstat", root + "/TVR", ELOOP, "C:\\", ""},
      // "Not there" is no failure: the listing is read, or the name kept.
      {"lstat", Data() + "/NAME2.DAT", ENOENT, nullptr, found},
      {"lstat", Data() + "/NAME2.DAT", ENOTDIR, nullptr, found},
      {"opendir", Data(), ENOENT, nullptr, Data() + "/NAME2.DAT"},
      {"opendir", Data(), ENOTDIR, nullptr, Data() + "/NAME2.DAT"},
  };
  for (const Case& c : cases) {
    OneFault fault{c.call, c.path, c.error};
    const std::string what = std::string(c.call) + " " + c.path + ": " + std::strerror(c.error);
    if (c.dosDirectory == nullptr) {
      EXPECT_EQ(MapDosName("C:\\TVR\\DATA\\NAME2.DAT", "open", Drives(), fault.Hook()), c.mapped) << what;
    } else {
      try {
        MapDosName("C:\\TVR\\DATA\\NAME2.DAT", "open", Drives(), fault.Hook());
        ADD_FAILURE() << what << ": mapped";
      } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), "read the directory") << what;
        EXPECT_EQ(e.dosName(), c.dosDirectory) << what;
        EXPECT_EQ(e.reason(), std::strerror(c.error)) << what;
        EXPECT_EQ(e.status(), 1);
      }
    }
    EXPECT_GE(fault.failed, 1) << what << ": the call was never made";
  }
  // Without a fault every component is found in its own case.
  EXPECT_EQ(MapDosName("C:\\TVR\\DATA\\NAME2.DAT", "open", Drives()), found);
}

// The fault of a run on such a copy: with the listing failing, the final
// replace and the copy of the old file must not make NAME2.DAT or
// NAME2.OLD beside name2.dat and name2.old.
TEST_F(LowerCaseDatabase, AFailedListingNeverMakesASecondFileOfAnotherCase) {
  using Step = std::function<void(FileServices&)>;
  const std::pair<const char*, Step> steps[] = {
      {"replace", [](FileServices& f) { f.Replace("C:\\TVR\\DATA\\NAME2.NEW", "C:\\TVR\\DATA\\NAME2.DAT"); }},
      {"rename", [](FileServices& f) { f.Rename("C:\\TVR\\DATA\\NAME2.NEW", "C:\\TVR\\DATA\\NAME2.XXX"); }},
      {"keep a copy", [](FileServices& f) { f.KeepCopy("C:\\TVR\\DATA\\NAME2.DAT", "C:\\TVR\\DATA\\NAME2.OLD"); }},
      {"create", [](FileServices& f) { f.CreateEmpty("C:\\TVR\\DATA\\NAME2.OLD"); }},
      {"open", [](FileServices& f) { f.OpenOrCreateRecords("C:\\TVR\\DATA\\NAME2.DAT", 21); }},
      {"exists", [](FileServices& f) { f.Exists("C:\\TVR\\DATA\\NAME2.DAT"); }},
  };
  for (const auto& [what, step] : steps) {
    Touch(Data() + "/NAME2.NEW", "new names");
    const std::set<std::string> before = Entries(Data());
    OneFault fault{"readdir", Data(), EIO};
    auto files = MakeHostFileServices(Drives(), fault.Hook());
    EXPECT_THROW(step(*files), FileError) << what;
    EXPECT_EQ(Entries(Data()), before) << what;
    fs::remove(Data() + "/NAME2.NEW");
  }
}

class KeptDescriptors : public LowerCaseDatabase {
 protected:
  // Opens, writes and closes a file, so that its descriptor is kept.
  void Use(FileServices& files, const std::string& dosName) {
    const FileHandle h = files.OpenOrCreateRecords(dosName, 2);
    files.WriteRecord(h, 1, Bytes{'a', 'b'});
    files.Close(h);
  }
};

TEST_F(KeptDescriptors, AFailedCloseIsReportedWhereTheDescriptorIsLetGo) {
  using Step = std::function<void(FileServices&)>;
  const std::string dat = "C:\\TVR\\DATA\\NAME2.DAT", fresh = "C:\\TVR\\DATA\\NAME2.NEW";
  const std::pair<const char*, Step> steps[] = {
      {"delete", [&](FileServices& f) { f.Delete(dat); }},
      {"replace over it", [&](FileServices& f) { f.Replace(fresh, dat); }},
      {"rename away", [&](FileServices& f) { f.Rename(dat, "C:\\TVR\\DATA\\NAME2.XXX"); }},
      {"empty it", [&](FileServices& f) { f.CreateEmpty(dat); }},
      {"a copy made over it", [&](FileServices& f) { f.KeepCopy(fresh, dat); }},
      {"the end of the run", [&](FileServices& f) { f.CloseKept(); }},
  };
  for (const auto& [what, step] : steps) {
    Touch(Data() + "/name2.dat", "old names");
    Touch(Data() + "/NAME2.NEW", "new names");
    const int descriptors = OpenDescriptors();
    OneFault fault{"close", Data() + "/name2.dat", EIO};
    auto files = MakeHostFileServices(Drives(), fault.Hook());
    Use(*files, dat);
    Use(*files, fresh);
    try {
      step(*files);
      ADD_FAILURE() << what << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), "close") << what;
      EXPECT_EQ(e.dosName(), dat) << what;
      EXPECT_EQ(e.hostPath(), Data() + "/name2.dat") << what;
      EXPECT_EQ(e.reason(), std::strerror(EIO)) << what;
    }
    EXPECT_EQ(fault.failed, 1) << what;
    files.reset();
    EXPECT_EQ(OpenDescriptors(), descriptors) << what << ": the descriptor is closed all the same";
    fs::remove(Data() + "/NAME2.NEW");
    fs::remove(Data() + "/NAME2.XXX");
  }
}

TEST_F(KeptDescriptors, AtTheEndEveryKeptFileIsClosedAndTheFirstFailureReported) {
  const int descriptors = OpenDescriptors();
  OneFault fault{"close", Data() + "/name2.old", EIO};
  auto files = MakeHostFileServices(Drives(), fault.Hook());
  Use(*files, "C:\\TVR\\DATA\\NAME2.DAT");
  Use(*files, "C:\\TVR\\DATA\\NAME2.OLD");
  Use(*files, "C:\\TVR\\DATA\\NAME2.NEW");
  EXPECT_GT(OpenDescriptors(), descriptors);
  EXPECT_THROW(files->CloseKept(), FileError);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // Still usable, and with nothing kept a second end closes nothing.
  Use(*files, "C:\\TVR\\DATA\\NAME2.DAT");
  fault.path.clear();
  EXPECT_NO_THROW(files->CloseKept());
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(fault.failed, 1);
}

TEST_F(KeptDescriptors, AFileOpenInAHandleIsNotClosedAtTheEnd) {
  auto files = MakeHostFileServices(Drives());
  const FileHandle h = files->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 3);
  files->CloseKept();
  Bytes out(3);
  files->ReadRecord(h, 1, out);
  EXPECT_EQ(out, (Bytes{'o', 'l', 'd'}));
  files->Close(h);
}

// Letting go of unused descriptors when too many are kept reports a failed
// close too, from the operation that let them go.
TEST_F(KeptDescriptors, AFailedCloseWhileTheKeptAreTrimmedIsReported) {
  OneFault fault{"close", Data() + "/F0.DAT", EIO};
  auto files = MakeHostFileServices(Drives(), fault.Hook());
  std::string reported;
  for (int i = 0; i < 300 && reported.empty(); ++i) {
    try {
      Use(*files, "C:\\TVR\\DATA\\F" + std::to_string(i) + ".DAT");
    } catch (const FileError& e) {
      reported = e.dosName();
    }
  }
  EXPECT_EQ(reported, "C:\\TVR\\DATA\\F0.DAT");
}

// The checks asked before a run: a file that could not be opened for
// writing, or a directory that could not take a new entry, as the host's
// access check answers for this process.
TEST_F(LowerCaseDatabase, TheWriteChecksAnswerAsTheHostsAccessCheck) {
  struct Case {
    std::string path;  // where the access check fails
    int error;
    bool writable;       // CheckWritable or CheckCreatable
    const char* dosName;
    std::string hostPath;
  };
  const Case cases[] = {
      {Data() + "/name2.dat", EACCES, true, "C:\\TVR\\DATA\\NAME2.DAT", Data() + "/name2.dat"},
      {Data() + "/name2.dat", EROFS, true, "C:\\TVR\\DATA\\NAME2.DAT", Data() + "/name2.dat"},
      {Data(), EACCES, false, "C:\\TVR\\DATA\\NAME2.NEW", Data() + "/NAME2.NEW"},
      {Data(), EROFS, false, "C:\\TVR\\DATA\\NAME2.OLD", Data() + "/name2.old"},
  };
  for (const Case& c : cases) {
    OneFault fault{"access", c.path, c.error};
    auto files = MakeHostFileServices(Drives(), fault.Hook());
    try {
      if (c.writable) {
        files->CheckWritable(c.dosName);
      } else {
        files->CheckCreatable(c.dosName);
      }
      ADD_FAILURE() << c.dosName << ": passed";
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), c.writable ? "write" : "create");
      EXPECT_EQ(e.dosName(), c.dosName);
      EXPECT_EQ(e.hostPath(), c.hostPath);
      EXPECT_EQ(e.reason(), std::strerror(c.error));
    }
  }
  const std::set<std::string> before = Entries(Data());
  auto files = MakeHostFileServices(Drives());
  EXPECT_NO_THROW(files->CheckWritable("C:\\TVR\\DATA\\NAME2.DAT"));
  EXPECT_NO_THROW(files->CheckWritable("C:\\TVR\\DATA\\NAME2.NEW"));   // missing: made later
  EXPECT_NO_THROW(files->CheckCreatable("C:\\TVR\\DATA\\NAME2.NEW"));
  EXPECT_NO_THROW(files->CheckCreatable("C:\\TVR\\GONE\\NAME2.NEW"));  // no directory: the census says so
  EXPECT_THROW(files->CheckWritable("C:\\TVR\\DATA"), FileError);         // a directory is no file
  EXPECT_EQ(Entries(Data()), before);
}

// The same through the modes of the files, where they bind this process.
TEST_F(LowerCaseDatabase, AReadOnlyFileOrDirectoryFailsTheChecks) {
  if (::geteuid() == 0) GTEST_SKIP() << "the modes do not bind root";
  auto files = MakeHostFileServices(Drives());
  fs::permissions(Data() + "/name2.dat", fs::perms::owner_read);
  EXPECT_THROW(files->CheckWritable("C:\\TVR\\DATA\\NAME2.DAT"), FileError);
  EXPECT_NO_THROW(files->CheckCreatable("C:\\TVR\\DATA\\NAME2.NEW"));
  fs::permissions(Data(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(files->CheckCreatable("C:\\TVR\\DATA\\NAME2.NEW"), FileError);
  fs::permissions(Data(), fs::perms::owner_all);
  fs::permissions(Data() + "/name2.dat", fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace k4
