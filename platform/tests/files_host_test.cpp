// DOS names onto host paths, and what the host services do on the disk that
// the memory services have no counterpart for.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Reads through a stream of its own, not the file services, so a test compares what the system
// really holds. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A drive C: over a folder tree with names in several cases.
class DosNameTest : public ::testing::Test {
 protected:
  // MIXED holds three spellings of one file name and two of one directory name, so these tests
  // need a host file system that tells case apart.
  void SetUp() override {
    Touch(Root() + "/TVR/DATA/NAME2.DAT");
    Touch(Root() + "/MIXED/name2.dat");
    Touch(Root() + "/MIXED/NAME2.DAT");
    Touch(Root() + "/MIXED/nAME2.DAT");
    fs::create_directories(Root() + "/MIXED/data");
    fs::create_directories(Root() + "/MIXED/Data");
  }
  const std::string& Root() const { return dir_.path(); }
  // Stands in for the environment and knows drive C: alone. The lambda owns a copy of the root, so
  // the pointer it returns stays valid for as long as the function object lives.
  std::function<const char*(const char*)> Drives() const {
    return [root = Root()](const char* name) -> const char* {
      return std::string(name) == "KESTRL4_DRIVE_C" ? root.c_str() : nullptr;
    };
  }

  TempDir dir_;
};

