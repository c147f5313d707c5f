// A database the user may not write, in memory: a read-only file opens and
// reads but refuses writes and emptying; a read-only directory refuses
// every new, removed or renamed entry; the write checks say so first.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The trailing separator lets Dos simply append a file name.
constexpr const char* kDir = "C:\\DB\\";
std::string Dos(const std::string& file) { return kDir + file; }

// Returned by value, so every case starts from a fresh disk. The two files differ in content, so a
// change that mixes them up is seen.
MemoryFileServices Disk() {
  MemoryFileServices disk;
  disk.SetFile(Dos("NAME2.DAT"), Bytes{1, 2, 3, 4});
  disk.SetFile(Dos("NAME2.OLD"), Bytes{5, 6, 7, 8});
  return disk;
}

// The operation and file are what the error must carry. Where a call takes two names, file tells
// which one is blamed: the source for a rename or replace, the new name for a kept copy.
struct Refused {
  const char* what;
  std::function<void(MemoryFileServices&)> call;
  const char* operation;
  const char* file;
};

// The mark is set after the disk is filled, so the setup itself is not refused.
void ExpectRefusals(const std::vector<Refused>& cases, const std::function<void(MemoryFileServices&)>& mark) {
  for (const Refused& c : cases) {
    MemoryFileServices disk = Disk();
    mark(disk);
    // A copy of all the contents, compared after the call: a refused operation must leave no
    // partial change behind.
    const auto before = disk.files();
    try {
      c.call(disk);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), c.operation) << c.what;
      EXPECT_EQ(e.dosName(), Dos(c.file)) << c.what;
      EXPECT_EQ(e.reason(), "Permission denied") << c.what;
    }
    EXPECT_EQ(disk.files(), before) << c.what;
  }
}

TEST(ReadOnlyFile, OpensAndReadsButRefusesEveryChange) {
  // The first case opens and reads before it writes. Were the open refused instead, the error
  // would carry another operation than "write" and the case would fail.
  const std::vector<Refused> cases = {
      {"write a record",
       [](MemoryFileServices& d) {
         const FileHandle h = d.OpenRecords(Dos("NAME2.DAT"), 2);
         Bytes out(2);
         d.ReadRecord(h, 1, out);
         EXPECT_EQ(out, (Bytes{1, 2}));
         d.WriteRecord(h, 1, Bytes{9, 9});
       },
       "write", "NAME2.DAT"},
      {"empty it", [](MemoryFileServices& d) { d.CreateEmpty(Dos("NAME2.DAT")); }, "create", "NAME2.DAT"},
      {"check it", [](MemoryFileServices& d) { d.CheckWritable(Dos("NAME2.DAT")); }, "write", "NAME2.DAT"},
  };
  // The mark is given in small letters and must still apply to NAME2.DAT.
  ExpectRefusals(cases, [](MemoryFileServices& d) { d.SetReadOnly(Dos("name2.dat")); });
  // Its directory still takes changes, and other files stay writable.
  MemoryFileServices disk = Disk();
  disk.SetReadOnly(Dos("NAME2.DAT"));
  // This check asks about the directory, so a read-only file of that name does not make it fail.
  EXPECT_NO_THROW(disk.CheckCreatable(Dos("NAME2.DAT")));
  EXPECT_NO_THROW(disk.CheckWritable(Dos("NAME2.OLD")));
  EXPECT_NO_THROW(disk.CheckWritable(Dos("NAME2.NEW")));  // missing: made later
  disk.Replace(Dos("NAME2.OLD"), Dos("NAME2.DAT"));      // a rename over it is the directory's
  EXPECT_EQ(disk.GetFile(Dos("NAME2.DAT")), (Bytes{5, 6, 7, 8}));
}

