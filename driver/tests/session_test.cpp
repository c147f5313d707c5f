// A run's session on a database: the lock that keeps a second writer out,
// the check that the files are still those read, the room for the closing
// sequence, and what the next start does with what a stopped run left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forwarding_files.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using namespace keys;

std::vector<std::string> NameTexts(const Bytes& nameFile) {
  std::vector<std::string> texts;
  for (const auto& r : testkit::NameRecordsOf(nameFile)) texts.push_back(r.text());
  return texts;
}

// F1; SMITH (place 5) renamed "Smithe"; SMYTHE (place 6, 7 uses) merged
// into it: its uses are rewritten at once, the rename only in the table.
void RenameThenMerge(ScriptedKeyboard& k) {
  k.Key(kF1).Keys({kDown, kDown, kDown, kDown, kEnter}).Type("Smithe").Key(kEnter);
  k.Keys({kDown, kEnter}).Type("Smithe").Key(kEnter);
}

class Session : public testing::TestWithParam<Program> {};

TEST_P(Session, ASecondWriterIsRefusedBeforeItReadsAnything) {
  ProgramRun run(GetParam());
  run.Database(SevenNameDatabase());
  const auto before = run.memory->files();
  auto other = run.memory->AnotherProcess(4242);
  run.memory->SetClock("2027-01-03 09:15:00");
  other->LockDatabase(kDir, "kestrl4");
  run.keys().Key(kF1);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.message, "error: the database in " + kDir +
                             " is being changed by kestrl4 (process 4242) since 2027-01-03 09:15:00; nothing has "
                             "been read or changed. Try again when it has ended.");
  for (const auto& e : run.files.log()) EXPECT_EQ(e.op.rfind("Check", 0), 0u) << e.op << " " << e.name;
  EXPECT_EQ(run.memory->files(), before);
}

// Killed after the merge, before the names were written: the next start
// takes the rename up again, so that SMYTHE's people show "Smithe", the name
// the user merged them into, and never SMITH's old text. With a power cut
// instead, the merge's unflushed rewrites are lost, but the journal holds
// the merge, not marked finished: the next start finishes it first, and
// says so.
TEST_P(Session, TheNextStartTakesUpTheRenamesOfAStoppedRun) {
  for (const bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "killed");
    ProgramRun first(GetParam());
    first.Database(SevenNameDatabase());
    RenameThenMerge(first.keys());
    ASSERT_FALSE(first.Run()) << first.message;  // stopped in the browser
    if (powerCut) first.memory->CutPower();

    ProgramRun next(GetParam());
    for (const auto& [key, bytes] : first.memory->files()) next.memory->SetFile(key, bytes);
    next.keys().Key(kF1).Key(kEsc);
    ASSERT_TRUE(next.Run());
    EXPECT_EQ(next.status, 0) << next.message;
    const std::string finished = "The last run on " + kDir +
                                 " stopped in the middle of merging \"Smythe\" into \"Smithe\": that merge has "
                                 "now been finished, with every reference to \"Smythe\" moved to \"Smithe\".\n";
    EXPECT_EQ(next.message, (powerCut ? finished : "") + "The last run on " + kDir +
                                " ended before it wrote its names: 1 name it had changed is taken up again, and "
                                "written with the others at the end of this run.");
    EXPECT_EQ(NameTexts(next.File("NAME2.DAT"))[0], "Smithe");
    const std::int16_t smythe = testkit::IndividualSlots(next.File("INDIV2.DAT"), 1)[0];
    EXPECT_EQ(smythe, 1);
    EXPECT_FALSE(next.Has("KESTRL4.JNL"));
  }
}

// Another program (the database's own, which takes no lock) puts a file in
// place of INDIV2.DAT, or makes it longer, between two edits: the next edit
// stops before it writes anything.
TEST_P(Session, FilesChangedByAnotherProgramStopTheRunBeforeItWrites) {
  for (const bool grown : {false, true}) {
    SCOPED_TRACE(grown ? "grown" : "replaced");
    ProgramRun run(GetParam());
    run.Database(SevenNameDatabase());
    // Smythe merged into Smith; then Green (place 3) deleted.
    run.keys().Key(kF1).Keys({kDown, kDown, kDown, kDown, kDown, kEnter}).Type("smith").Key(kEnter);
    run.keys().Keys({kUp, kUp, kUp, kCtrlF10}).Key(kEsc);
    int checks = 0;
    Bytes foreign;
    // Identities are looked at for the three files at the start and before
    // the merge; the seventh look is INDIV2.DAT's before the delete.
    struct Hook : ForwardingFileServices {
      using ForwardingFileServices::ForwardingFileServices;
      std::function<void()> beforeIdentify;
      FileIdentity Identify(const std::string& n) override {
        if (beforeIdentify) beforeIdentify();
        return ForwardingFileServices::Identify(n);
      }
    } hook(run.files);
    hook.beforeIdentify = [&] {
      if (++checks != 7) return;
      foreign = run.File("INDIV2.DAT");
      if (grown) foreign.resize(foreign.size() + 92, ' ');
      run.memory->SetFile(kDir + "INDIV2.DAT", foreign);
    };
    Machine m = run.console.MachineFor(hook, kDir);
    run.variant = MakeVariant(GetParam());
    std::optional<int> status;
    std::string message;
    try {
      RunProgram(m, *run.variant);
    } catch (const ProgramEnd& e) {
      status = e.status();
      message = e.what();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, "error: " + kDir +
                           "INDIV2.DAT is no longer the file this run read: another program has replaced it or "
                           "changed its size. Nothing more has been written; end the other program and run this "
                           "one again.");
    EXPECT_EQ(run.File("INDIV2.DAT"), foreign) << "GREEN's use was rewritten in the other program's file";
    EXPECT_EQ(run.File("NAME2.DAT"), testkit::BuildDatabaseBytes(SevenNameDatabase()).names);
  }
}