TEST_F(DosNameTest, MapsDriveNamesCaseBlindOntoTheEntriesThatExist) {
  struct Case {
    const char* dosName;
    const char* expected;  // under the drive's folder
  };
  // Mixed or doubled separators count as one, a trailing one is dropped, and a bare C: is the
  // drive's folder itself. Name2.Dat has no exact match in MIXED, so NAME2.DAT wins, because
  // capitals sort before small letters; for the same reason DATA finds Data before data. The dots
  // in the last row are kept as written, while the names around them are still matched.
  const Case cases[] = {
      {"C:\\TVR\\DATA\\NAME2.DAT", "/TVR/DATA/NAME2.DAT"},
      {"c:\\tvr\\data\\name2.dat", "/TVR/DATA/NAME2.DAT"},
      {"C:/Tvr/Data/Name2.Dat", "/TVR/DATA/NAME2.DAT"},
      {"C:\\tvr/DATA\\\\name2.DAT", "/TVR/DATA/NAME2.DAT"},
      {"C:\\TVR\\DATA\\", "/TVR/DATA"},
      {"C:", ""},
      // A name that matches nothing keeps the spelling written, below the
      // last directory that does match.
      {"C:\\tvr\\data\\Name2.New", "/TVR/DATA/Name2.New"},
      {"C:\\tvr\\NoSuch\\Deeper\\x.dat", "/TVR/NoSuch/Deeper/x.dat"},
      // An exact spelling wins; else the first of the others in byte order.
      {"C:\\MIXED\\name2.dat", "/MIXED/name2.dat"},
      {"C:\\MIXED\\nAME2.DAT", "/MIXED/nAME2.DAT"},
      {"C:\\MIXED\\NAME2.DAT", "/MIXED/NAME2.DAT"},
      {"C:\\MIXED\\Name2.Dat", "/MIXED/NAME2.DAT"},
      {"C:\\mixed\\DATA", "/MIXED/Data"},
      {"C:\\mixed\\data", "/MIXED/data"},
      {"C:\\TVR\\..\\tvr\\.\\data", "/TVR/../TVR/./DATA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapDosName(c.dosName, "open", Drives()), Root() + c.expected) << c.dosName;
  }
}

TEST_F(DosNameTest, ADriveRootMayEndWithASlash) {
  // The root ends in a slash here, and the mapped name must still have just one between the root
  // and TVR.
  auto drives = [root = Root() + "/"](const char*) -> const char* { return root.c_str(); };
  EXPECT_EQ(MapDosName("C:\\tvr", "open", drives), Root() + "/TVR");
}

TEST_F(DosNameTest, ADriveWithoutAVariableIsAnErrorNamingIt) {
  struct Case {
    const char* dosName;
    const char* variable;
  };
  // The variable's letter is a capital whichever case the name uses, and Z:NAME2.DAT shows that a
  // drive needs no separator after its colon.
  const Case cases[] = {{"D:\\TVR\\NAME2.DAT", "KESTRL4_DRIVE_D"},
                        {"d:\\tvr\\name2.dat", "KESTRL4_DRIVE_D"},
                        {"Z:NAME2.DAT", "KESTRL4_DRIVE_Z"},
                        {"a:/x", "KESTRL4_DRIVE_A"}};
  for (const Case& c : cases) {
    try {
      MapDosName(c.dosName, "delete", Drives());
      ADD_FAILURE() << c.dosName << " mapped";
    } catch (const FileError& e) {
      // The error carries the caller's operation and the DOS name exactly as written, not a
      // normalized form.
      EXPECT_EQ(e.operation(), "delete");
      EXPECT_EQ(e.dosName(), c.dosName);
      EXPECT_NE(e.reason().find(c.variable), std::string::npos) << e.reason();
    }
  }
  auto empty = [](const char*) -> const char* { return ""; };
  EXPECT_THROW(MapDosName("C:\\X", "open", empty), FileError) << "an empty variable names no folder";
}

TEST_F(DosNameTest, WithoutAGetterTheProcessEnvironmentIsUsed) {
  ::unsetenv("KESTRL4_DRIVE_C");
  try {
    MapDosName("C:\\TVR", "open", nullptr);
    ADD_FAILURE() << "mapped without KESTRL4_DRIVE_C";
  } catch (const FileError& e) {
    // What is wrong comes first, then how to mend it, then the file.
    EXPECT_EQ(std::string(e.what()), "error: drive C: has no host directory (set KESTRL4_DRIVE_C to the directory "
                                     "that holds its files); cannot open C:\\TVR");
  }
  ::setenv("KESTRL4_DRIVE_C", Root().c_str(), 1);
  EXPECT_EQ(MapDosName("c:\\tvr", "open", nullptr), Root() + "/TVR");
  ::unsetenv("KESTRL4_DRIVE_C");
}

TEST_F(DosNameTest, NamesWithoutADriveAreHostPaths) {
  std::string absolute = Root() + "/tvr/data/name2.dat";
  // With the slashes turned round, the name begins with a backslash and has no drive letter, so it
  // must be taken as an absolute host path and still be matched without regard to case.
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  EXPECT_EQ(MapDosName(absolute, "open", Drives()), Root() + "/TVR/DATA/NAME2.DAT");

  // The current directory belongs to the whole process, so it is put back before the fixture
  // removes the folder. Names given relative to it come back relative, without the root.
  const fs::path saved = fs::current_path();
  fs::current_path(Root());
  EXPECT_EQ(MapDosName("tvr\\data\\name2.dat", "open", Drives()), "TVR/DATA/NAME2.DAT");
  EXPECT_EQ(MapDosName("Tvr/new.dat", "open", Drives()), "TVR/new.dat");
  fs::current_path(saved);
}

class HostFilesTest : public DosNameTest {
 protected:
  // The base goes first, since it fills the tree the services are to work on.
  void SetUp() override {
    DosNameTest::SetUp();
    files_ = MakeHostFileServices(Drives());
  }
  std::string Data() const { return Root() + "/TVR/DATA"; }

  // A derived member is destroyed before the base's, so the services close their descriptors
  // before dir_ goes.
  std::unique_ptr<FileServices> files_;
};

TEST_F(HostFilesTest, ACreatedFileGetsTheNameAsWrittenAndIsFoundInAnyCase) {
  // Asking first gives the services a chance to remember that the name is missing; the same
  // question after the file is made must get the new answer.
  EXPECT_FALSE(files_->Exists("C:\\TVR\\DATA\\NAME2.NEW"));  // looked up before it exists
  FileHandle h = files_->OpenOrCreateRecords("C:\\TVR\\DATA\\Name2.New", 2);
  files_->WriteRecord(h, 1, Bytes{'a', 'b'});
  files_->Close(h);
  files_->CreateEmpty("c:\\tvr\\data\\name2.xxx");
  EXPECT_EQ(Entries(Data()), (std::set<std::string>{"NAME2.DAT", "Name2.New", "name2.xxx"}));

  EXPECT_TRUE(files_->Exists("C:\\TVR\\DATA\\NAME2.NEW"));
  h = files_->OpenOrCreateRecords("C:\\TVR\\DATA\\NAME2.NEW", 2);  // the same file, not a second one
  Bytes out(2);
  files_->ReadRecord(h, 1, out);
  files_->Close(h);
  EXPECT_EQ(out, (Bytes{'a', 'b'}));
  // The old name is found in any case, as the entry on the disk is name2.xxx, while the new one is
  // stored just as spelled here.
  files_->Rename("C:\\TVR\\DATA\\NAME2.XXX", "C:\\TVR\\DATA\\Name2.Xxy");
  EXPECT_EQ(Entries(Data()), (std::set<std::string>{"NAME2.DAT", "Name2.New", "Name2.Xxy"}));
}

TEST_F(HostFilesTest, AMissingFileIsNotCreatedOnTheDisk) {
  EXPECT_THROW(files_->OpenRecords("C:\\TVR\\DATA\\INDIV2.DAT", 92), FileError);
  EXPECT_THROW(files_->OpenBytes("C:\\TVR\\WRONG\\NAME2.DAT"), FileError);
  EXPECT_EQ(Entries(Data()), std::set<std::string>{"NAME2.DAT"});
  EXPECT_FALSE(fs::exists(Root() + "/TVR/WRONG"));
}

TEST_F(HostFilesTest, EveryWriteHasReachedTheSystemWhenTheCallReturns) {
  const FileHandle h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 3);
  files_->WriteRecord(h, 2, Bytes{'x', 'y', 'z'});
  // Record 2 of length 3 starts at byte 3, so bytes 0 to 2 become zeros. The length 6 is given
  // because the literal begins with a zero byte, where a plain C string would end.
  EXPECT_EQ(Slurp(Data() + "/NAME2.DAT"), std::string("\0\0\0xyz", 6));  // handle still open
  files_->Close(h);
}

