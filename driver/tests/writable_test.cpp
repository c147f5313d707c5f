// A database the user cannot write is refused once its directory is
// chosen, before anything is read or changed: not at the first merge, with
// the session's edits lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "platform/faulty_files.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using namespace keys;

struct ReadOnly {
  const char* name;
  std::function<void(MemoryFileServices&)> mark;
  // The message the run ends with, for each program; empty: the run goes
  // through to its normal end.
  std::string refusedA, refusedB;
};
void PrintTo(const ReadOnly& c, std::ostream* os) { *os << c.name; }

std::string Refusal(const std::string& operation, const std::string& file) {
  return "error: cannot " + operation + " " + kDir + file + " (memory): Permission denied; nothing has been changed";
}

const ReadOnly kCases[] = {
    {"Individuals", [](MemoryFileServices& m) { m.SetReadOnly(kDir + "INDIV2.DAT"); },
     Refusal("write", "INDIV2.DAT"), Refusal("write", "INDIV2.DAT")},
    {"Marriages", [](MemoryFileServices& m) { m.SetReadOnly(kDir + "MARR2.DAT"); },
     Refusal("write", "MARR2.DAT"), Refusal("write", "MARR2.DAT")},
    {"NameFile", [](MemoryFileServices& m) { m.SetReadOnly(kDir + "NAME2.DAT"); },
     Refusal("write", "NAME2.DAT"), Refusal("write", "NAME2.DAT")},
    {"EveryFile",
     [](MemoryFileServices& m) {
       for (const char* f : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) m.SetReadOnly(kDir + f);
     },
     Refusal("write", "INDIV2.DAT"), Refusal("write", "INDIV2.DAT")},
    {"Directory", [](MemoryFileServices& m) { m.SetReadOnlyDirectory(kDir); },
     Refusal("create", "NAME2.K4N"), Refusal("create", "NAME2.NEW")},
    // KESTRL4B writes its work file in place; KESTRL4A leaves it alone.
    {"LeftoverWorkFile",
     [](MemoryFileServices& m) {
       m.SetFile(kDir + "NAME2.NEW", ByteString(40, 'w'));
       m.SetReadOnly(kDir + "NAME2.NEW");
     },
     "", Refusal("write", "NAME2.NEW")},
    // KESTRL4A empties its new name file first; KESTRL4B never makes it.
    {"LeftoverNewNameFile",
     [](MemoryFileServices& m) {
       m.SetFile(kDir + "NAME2.K4N", ByteString(40, 'n'));
       m.SetReadOnly(kDir + "NAME2.K4N");
     },
     Refusal("write", "NAME2.K4N"), ""},
    // Every writer reuses the lock's file and the journal.
    {"LeftoverJournal",
     [](MemoryFileServices& m) {
       m.SetFile(kDir + "KESTRL4.JNL", ByteString(24, 'j'));
       m.SetReadOnly(kDir + "KESTRL4.JNL");
     },
     Refusal("write", "KESTRL4.JNL"), Refusal("write", "KESTRL4.JNL")},
    // KESTRL4B empties its sort files; KESTRL4A never makes them.
    {"LeftoverSortFile",
     [](MemoryFileServices& m) {
       m.SetFile(kDir + "NAME2.XXY", ByteString(40, 'y'));
       m.SetReadOnly(kDir + "NAME2.XXY");
     },
     "", Refusal("write", "NAME2.XXY")},
    // KESTRL4A renames over NAME2.OLD, which needs only the directory;
    // KESTRL4B leaves it alone.
    {"OldNameFile",
     [](MemoryFileServices& m) {
       m.SetFile(kDir + "NAME2.OLD", ByteString(42, 'o'));
       m.SetReadOnly(kDir + "NAME2.OLD");
     },
     "", ""},
};

class ReadOnlyDatabase : public testing::TestWithParam<std::tuple<Program, ReadOnly>> {};

