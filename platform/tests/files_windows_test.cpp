// The host file services on Windows: drive letters as real drives beside
// the drive variables, names as the directory spells them, paths past the
// old 260-character limit, and other programs kept from writing a file the
// services have open; the database lock and a file's identity.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "host_dir.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Answers nullptr for every drive variable, so a letter in a DOS name stands for the real drive.
const auto kNoDrives = [](const char*) -> const char* { return nullptr; };

// Gives each test its own folder with one file of 10 bytes, spelt in mixed case so that a name
// taken from the directory differs from the capitals a DOS name uses. Later sizes and offsets
// count on those 10 bytes.
class WindowsFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running. With an empty path, root_ would be
    // empty and the folders would be made at the top of the current drive.
    ASSERT_FALSE(dir_.path().empty());
    // Turned to backslashes, because the tests compare root_ as text with the paths that
    // MapDosName returns.
    root_ = fs::path(dir_.path()).make_preferred().string();
    fs::create_directories(root_ + "\\Tvr\\Data");
    hosttest::Touch(root_ + "\\Tvr\\Data\\Name2.Dat", "0123456789");
  }
  hosttest::TempDir dir_{"k4win-"};
  std::string root_;
};

TEST_F(WindowsFiles, ADriveLetterIsTheRealDriveAndEachPartIsSpeltAsTheDirectoryHasIt) {
  // The temporary directory's own drive, named in capitals as DOS names are.
  std::string dos = root_ + "\\TVR\\DATA\\NAME2.DAT";
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // char beyond ASCII can have.
  for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string host = MapDosName(dos, "open", kNoDrives);
  // The tail has 4 + 5 + 10 = 19 characters. Only this part is compared as text; the next check
  // asks the system whether the whole path leads to the same file.
  EXPECT_EQ(host.substr(host.size() - 19), "\\Tvr\\Data\\Name2.Dat") << host;
  EXPECT_TRUE(fs::equivalent(host, root_ + "\\Tvr\\Data\\Name2.Dat"));
  // Forward slashes and a name below one that does not exist keep their spelling.
  EXPECT_EQ(MapDosName(root_ + "/tvr/NEW/X.DAT", "open", kNoDrives), root_ + "\\Tvr\\NEW\\X.DAT");
}

TEST_F(WindowsFiles, TheDriveVariableStillGivesALetterAFolder) {
  const std::string base = root_;
  // Captures base by reference, so base must outlive the services made below; being declared
  // before them, it does.
  const auto drives = [&base](const char* name) -> const char* {
    return std::string(name) == "KESTRL4_DRIVE_Q" ? base.c_str() : nullptr;
  };
  EXPECT_EQ(MapDosName("Q:\\TVR\\DATA\\NAME2.DAT", "open", drives), root_ + "\\Tvr\\Data\\Name2.Dat");
  auto files = MakeHostFileServices(drives);
  EXPECT_EQ(files->Size("q:/tvr/data/name2.dat"), 10);
}

TEST_F(WindowsFiles, NamesOfOneFileInOtherCasesShareItsHandle) {
  auto files = MakeHostFileServices(kNoDrives);
  const FileHandle a = files->OpenRecords(root_ + "\\TVR\\DATA\\NAME2.DAT", 2);
  // Same file, different case. Record 2 of 2 bytes is bytes 2 and 3, written through one handle
  // and read through the other with no flush between.
  const FileHandle b = files->OpenRecords(root_ + "\\tvr\\data\\name2.dat", 2);
  const Bytes written = {'x', 'y'};
  files->WriteRecord(a, 2, written);
  Bytes read(2);
  files->ReadRecord(b, 2, read);
  EXPECT_EQ(read, written);
  files->Close(a);
  files->Close(b);
  files->CloseKept();
  // One entry in its first spelling: neither open made a second file or changed the name's case.
  EXPECT_EQ(hosttest::Entries(root_ + "\\Tvr\\Data"), std::set<std::string>{"Name2.Dat"});
}

TEST_F(WindowsFiles, PathsPastTheOldLimitWork) {
  // Each round adds 41 characters until the path has at least 300, well past 260, while each
  // single name stays short enough for the file system.
  std::string deep = root_;
  while (deep.size() < 300) deep += "\\" + std::string(40, 'd');
  const std::wstring wide = L"\\\\?\\" + fs::path(deep).wstring();
  ASSERT_NO_THROW(fs::create_directories(fs::path(wide)));
  auto files = MakeHostFileServices(kNoDrives);
  const std::string name = deep + "\\NAME2.NEW";
  const FileHandle h = files->OpenOrCreateRecords(name, 4);
  // Record 3 of 4 bytes covers bytes 8 to 11, which makes the size of 12 checked after the
  // Replace.
  files->WriteRecord(h, 3, Bytes{1, 2, 3, 4});
  files->Flush(h);
  files->Close(h);
  files->Replace(name, deep + "\\NAME2.DAT");
  EXPECT_EQ(files->Size(deep + "\\NAME2.DAT"), 12);
  EXPECT_FALSE(files->Exists(name));
  files->CloseKept();
  // The C++ library's own removal stops at the old limit: the levels one by one.
  files->Delete(deep + "\\NAME2.DAT");
  // Cuts the last part off the path each round, deepest level first, because RemoveDirectoryW
  // takes only empty directories. It stops at root_, which belongs to the fixture.
  for (std::string level = deep; level.size() > root_.size(); level.resize(level.rfind('\\'))) {
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + fs::path(level).wstring()).c_str())) << GetLastError();
  }
}