TEST_F(HostFilesTest, AChangeMadeOnTheDiskIsSeenThroughAKeptDescriptor) {
  Touch(Data() + "/NAME2.DAT", "abcdef");
  Bytes out(3);
  FileHandle h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 3);
  files_->ReadRecord(h, 2, out);
  files_->Close(h);
  {
    // Opening for both reading and writing does not truncate, so the same file is changed in
    // place. The block closes the stream, and so flushes it, before the services read again.
    std::fstream f(Data() + "/NAME2.DAT", std::ios::in | std::ios::out | std::ios::binary);
    // Byte 3 is where record 2 begins: (2 - 1) * 3.
    f.seekp(3);
    f << "XYZ";
  }
  h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 3);
  files_->ReadRecord(h, 2, out);
  files_->Close(h);
  EXPECT_EQ(out, (Bytes{'X', 'Y', 'Z'}));
}

TEST_F(HostFilesTest, KeepCopyIsAHardLinkUntilOneNameChanges) {
  Touch(Data() + "/NAME2.DAT", "0123456789");
  files_->KeepCopy("C:\\TVR\\DATA\\NAME2.DAT", "C:\\TVR\\DATA\\NAME2.OLD");
  // Both names already stand for one file, so repeating the call must neither fail nor add a link;
  // the count below stays 2.
  files_->KeepCopy("C:\\TVR\\DATA\\NAME2.DAT", "C:\\TVR\\DATA\\NAME2.OLD");  // already a second name
  struct stat a, b;
  ASSERT_EQ(::stat((Data() + "/NAME2.DAT").c_str(), &a), 0);
  ASSERT_EQ(::stat((Data() + "/NAME2.OLD").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(a.st_nlink, 2u);

  // Writing through a shared file would change both names, so the write has to part them first.
  // Record 2 of length 5 covers bytes 5 to 9, and only NAME2.DAT may show the new letters there.
  const FileHandle h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 5);
  files_->WriteRecord(h, 2, Bytes{'a', 'b', 'c', 'd', 'e'});
  files_->Close(h);
  EXPECT_EQ(Slurp(Data() + "/NAME2.DAT"), "01234abcde");
  EXPECT_EQ(Slurp(Data() + "/NAME2.OLD"), "0123456789");
  EXPECT_EQ(Entries(Data()), (std::set<std::string>{"NAME2.DAT", "NAME2.OLD"})) << "no temporary file left";
}

// The programs use the command line's directory in capitals; given its
// spelling, the services open the directory spelt so when it exists, and
// otherwise match case-blind as ever.
TEST_F(DosNameTest, TheSpellingGivenIsOpenedBeforeOtherCases) {
  const std::string mixed = Root() + "/MIXED/";
  struct Case {
    const char* spelling;
    const char* dosName;
    std::string host;
  };
  const Case cases[] = {
      {"", "C:\\MIXED\\DATA\\NAME2.DAT", mixed + "Data/NAME2.DAT"},  // the first in byte order
      {"c:\\mixed\\data", "C:\\MIXED\\DATA\\NAME2.DAT", mixed + "data/NAME2.DAT"},
      {"C:\\MIXED\\Data", "C:\\MIXED\\DATA\\NAME2.DAT", mixed + "Data/NAME2.DAT"},
      {"  c:/mixed/data/", "C:/MIXED/DATA/NAME2.DAT", mixed + "data/NAME2.DAT"},
      {"c:\\mixed\\data", "C:\\MIXED\\DATA", mixed + "data"},
      // A spelling that names nothing is matched case-blind like any other.
      {"c:\\mixed\\dAtA", "C:\\MIXED\\DATA\\NAME2.DAT", mixed + "Data/NAME2.DAT"},
      // Only whole components, and only names that begin with it.
      {"c:\\mixed\\dat", "C:\\MIXED\\DATA\\NAME2.DAT", mixed + "Data/NAME2.DAT"},
      {"c:\\mixed\\data", "C:\\TVR\\DATA\\NAME2.DAT", Root() + "/TVR/DATA/NAME2.DAT"},
  };
  for (const Case& c : cases) {
    const auto files = MakeHostFileServices(Drives(), nullptr, c.spelling);
    EXPECT_EQ(files->HostPath(c.dosName), c.host) << c.spelling << " " << c.dosName;
  }
  // Files made under it go into the directory spelt as given.
  const auto files = MakeHostFileServices(Drives(), nullptr, "c:\\mixed\\data");
  files->CreateEmpty("C:\\MIXED\\DATA\\NAME2.NEW");
  EXPECT_EQ(Entries(mixed + "data"), std::set<std::string>{"NAME2.NEW"});
  EXPECT_TRUE(Entries(mixed + "Data").empty());
}

// Who may use a file, as a test sets it up and reads it back.
struct Permissions {
  mode_t mode;
  uid_t owner;
  gid_t group;
  bool operator==(const Permissions&) const = default;
};
Permissions PermissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_mode & 07777, st.st_uid, st.st_gid};
}
// Owner and group for the old file that differ from a new file's: another
// owner and group when the process may give files away, else a group of its
// own it is not in by default, else its own (then only the mode is tried).
Permissions Foreign(mode_t mode) {
  if (::geteuid() == 0) return {mode, 1, 100};
  gid_t groups[64];
  const int n = ::getgroups(64, groups);
  for (int i = 0; i < n; ++i) {
    if (groups[i] != ::getegid()) return {mode, ::geteuid(), groups[i]};
  }
  return {mode, ::geteuid(), ::getegid()};
}
void SetPermissions(const std::string& path, const Permissions& p) {
  ASSERT_EQ(::chown(path.c_str(), p.owner, p.group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), p.mode), 0) << path;
}