TEST(ReadOnlyDirectory, RefusesEveryNewRemovedOrRenamedEntry) {
  const std::vector<Refused> cases = {
      {"create", [](MemoryFileServices& d) { d.CreateEmpty(Dos("NAME2.NEW")); }, "create", "NAME2.NEW"},
      {"open or create", [](MemoryFileServices& d) { d.OpenOrCreateRecords(Dos("NAME2.NEW"), 21); }, "create",
       "NAME2.NEW"},
      {"delete", [](MemoryFileServices& d) { d.Delete(Dos("NAME2.OLD")); }, "delete", "NAME2.OLD"},
      {"rename", [](MemoryFileServices& d) { d.Rename(Dos("NAME2.OLD"), Dos("NAME2.XXX")); }, "rename", "NAME2.OLD"},
      {"replace", [](MemoryFileServices& d) { d.Replace(Dos("NAME2.OLD"), Dos("NAME2.DAT")); }, "rename",
       "NAME2.OLD"},
      {"keep a copy", [](MemoryFileServices& d) { d.KeepCopy(Dos("NAME2.DAT"), Dos("NAME2.BAK")); }, "link",
       "NAME2.BAK"},
      {"check", [](MemoryFileServices& d) { d.CheckCreatable(Dos("NAME2.NEW")); }, "create", "NAME2.NEW"},
  };
  // Small letters, a forward slash and no trailing separator must name the same directory as kDir,
  // which is used for the mark further down.
  ExpectRefusals(cases, [](MemoryFileServices& d) { d.SetReadOnlyDirectory("c:/db"); });
  // The files in it are still written in place; other directories are free.
  MemoryFileServices disk = Disk();
  disk.SetReadOnlyDirectory(kDir);
  const FileHandle h = disk.OpenRecords(Dos("NAME2.DAT"), 2);
  // Record 2 of length 2 covers bytes 2 and 3, so 1 2 3 4 becomes 1 2 9 9.
  disk.WriteRecord(h, 2, Bytes{9, 9});
  disk.Close(h);
  EXPECT_EQ(disk.GetFile(Dos("NAME2.DAT")), (Bytes{1, 2, 9, 9}));
  EXPECT_NO_THROW(disk.CheckWritable(Dos("NAME2.DAT")));
  // The mark covers the directory's own entries and does not reach down into SUB.
  EXPECT_NO_THROW(disk.CheckCreatable("C:\\DB\\SUB\\NAME2.NEW"));
  EXPECT_NO_THROW(disk.CreateEmpty("C:\\OTHER\\NAME2.NEW"));
}

// The fault-injecting services pass the checks on as no operation of
// their own, or fail every one as a volume mounted read-only does.
TEST(WriteChecks, AreNoOperationsOfTheFaultyServicesAndCanBeFailed) {
  MemoryFileServices disk = Disk();
  FaultyFileServices faulty(disk);
  // A fault is waiting while the checks run. They must neither set it off nor be counted or
  // logged, or adding a check would shift the operation at which a fault strikes.
  faulty.Arm(1, FaultKind::kIoError);
  faulty.CheckWritable(Dos("NAME2.DAT"));
  faulty.CheckCreatable(Dos("NAME2.NEW"));
  EXPECT_EQ(faulty.operations(), 0);
  EXPECT_TRUE(faulty.log().empty());
  // The mark is set on the disk after it was wrapped, and must still be seen through the wrapper.
  disk.SetReadOnly(Dos("NAME2.DAT"));
  EXPECT_THROW(faulty.CheckWritable(Dos("NAME2.DAT")), FileError) << "passed on to the services below";

  // Takes an errno value, whose system text becomes the reason. Neither name used below is marked
  // read-only, so the refusals can come only from this setting.
  faulty.FailWriteChecks(EROFS);
  for (const char* check : {"write", "create"}) {
    try {
      if (std::string(check) == "write") {
        faulty.CheckWritable(Dos("NAME2.OLD"));
      } else {
        faulty.CheckCreatable(Dos("NAME2.NEW"));
      }
      ADD_FAILURE() << check << ": passed";
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), check);
      EXPECT_EQ(e.reason(), std::strerror(EROFS));
    }
  }
  // Zero turns the failing off, and checks go to the disk again.
  faulty.FailWriteChecks(0);
  EXPECT_NO_THROW(faulty.CheckWritable(Dos("NAME2.OLD")));
  EXPECT_EQ(faulty.operations(), 0);
}

}  // namespace
}  // namespace k4
