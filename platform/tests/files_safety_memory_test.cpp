// What the services in memory keep for the tests of a database's safety:
// what a power cut leaves, the lock between two processes over the same
// files, file identities, a volume that fills up, and decorators that pass
// every operation on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/faulty_files.h"
#include "platform/forwarding_files.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

const std::string kDir = "C:\\DB\\";
const std::string kFile = kDir + "F.DAT";
const std::string kOther = kDir + "G.DAT";

void WriteAt(FileServices& files, const std::string& name, int record, const std::string& text, bool flush) {
  const FileHandle h = files.OpenOrCreateRecords(name, static_cast<int>(text.size()));
  files.WriteRecord(h, record, ByteString(text.begin(), text.end()));
  if (flush) files.Flush(h);
  files.Close(h);
}

std::string Text(const MemoryFileServices& files, const std::string& name) {
  const auto bytes = files.GetFile(name);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

// Each case: steps on a directory that holds F.DAT = "old!" (flushed, as
// SetFile puts it), then the power cut; what F.DAT and G.DAT hold after.
struct PowerCase {
  const char* label;
  void (*steps)(MemoryFileServices&);
  const char* f;
  const char* g;
};
const PowerCase kPowerCases[] = {
    {"a write not flushed is lost", [](MemoryFileServices& m) { WriteAt(m, kFile, 1, "new!", false); }, "old!",
     "(none)"},
    {"a flushed write stays", [](MemoryFileServices& m) { WriteAt(m, kFile, 1, "new!", true); }, "new!", "(none)"},
    {"a new file, flushed, is lost without its directory",
     [](MemoryFileServices& m) { WriteAt(m, kOther, 1, "gggg", true); }, "old!", "(none)"},
    {"a new file not flushed has its entry but no bytes",
     [](MemoryFileServices& m) {
       WriteAt(m, kOther, 1, "gggg", false);
       m.FlushDirectory(kOther);
     },
     "old!", ""},
    {"a new file and its directory flushed stay",
     [](MemoryFileServices& m) {
       WriteAt(m, kOther, 1, "gggg", true);
       m.FlushDirectory(kOther);
     },
     "old!", "gggg"},
    {"a replace not flushed is undone",
     [](MemoryFileServices& m) {
       WriteAt(m, kOther, 1, "gggg", true);
       m.Replace(kOther, kFile);
     },
     "old!", "(none)"},
    {"a replace with its directory flushed stays",
     [](MemoryFileServices& m) {
       WriteAt(m, kOther, 1, "gggg", true);
       m.Replace(kOther, kFile);
       m.FlushDirectory(kFile);
     },
     "gggg", "(none)"},
    {"a delete not flushed is undone", [](MemoryFileServices& m) { m.Delete(kFile); }, "old!", "(none)"},
    {"an emptying not flushed is undone", [](MemoryFileServices& m) { m.CreateEmpty(kFile); }, "old!", "(none)"},
    {"a second name keeps what the first had flushed",
     [](MemoryFileServices& m) {
       WriteAt(m, kFile, 1, "new!", false);
       m.KeepCopy(kFile, kOther);
       m.FlushDirectory(kOther);
     },
     "old!", "old!"},
};

TEST(MemoryPowerCut, KeepsOnlyWhatWasFlushed) {
  for (const PowerCase& c : kPowerCases) {
    MemoryFileServices memory;
    memory.SetFile(kFile, ByteString{'o', 'l', 'd', '!'});
    c.steps(memory);
    memory.CutPower();
    EXPECT_EQ(Text(memory, kFile), c.f) << c.label;
    EXPECT_EQ(Text(memory, kOther), c.g) << c.label;
    EXPECT_EQ(memory.openHandles(), 0) << c.label;
  }
}

TEST(MemoryPowerCut, TheFaultCutsThePowerThenCrashes) {
  MemoryFileServices memory;
  memory.SetFile(kFile, ByteString{'o', 'l', 'd', '!'});
  std::vector<std::string> order;
  FaultyFileServices faulty(
      memory, [&] { order.push_back("crash"); },
      [&] {
        order.push_back("cut");
        memory.CutPower();
      });
  faulty.Arm(4, FaultKind::kPowerCut);  // open, write, close, then the open of G.DAT
  WriteAt(faulty, kFile, 1, "new!", false);
  EXPECT_THROW(WriteAt(faulty, kOther, 1, "gggg", true), FileError);
  EXPECT_EQ(order, (std::vector<std::string>{"cut", "crash"}));
  EXPECT_EQ(Text(memory, kFile), "old!");
  EXPECT_EQ(Text(memory, kOther), "(none)");
}

TEST(MemoryLock, OneWriterAtATimeAcrossProcessesOverTheSameFiles) {
  MemoryFileServices memory;
  memory.SetClock("2027-01-03 16:35:15");
  auto first = memory.AnotherProcess(7);
  auto second = memory.AnotherProcess(8);
  first->LockDatabase(kDir, "kestrl4a");
  first->LockDatabase(kDir, "kestrl4a");  // held already: nothing more
  EXPECT_EQ(first->LockHolderOf(kDir), std::nullopt);
  try {
    second->LockDatabase("c:/db", "kestrl4b");  // the same directory, spelled otherwise
    ADD_FAILURE() << "a second writer got the lock";
  } catch (const DatabaseBusy& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.holderProgram(), "kestrl4a");
    EXPECT_EQ(e.holderProcess(), 7);
    EXPECT_STREQ(e.what(),
                 "error: the database in c:/db is being changed by kestrl4a (process 7) since 2027-01-03 "
                 "16:35:15; nothing has been read or changed. Try again when it has ended.");
  }
  ASSERT_TRUE(second->LockHolderOf(kDir));
  EXPECT_EQ(second->LockHolderOf(kDir)->processId, 7);
  EXPECT_EQ(second->LockHolderOf("C:\\ELSEWHERE\\"), std::nullopt);

  // A process's end lets go of its lock, and of its open files.
  memory.SetFile(kDir + "X", {});
  first->OpenRecords(kDir + "X", 1);
  first.reset();
  EXPECT_EQ(memory.openHandles(), 0);
  EXPECT_NO_THROW(second->LockDatabase(kDir, "kestrl4b"));
  EXPECT_THROW(memory.LockDatabase(kDir, "kestrl4"), DatabaseBusy);
  second->UnlockDatabase(kDir);
  EXPECT_NO_THROW(memory.LockDatabase(kDir, "kestrl4"));
}