// A database shared by a group stays shared when a file takes the place of
// one of its files: by Replace, by the copy a file with a second name gets
// before its first change, and by ReplaceHostFile.
TEST_F(HostFilesTest, AFileThatReplacesAnotherKeepsItsModeOwnerAndGroup) {
  const std::string dat = Data() + "/NAME2.DAT";
  for (const Permissions& old : {Foreign(0640), Foreign(0604), Foreign(0660)}) {
    SCOPED_TRACE(old.mode);
    Touch(dat, "old");
    SetPermissions(dat, old);
    files_->CreateEmpty("C:\\TVR\\DATA\\NAME2.NEW");
    files_->Replace("C:\\TVR\\DATA\\NAME2.NEW", "C:\\TVR\\DATA\\NAME2.DAT");
    EXPECT_EQ(PermissionsOf(dat), old);

    files_->KeepCopy("C:\\TVR\\DATA\\NAME2.DAT", "C:\\TVR\\DATA\\NAME2.OLD");
    const FileHandle h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 1);
    files_->WriteRecord(h, 1, Bytes{'x'});
    files_->Close(h);
    EXPECT_EQ(PermissionsOf(dat), old);
    EXPECT_EQ(PermissionsOf(Data() + "/NAME2.OLD"), old);
    files_->Delete("C:\\TVR\\DATA\\NAME2.OLD");

    Touch(dat + ".beside", "new");
    ReplaceHostFile(dat + ".beside", dat);
    EXPECT_EQ(Slurp(dat), "new");
    EXPECT_EQ(PermissionsOf(dat), old);
  }
  // Nothing to keep: the new file keeps its own.
  Touch(Data() + "/fresh", "f");
  const Permissions fresh = PermissionsOf(Data() + "/fresh");
  ReplaceHostFile(Data() + "/fresh", Data() + "/none");
  EXPECT_EQ(PermissionsOf(Data() + "/none"), fresh);
}