// F1, a merge of Smythe into Smith, Esc: a run that writes every file.
TEST_P(ReadOnlyDatabase, IsRefusedBeforeTheCensusWithNothingChanged) {
  const auto [program, c] = GetParam();
  ProgramRun run(program);
  run.Database(SevenNameDatabase());
  c.mark(*run.memory);
  const auto before = run.memory->files();
  run.keys().Key(kF1).Keys({kDown, kDown, kDown, kDown, kDown, kEnter}).Type("smith").Key(kEnter).Key(kEsc);
  ASSERT_TRUE(run.Run()) << "the run waits for a key";
  const std::string& refused = program == Program::kA ? c.refusedA : c.refusedB;
  if (refused.empty()) {
    EXPECT_EQ(run.status, 0) << run.message;
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.message, refused);
  EXPECT_EQ(run.memory->files(), before);
  // Nothing was even read: the census never began, nor did the browser.
  for (const auto& e : run.files.log())
    EXPECT_EQ(e.op.rfind("Check", 0), 0u) << e.op << " " << e.name;
  EXPECT_GT(run.keys().remaining(), 5u);
  EXPECT_EQ(run.memory->openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyDatabase,
                         testing::Combine(testing::Values(Program::kA, Program::kB), testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

class WriteChecks : public testing::TestWithParam<Program> {};

// The checks ask about what the run writes, in the order it writes it, and
// about the directory for every file the run makes there.
TEST_P(WriteChecks, AskAboutEveryFileTheRunWritesOrMakes) {
  ProgramRun run(GetParam());
  run.Database(SevenNameDatabase());
  run.keys().Key(kF1);
  ASSERT_FALSE(run.Run());
  std::vector<std::string> checks;
  for (const auto& e : run.files.log())
    if (e.op.rfind("Check", 0) == 0) checks.push_back(e.op + " " + e.name.substr(kDir.size()));
  std::vector<std::string> expected = {"CheckWritable INDIV2.DAT", "CheckWritable MARR2.DAT",
                                       "CheckWritable NAME2.DAT"};
  const std::vector<std::string> everyWriter = {"KESTRL4.LCK", "KESTRL4.JNL", "KESTRL4.JNN"};
  const auto add = [&](const char* check, const std::vector<std::string>& names) {
    for (const std::string& name : names) expected.push_back(std::string(check) + " " + name);
  };
  if (GetParam() == Program::kA) {
    add("CheckWritable", {"NAME2.K4N"});
    add("CheckWritable", everyWriter);
    add("CheckCreatable", {"NAME2.K4N", "NAME2.OLD"});
  } else {
    add("CheckWritable", {"NAME2.NEW", "NAME2.XXX", "NAME2.XXY"});
    add("CheckWritable", everyWriter);
    add("CheckCreatable", {"NAME2.NEW", "NAME2.XXX", "NAME2.XXY"});
  }
  add("CheckCreatable", everyWriter);
  EXPECT_EQ(checks, expected);
  // Before anything else, and on the page of the title screen.
  ASSERT_GE(run.files.log().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run.files.log()[i].op.rfind("Check", 0), 0u) << i;
    EXPECT_EQ(run.files.log()[i].page, 0) << i;
  }
}

// A volume mounted read-only fails every check: the first is reported.
TEST_P(WriteChecks, AReadOnlyVolumeIsRefusedByTheFirstCheck) {
  auto memory = MakeMemoryFileServices();
  testkit::WriteDatabase(SevenNameDatabase(), *memory, kDir);
  const auto before = memory->files();
  FaultyFileServices faulty(*memory);
  faulty.FailWriteChecks(EROFS);
  TestConsole console;
  console.keyboard.Key(kF1).Key(kEsc);
  auto variant = MakeVariant(GetParam());
  Machine m = console.MachineFor(faulty, kDir);
  try {
    RunProgram(m, *variant);
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(std::string(e.what()), "error: cannot write " + kDir +
                                         "INDIV2.DAT (memory): Read-only file system; nothing has been changed");
  }
  EXPECT_EQ(faulty.operations(), 0);
  EXPECT_EQ(memory->files(), before);
}

// A directory that does not hold the database is still reported by the
// first read, as before: the checks pass missing files and directories.
TEST_P(WriteChecks, AMissingDatabaseIsLeftToTheCensusToReport) {
  ProgramRun run(GetParam());
  run.Database(SevenNameDatabase());
  run.keys().Key(kF1);
  ASSERT_TRUE(run.Run("C:\\ELSEWHERE\\"));
  EXPECT_EQ(run.status, 1);
  const std::string first = GetParam() == Program::kA ? "NAME2.DAT" : "INDIV2.DAT";
  EXPECT_EQ(run.message, "error: cannot open C:\\ELSEWHERE\\" + first + " (memory): No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Programs, WriteChecks, testing::Values(Program::kA, Program::kB), ParamName);

}  // namespace
}  // namespace k4::drivertest