TEST_F(WindowsFiles, AnotherProgramMayReadButNotWriteAFileTheServicesHaveOpen) {
  auto files = MakeHostFileServices(kNoDrives);
  const std::string name = root_ + "\\TVR\\DATA\\NAME2.DAT";
  const std::wstring path = fs::path(root_ + "\\Tvr\\Data\\Name2.Dat").wstring();
  // Tries to open the file as another program would and gives 0 or the error code. It shares
  // everything itself, so that whether it is refused depends on what the services' handle allows.
  const auto openFor = [&](DWORD access) {
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return error;
  };
  const FileHandle h = files->OpenRecords(name, 5);
  EXPECT_EQ(openFor(GENERIC_READ), 0u);
  EXPECT_EQ(openFor(GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  files->Close(h);
  // Kept open between the programs' opens, as a run goes on.
  EXPECT_EQ(openFor(GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Close alone keeps the file held; after CloseKept the same open for writing succeeds.
  files->CloseKept();
  EXPECT_EQ(openFor(GENERIC_WRITE), 0u);
}

TEST_F(WindowsFiles, AFileAnotherProgramWritesIsReadAndAWriteSaysWhy) {
  const std::wstring path = fs::path(root_ + "\\Tvr\\Data\\Name2.Dat").wstring();
  // This handle already has write access, so an open that denies writing to others would meet a
  // sharing violation. The services must still get the file open for reading.
  HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  auto files = MakeHostFileServices(kNoDrives);
  const FileHandle h = files->OpenRecords(root_ + "\\TVR\\DATA\\NAME2.DAT", 5);
  Bytes read(5);
  files->ReadRecord(h, 2, read);
  EXPECT_EQ(read, (Bytes{'5', '6', '7', '8', '9'}));
  // The refusal comes at the write and not at the open, so a program that only reads can work
  // beside the other one.
  try {
    files->WriteRecord(h, 1, Bytes(5, 'z'));
    ADD_FAILURE() << "wrote a file another program holds";
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation(), "write");
    EXPECT_FALSE(e.reason().empty());
  }
  files->Close(h);
  CloseHandle(other);
}

TEST_F(WindowsFiles, TheDatabaseLockKeepsASecondWriterOutAndNamesTheFirst) {
  const std::string dir = root_ + "\\TVR\\DATA\\";
  auto first = MakeHostFileServices(kNoDrives);
  // Two service objects in one process act as two writers, so the lock must belong to the object
  // and not to the process.
  auto second = MakeHostFileServices(kNoDrives);
  EXPECT_FALSE(second->LockHolderOf(dir).has_value());
  first->LockDatabase(dir, "kestrl4a");
  first->LockDatabase(dir, "kestrl4a");  // held already: nothing
  // The holder itself sees no holder: LockHolderOf tells of others only.
  EXPECT_FALSE(first->LockHolderOf(dir).has_value());
  const std::optional<LockHolder> holder = second->LockHolderOf(dir);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->program, "kestrl4a");
  // Both objects live in this process, so the holder's number is our own.
  EXPECT_EQ(holder->processId, static_cast<long>(GetCurrentProcessId()));
  // A date and time such as 2027-01-03 16:35:15 has 19 characters.
  EXPECT_EQ(holder->since.size(), 19u) << holder->since;
  try {
    second->LockDatabase(dir, "kestrl4b");
    ADD_FAILURE() << "a second writer took the lock";
  } catch (const DatabaseBusy& busy) {
    EXPECT_EQ(busy.holderProgram(), "kestrl4a");
    EXPECT_NE(std::string(busy.what()).find("is being changed by kestrl4a (process "), std::string::npos) << busy.what();
  }
  // The database itself stays readable to the one refused.
  EXPECT_EQ(second->Size(dir + "NAME2.DAT"), 10);
  first->UnlockDatabase(dir);
  EXPECT_FALSE(second->LockHolderOf(dir).has_value());
  // The lock file stays after the unlock but is emptied, so its presence alone does not mean that
  // the database is locked.
  EXPECT_EQ(fs::file_size(root_ + "\\Tvr\\Data\\" + kLockFileName), 0u);  // no word of a writer gone
  second->LockDatabase(dir, "kestrl4b");
  EXPECT_EQ(first->LockHolderOf(dir)->program, "kestrl4b");
  second.reset();  // the services' end lets go
  EXPECT_FALSE(first->LockHolderOf(dir).has_value());
}

TEST_F(WindowsFiles, IdentityAndFreeSpaceAsTheVolumeGivesThem) {
  auto files = MakeHostFileServices(kNoDrives);
  const std::string name = root_ + "\\TVR\\DATA\\NAME2.DAT";
  const FileIdentity before = files->Identify(name);
  EXPECT_EQ(before.size, 10);
  // Written in place it stays the same file; one put in its place is another.
  const FileHandle h = files->OpenRecords(name, 5);
  // Record 3 of 5 bytes covers bytes 10 to 14, just past the end: the size goes from 10 to 15
  // while inode and device stay.
  files->WriteRecord(h, 3, Bytes(5, 'n'));
  files->Close(h);
  const FileIdentity grown = files->Identify(name);
  EXPECT_EQ(grown.size, 15);
  EXPECT_EQ(grown.inode, before.inode);
  EXPECT_EQ(grown.device, before.device);
  hosttest::Touch(root_ + "\\Tvr\\Data\\Name2.New", "abc");
  files->CloseKept();
  files->Replace(root_ + "\\TVR\\DATA\\NAME2.NEW", name);
  // The new file was made while the old one still existed, so the two cannot have had the same
  // number on one volume.
  EXPECT_NE(files->Identify(name).inode, before.inode);
  EXPECT_GT(files->FreeSpace(name), 0);
  EXPECT_THROW(files->Identify(root_ + "\\TVR\\DATA\\MISSING.DAT"), FileError);
}

}  // namespace
}  // namespace k4