// A run killed while it gave a file a copy of its own leaves the half-made
// copy beside it; the next change of that file clears it away.
TEST_F(HostFilesTest, AHalfMadeCopyLeftByAKilledRunIsClearedOnTheNextWrite) {
  Touch(Data() + "/NAME2.DAT", "0123456789");
  // The leftover is shorter than the file, so the result below also shows that its content was not
  // taken up.
  Touch(Data() + "/NAME2.DAT.k4tmp", "01234");
  const FileHandle h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 5);
  files_->WriteRecord(h, 1, Bytes{'a', 'b', 'c', 'd', 'e'});
  files_->Close(h);
  EXPECT_EQ(Slurp(Data() + "/NAME2.DAT"), "abcde56789");
  EXPECT_EQ(Entries(Data()), (std::set<std::string>{"NAME2.DAT"}));
}

// 0: read through, write refused with a FileError; otherwise what went wrong.
int ReadOnlyOutcome(FileServices& files, const std::string& dosName) {
  // Each way of failing has its own code, since a child process can report only its exit status: 2
  // for wrong bytes, 3 for an accepted write, 4 for a refusal with another operation or reason.
  const FileHandle h = files.OpenRecords(dosName, 3);
  Bytes out(3);
  files.ReadRecord(h, 1, out);
  if (out != Bytes{'a', 'b', 'c'}) return 2;
  try {
    files.WriteRecord(h, 1, out);
    return 3;
  } catch (const FileError& e) {
    return e.operation() == "write" && e.reason() == "Permission denied" ? 0 : 4;
  }
}

TEST_F(HostFilesTest, AReadOnlyFileOpensForReadingAndRefusesWrites) {
  Touch(Data() + "/NAME2.DAT", "abc");
  ::chmod((Data() + "/NAME2.DAT").c_str(), 0444);
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadOnlyOutcome(*files_, "C:\\TVR\\DATA\\NAME2.DAT"), 0);
    return;
  }
  // Root may write any file, so the check runs as nobody in a child.
  ::chmod(Root().c_str(), 0755);
  // The identity is given up in the child alone, so the parent can still clean up. The group goes
  // before the user, because a process that is no longer root may not change its group. The child
  // makes its own services, so it uses no descriptor opened as root, and status 9 marks a failed
  // switch.
  EXPECT_EXIT(
      {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) std::_Exit(9);
        auto files = MakeHostFileServices(Drives());
        std::_Exit(ReadOnlyOutcome(*files, "C:\\TVR\\DATA\\NAME2.DAT"));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HostFilesTest, OpeningADirectoryIsAnError) {
  // The system itself lets a directory be opened for reading, so a successful open is not enough
  // to accept the name.
  EXPECT_THROW(files_->OpenRecords("C:\\TVR\\DATA", 21), FileError);
}

TEST_F(HostFilesTest, FlushesReachTheDiskAndAMissingDirectoryIsAnError) {
  const FileHandle h = files_->OpenRecords("C:\\TVR\\DATA\\NAME2.DAT", 3);
  files_->WriteRecord(h, 1, Bytes{1, 2, 3});
  EXPECT_NO_THROW(files_->Flush(h));
  files_->Close(h);
  EXPECT_NO_THROW(files_->FlushDirectory("C:\\TVR\\DATA\\NAME2.DAT"));
  try {
    files_->FlushDirectory("C:\\TVR\\GONE\\NAME2.DAT");
    ADD_FAILURE() << "flushed a missing directory";
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation(), "flush");
    // FlushDirectory is given a file's name but works on the folder holding it, so the host path
    // in the error stops at GONE.
    EXPECT_EQ(e.hostPath(), Root() + "/TVR/GONE");
  }
}

// Counts through Linux's /proc. Listing the folder takes a descriptor too, but it is in both
// counts and cancels out when they are compared.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(HostFilesTest, KeptDescriptorsStayBoundedOverManyFiles) {
  const int before = OpenDescriptors();
  for (int i = 0; i < 300; ++i) {
    const std::string name = "C:\\TVR\\DATA\\F" + std::to_string(i) + ".DAT";
    files_->CreateEmpty(name);
    const FileHandle h = files_->OpenRecords(name, 4);
    files_->WriteRecord(h, 1, Bytes{1, 2, 3, 4});
    files_->Close(h);
  }
  // Every handle was closed, so what remains open is what the services keep for reuse. Keeping one
  // for each file would add 300.
  EXPECT_LT(OpenDescriptors() - before, 100);
  files_.reset();
  EXPECT_EQ(OpenDescriptors(), before) << "the services close what they keep";
}

}  // namespace
}  // namespace k4
