// The database lock, file identities, symbolic links and a full disk on the
// host's own files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "host_dir.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using hosttest::TempDir;
using hosttest::Touch;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRecord(FileServices& files, const std::string& name, int n, const std::string& text) {
  const FileHandle h = files.OpenRecords(name, static_cast<int>(text.size()));
  files.WriteRecord(h, n, std::vector<std::uint8_t>(text.begin(), text.end()));
  files.Close(h);
}

// A second process takes the lock and waits; this one is refused with the
// holder named, sees it as a reader would, and gets the lock once the
// holder has been killed with no chance to let go of it.
TEST(HostLock, TwoProcessesOneWriterAndTheLockGoesWithAKilledHolder) {
  TempDir dir;
  const std::string db = dir.path() + "/";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto files = MakeHostFileServices();
    try {
      files->LockDatabase(db, "kestrl4a");
    } catch (...) {
      ::_exit(3);
    }
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  auto files = MakeHostFileServices();
  try {
    files->LockDatabase(db, "kestrl4b");
    ADD_FAILURE() << "a second writer got the lock";
  } catch (const DatabaseBusy& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.holderProgram(), "kestrl4a");
    EXPECT_EQ(e.holderProcess(), child);
    EXPECT_EQ(e.since().size(), std::string("2027-01-03 16:35:15").size()) << e.since();
    EXPECT_NE(std::string(e.what()).find("kestrl4a (process " + std::to_string(child) + ") since "),
              std::string::npos)
        << e.what();
  }
  const auto holder = files->LockHolderOf(db);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->processId, child);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(files->LockHolderOf(db), std::nullopt);
  EXPECT_NO_THROW(files->LockDatabase(db, "kestrl4b"));
  EXPECT_EQ(files->LockHolderOf(db), std::nullopt) << "the services' own lock is no other writer's";

  // Two services of one process are two writers too; letting go lets the
  // other in, and the ending of the services lets go as well.
  auto second = MakeHostFileServices();
  EXPECT_THROW(second->LockDatabase(db, "kestrl4"), DatabaseBusy);
  files->UnlockDatabase(db);
  EXPECT_NO_THROW(second->LockDatabase(db, "kestrl4"));
  second.reset();
  EXPECT_NO_THROW(files->LockDatabase(db, "kestrl4b"));
  EXPECT_TRUE(fs::exists(db + kLockFileName));
}

TEST(HostIdentity, StaysWithInPlaceWritesAndChangesWithAReplacement) {
  TempDir dir;
  Touch(dir.path() + "/A.DAT", "aaaa");
  Touch(dir.path() + "/B.DAT", "bbbb");
  auto files = MakeHostFileServices();
  const std::string a = dir.path() + "/A.DAT";
  const FileIdentity start = files->Identify(a);
  EXPECT_EQ(start.size, 4);
  WriteRecord(*files, a, 1, "cc");
  EXPECT_EQ(files->Identify(a), start);
  files->Replace(dir.path() + "/B.DAT", a);
  EXPECT_NE(files->Identify(a).inode, start.inode);
  EXPECT_GT(files->FreeSpace(a), 0);
  EXPECT_THROW(files->Identify(dir.path() + "/B.DAT"), FileError);
}

// A database file that is a symbolic link: every change goes to the file it
// leads to, and the link stays a link; the old file's second name is a file
// of its own. Once with the target beside the link's volume, once on
// another volume (the shared memory one), where the replacement is copied.
TEST(HostSymlinks, AreWrittenThroughAndStay) {
  std::vector<std::string> targets;
  TempDir local;
  targets.push_back(local.path());
  if (fs::is_directory("/dev/shm")) {
    std::string pattern = "/dev/shm/k4test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) targets.push_back(pattern);
  }
  for (const std::string& real : targets) {
    TempDir db;
    const std::string link = db.path() + "/NAME2.DAT";
    Touch(real + "/NAME2.DAT", "old-old-");
    ASSERT_EQ(::symlink((real + "/NAME2.DAT").c_str(), link.c_str()), 0);
    auto files = MakeHostFileServices();
    WriteRecord(*files, link, 2, "OLD!");
    EXPECT_EQ(Slurp(real + "/NAME2.DAT"), "old-OLD!") << real;

    files->KeepCopy(link, db.path() + "/NAME2.OLD");
    Touch(db.path() + "/NAME2.K4N", "brand-new");
    files->Replace(db.path() + "/NAME2.K4N", link);
    files->FlushDirectory(link);
    EXPECT_TRUE(fs::is_symlink(link)) << real;
    EXPECT_EQ(Slurp(link), "brand-new") << real;
    EXPECT_EQ(Slurp(real + "/NAME2.DAT"), "brand-new") << real;
    EXPECT_FALSE(fs::exists(db.path() + "/NAME2.K4N")) << real;
    EXPECT_FALSE(fs::is_symlink(db.path() + "/NAME2.OLD")) << real;
    EXPECT_EQ(Slurp(db.path() + "/NAME2.OLD"), "old-OLD!") << real;
    EXPECT_FALSE(fs::exists(real + "/NAME2.DAT.k4tmp")) << real;
    files.reset();
    if (real != local.path()) fs::remove_all(real);
  }
  EXPECT_GE(targets.size(), 1u);
}

// A write that finds the volume full names the real reason.
TEST(HostDiskFull, AFailedWriteSaysNoSpaceLeftOnDevice) {
  TempDir dir;
  if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the disk-full case needs root or a user namespace";
  }
  {
    auto files = MakeHostFileServices();
    const std::string name = dir.path() + "/BIG.DAT";
    const FileHandle h = files->OpenOrCreateRecords(name, 4096);
    EXPECT_LT(files->FreeSpace(name), 64 * 1024);
    try {
      for (int n = 1; n <= 64; ++n) files->WriteRecord(h, n, std::vector<std::uint8_t>(4096, 'x'));
      ADD_FAILURE() << "64 KB went onto a 16 KB volume";
    } catch (const FileError& e) {
      EXPECT_EQ(e.reason(), "No space left on device") << e.what();
      EXPECT_EQ(e.operation(), "write");
    }
    files->Close(h);
  }
  ::umount2(dir.path().c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace k4