TEST(MemoryIdentity, StaysWithTheFileAndChangesWithAnotherInItsPlace) {
  MemoryFileServices memory;
  memory.SetFile(kFile, ByteString(8, 'a'));
  const FileIdentity start = memory.Identify(kFile);
  EXPECT_EQ(start.size, 8);
  WriteAt(memory, kFile, 1, "bbbb", false);  // in place
  EXPECT_EQ(memory.Identify(kFile), start);
  WriteAt(memory, kFile, 3, "cccc", false);  // grown
  EXPECT_NE(memory.Identify(kFile), start);
  EXPECT_EQ(memory.Identify(kFile).inode, start.inode);
  memory.SetFile(kOther, ByteString(12, 'g'));
  memory.Replace(kOther, kFile);
  EXPECT_NE(memory.Identify(kFile).inode, start.inode);
  EXPECT_THROW(memory.Identify(kOther), FileError);
}

TEST(MemoryCapacity, AFullVolumeRefusesGrowthWithTheRealReason) {
  MemoryFileServices memory;
  memory.SetFile(kFile, ByteString(10, 'a'));
  memory.SetCapacity(16);
  EXPECT_EQ(memory.FreeSpace(kFile), 6);
  WriteAt(memory, kFile, 1, "bbbbbbbbbb", false);  // in place: no room needed
  try {
    WriteAt(memory, kOther, 1, "0123456789", false);
    ADD_FAILURE() << "a write beyond the volume passed";
  } catch (const FileError& e) {
    EXPECT_EQ(e.reason(), "No space left on device");
    EXPECT_EQ(e.operation(), "write");
  }
  EXPECT_THROW(memory.KeepCopy(kFile, kOther), FileError);
  memory.SetCapacity(-1);
  EXPECT_GT(memory.FreeSpace(kFile), 1 << 20);
}

// A decorator that overrides nothing still passes every operation on: the
// write checks, the host path, the kept files and the lock among them.
TEST(ForwardingFiles, PassEveryOperationOn) {
  MemoryFileServices memory;
  memory.SetFile(kFile, ByteString(4, 'a'));
  memory.SetReadOnly(kFile);
  memory.SetReadOnlyDirectory("C:\\RO\\");
  ForwardingFileServices plain(memory);
  EXPECT_THROW(plain.CheckWritable(kFile), FileError);
  EXPECT_THROW(plain.CheckCreatable("C:\\RO\\X"), FileError);
  EXPECT_EQ(plain.HostPath(kFile), "memory");
  EXPECT_NO_THROW(plain.CloseKept());
  EXPECT_EQ(plain.Identify(kFile), memory.Identify(kFile));
  EXPECT_EQ(plain.FreeSpace(kFile), memory.FreeSpace(kFile));
  plain.LockDatabase(kDir, "kestrl4a");
  auto other = memory.AnotherProcess(2);
  EXPECT_THROW(other->LockDatabase(kDir, "kestrl4b"), DatabaseBusy);
  plain.UnlockDatabase(kDir);
  EXPECT_NO_THROW(other->LockDatabase(kDir, "kestrl4b"));

  // The fault services count the new operations like any other.
  FaultyFileServices faulty(memory);
  faulty.Arm(2, FaultKind::kIoError);
  EXPECT_NO_THROW(faulty.Identify(kFile));
  EXPECT_THROW(faulty.FreeSpace(kFile), FileError);
  EXPECT_EQ(faulty.log(), (std::vector<std::string>{"Identify " + kFile, "FreeSpace " + kFile}));
}

// Another program's whole run between two operations of this one: the
// operation is still performed, after it.
TEST(FaultyFiles, AnInterleavedActionRunsBeforeTheOperationWhichStillHappens) {
  MemoryFileServices memory;
  memory.SetFile(kFile, ByteString{'o', 'l', 'd', '!'});
  FaultyFileServices faulty(memory);
  std::string seen;
  faulty.SetInterleaved([&] { seen = Text(memory, kFile); });
  faulty.Arm(2, FaultKind::kInterleave);
  WriteAt(faulty, kFile, 1, "new!", false);  // open, write, close
  EXPECT_EQ(seen, "old!");
  EXPECT_EQ(Text(memory, kFile), "new!");
  EXPECT_EQ(faulty.faults(), 0);
}

}  // namespace
}  // namespace k4