// Without room on the disk for the closing sequence the browser does not
// open: the session's edits would be lost at its end.
TEST_P(Session, NoRoomForTheNewNameFileIsRefusedBeforeTheBrowser) {
  ProgramRun run(GetParam());
  run.Database(SevenNameDatabase());
  std::int64_t used = 0;
  for (const auto& [key, bytes] : run.memory->files()) used += static_cast<std::int64_t>(bytes.size());
  run.memory->SetCapacity(used + 7 * kWorkRecordLength + 10);  // room for KESTRL4B's work file only
  run.keys().Key(kF1);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.message.find("error: not enough free space on the disk of " + kDir + " to write the new name file"),
            std::string::npos)
      << run.message;
  EXPECT_NE(run.message.find("; nothing has been changed."), std::string::npos) << run.message;
  const testkit::DatabaseBytes database = testkit::BuildDatabaseBytes(SevenNameDatabase());
  EXPECT_EQ(run.File("NAME2.DAT"), database.names);
  EXPECT_EQ(run.File("INDIV2.DAT"), database.individuals);
  EXPECT_EQ(run.File("MARR2.DAT"), database.marriages);
}

INSTANTIATE_TEST_SUITE_P(Programs, Session, testing::Values(Program::kA, Program::kB), ParamName);

// KESTRL4B killed in the middle of its in-place write: the next start, of
// either program, finishes the write from the work file first.
TEST(SessionRecovery, AnInPlaceWriteStoppedHalfWayIsFinishedFromTheWorkFile) {
  for (const Program next : {Program::kA, Program::kB}) {
    SCOPED_TRACE(ProgramName(next));
    auto memory = MakeMemoryFileServices();
    testkit::WriteDatabase(SevenNameDatabase(), *memory, kDir);
    // Smythe merged into Smith, Jones renamed "Jonas", Esc; killed at the
    // fourth name record written.
    TestConsole console;
    console.keyboard.Key(kF1).Keys({kDown, kDown, kDown, kDown, kDown, kEnter}).Type("smith").Key(kEnter);
    console.keyboard.Keys({kUp, kUp, kEnter}).Type("Jonas").Key(kEnter).Key(kEsc);
    struct Killed {};
    int written = 0;
    struct Hook : ForwardingFileServices {
      using ForwardingFileServices::ForwardingFileServices;
      std::function<void(FileHandle)> beforeWrite;
      void WriteRecord(FileHandle h, int k, std::span<const std::uint8_t> b) override {
        beforeWrite(h);
        ForwardingFileServices::WriteRecord(h, k, b);
      }
      FileHandle OpenRecords(const std::string& n, int len) override {
        const FileHandle h = ForwardingFileServices::OpenRecords(n, len);
        names[h] = n;
        return h;
      }
      std::map<FileHandle, std::string> names;
    } hook(*memory);
    hook.beforeWrite = [&](FileHandle h) {
      if (hook.names[h] == kDir + "NAME2.DAT" && ++written == 4) throw Killed{};
    };
    auto variant = MakeVariant(Program::kB);
    Machine m = console.MachineFor(hook, kDir);
    EXPECT_THROW(RunProgram(m, *variant), Killed);
    ASSERT_TRUE(memory->GetFile(kDir + "KESTRL4.JNL"));

    ProgramRun again(next);
    for (const auto& [key, bytes] : memory->files()) again.memory->SetFile(key, bytes);
    again.keys().Key(kF1).Key(kEsc);
    ASSERT_TRUE(again.Run());
    EXPECT_EQ(again.status, 0) << again.message;
    EXPECT_EQ(again.message, "The last run on " + kDir +
                                 " stopped while it was writing NAME2.DAT: that write has now been finished from "
                                 "its work file NAME2.NEW, with every name it had.");
    EXPECT_EQ(NameTexts(again.File("NAME2.DAT")),
              (std::vector<std::string>{"Smith", "Jonas", "Brown", "Smythe", "White", "Green", "Black"}));
    EXPECT_FALSE(again.Has("NAME2.NEW"));
    EXPECT_FALSE(again.Has("KESTRL4.JNL"));
  }
}

}  // namespace
}  // namespace k4::drivertest
