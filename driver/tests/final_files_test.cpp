// The files a whole run leaves, byte for byte, against bytes worked out here
// by hand: names in the standard capitalisation under their own numbers,
// links of the new tree, references as the edits left them; and the two
// programs compared on the same session.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "platform/ascii.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using testkit::DatabaseSpec;
using testkit::NameSpec;
using namespace keys;

// As the edit tests: sorted Black(7) Brown(3) Green(6) Jones(2) Smith(1)
// Smythe(4) White(5); Smythe has 7 uses, Jones 5.
DatabaseSpec Database() {
  DatabaseSpec db = SevenNameDatabase();
  db.nameFill = ' ';
  return db;
}

// The expected database: the given names and links, in the program's fill.
DatabaseSpec WithNames(DatabaseSpec db, std::vector<NameSpec> names, Program p) {
  db.names = std::move(names);
  db.nameFill = p == Program::kA ? ' ' : 0;
  return db;
}

// Links worked out by halving over positions 1..7 with the root, Smith, at
// position 5: 5 -> (3, 6), 3 -> (2, 4), 2 -> (1, -), 6 -> (-, 7) by the
// last-entry step; as name numbers below.
const std::vector<NameSpec> kTreeInFileOrder = {{"Smith", 6, 4}, {"Jones", 0, 0}, {"Brown", 7, 0},
                                               {"Smythe", 0, 5}, {"White", 0, 0}, {"Green", 3, 2},
                                               {"Black", 0, 0}};

struct Session {
  const char* name;
  std::function<void(ScriptedKeyboard&)> keys;
  std::function<DatabaseSpec(Program)> expected;
};
void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

std::vector<Session> Sessions() {
  return {
      {"NoEdit", [](ScriptedKeyboard& k) { k.Key(kF1).Key(kEsc); },
       [](Program p) { return WithNames(Database(), kTreeInFileOrder, p); }},
      {"MergeThenDelete",
       [](ScriptedKeyboard& k) {
         k.Key(kF1).Keys({kDown, kDown, kDown, kDown, kDown, kEnter}).Type("smith").Key(kEnter);
         k.Keys({kUp, kUp, kCtrlF10, kEsc});
       },
       [](Program p) { return WithNames(Rewritten(Rewritten(Database(), 4, 1), 2, 0), kTreeInFileOrder, p); }},
      {"RenameResorts",
       // White becomes Adams: sorted Adams(5) Black(7) Brown(3) Green(6)
       // Jones(2) Smith(1) Smythe(4), root at 6: 6 -> (3, 7 by the last-entry
       // step), 3 -> (2, 4), 2 -> (1, -), 4 -> (-, 5).
       [](ScriptedKeyboard& k) {
         k.Key(kF1).Keys({kDown, kDown, kDown, kDown, kDown, kDown, kEnter}).Type("Adams").Key(kEnter).Key(kEsc);
       },
       [](Program p) {
         return WithNames(Database(),
                          {{"Smith", 3, 4}, {"Jones", 0, 0}, {"Brown", 7, 6}, {"Smythe", 0, 0},
                           {"Adams", 0, 0}, {"Green", 0, 2}, {"Black", 5, 0}},
                          p);
       }},
  };
}

class FinalFiles : public testing::TestWithParam<std::tuple<Program, Session>> {};

TEST_P(FinalFiles, MatchTheBytesWorkedOutByHand) {
  const auto [program, session] = GetParam();
  ProgramRun run(program);
  run.Database(Database());
  const Bytes original = run.File("NAME2.DAT");
  run.memory->SetFile(kDir + "NAME2.OLD", testkit::ToBytes("an older copy"));
  session.keys(run.keys());
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.keys().remaining(), 0u);

  const testkit::DatabaseBytes expected = testkit::BuildDatabaseBytes(session.expected(program));
  EXPECT_EQ(run.File("NAME2.DAT"), expected.names);
  EXPECT_EQ(run.File("INDIV2.DAT"), expected.individuals);
  EXPECT_EQ(run.File("MARR2.DAT"), expected.marriages);
  const Bytes written = run.File("NAME2.DAT");
  ASSERT_GE(written.size(), 21u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 21), Bytes(original.begin(), original.begin() + 21));

  std::set<std::string> left;
  for (const auto& [key, bytes] : run.memory->files()) left.insert(key.substr(kDir.size()));
  if (program == Program::kA) {
    EXPECT_EQ(run.File("NAME2.OLD"), original);
    EXPECT_EQ(left, (std::set<std::string>{"INDIV2.DAT", "MARR2.DAT", "NAME2.DAT", "NAME2.OLD"}));
  } else {
    EXPECT_EQ(run.File("NAME2.OLD"), testkit::ToBytes("an older copy"));
    EXPECT_EQ(left, (std::set<std::string>{"INDIV2.DAT", "MARR2.DAT", "NAME2.DAT", "NAME2.OLD"}));
  }
  EXPECT_EQ(run.memory->openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FinalFiles,
                         testing::Combine(testing::Values(Program::kA, Program::kB), testing::ValuesIn(Sessions())),
                         [](const auto& info) {
                           return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

TEST(FinalFiles, SeventeenCharacterNameIsWrittenWithoutANul) {
  for (Program p : {Program::kA, Program::kB}) {
    ProgramRun run(p);
    DatabaseSpec db;
    db.names = {"ABCDEFGHIJKLMNOPQ", "X"};
    run.Database(db);
    run.keys().Key(kF1).Key(kEsc);
    ASSERT_TRUE(run.Run());
    // N = 2 with name 1 first: its right link is name 2, by the last-entry step.
    const Bytes expected = testkit::BuildDatabaseBytes(WithNames(db, {{"Abcdefghijklmnopq", 0, 2}, {"X", 0, 0}}, p)).names;
    EXPECT_EQ(run.File("NAME2.DAT"), expected) << ProgramName(p);
  }
}

// The in-order walk of a name file's tree from name 1.
std::vector<int> InOrder(const std::vector<testkit::NameRecordView>& records) {
  std::vector<int> out;
  std::function<void(int)> walk = [&](int n) {
    if (n == 0 || out.size() > records.size()) return;
    walk(records[n - 1].left);
    out.push_back(n);
    walk(records[n - 1].right);
  };
  walk(1);
  return out;
}

struct Both {
  ProgramRun a{Program::kA}, b{Program::kB};
  void Run(const DatabaseSpec& db, const std::function<void(ScriptedKeyboard&)>& keys) {
    for (ProgramRun* r : {&a, &b}) {
      r->Database(db);
      keys(r->keys());
      ASSERT_TRUE(r->Run());
      ASSERT_EQ(r->status, 0);
    }
  }
};

TEST(TwoPrograms, SameSessionSameReferencesAndNamesThatDifferOnlyInPadding) {
  Both both;
  both.Run(Database(), Sessions()[1].keys);
  EXPECT_EQ(both.a.File("INDIV2.DAT"), both.b.File("INDIV2.DAT"));
  EXPECT_EQ(both.a.File("MARR2.DAT"), both.b.File("MARR2.DAT"));
  const auto ra = testkit::NameRecordsOf(both.a.File("NAME2.DAT"));
  const auto rb = testkit::NameRecordsOf(both.b.File("NAME2.DAT"));
  ASSERT_EQ(ra.size(), rb.size());
  for (std::size_t k = 0; k < ra.size(); ++k) {
    EXPECT_EQ(ra[k].text(), rb[k].text());
    EXPECT_EQ(ra[k].left, rb[k].left);
    EXPECT_EQ(ra[k].right, rb[k].right);
    EXPECT_NE(ra[k].field, rb[k].field);  // NUL and blanks against NULs
  }
}

TEST(TwoPrograms, EqualKeysMayTakeOtherPlacesButBothTreesHoldEveryNameInOrder) {
  DatabaseSpec db;
  for (const char* name : {"SMITH", "JONES", "smith", "ADAMS", "Smith", "BAKER", "SMITH", "ZANE", "JONES"})
    db.names.emplace_back(name);
  db.individuals = {Person({{1, 3}, {2, 5}, {3, 7}}), Person({{1, 9}})};
  Both both;
  both.Run(db, [](ScriptedKeyboard& k) { k.Key(kF1).Key(kEsc); });
  EXPECT_EQ(both.a.File("INDIV2.DAT"), both.b.File("INDIV2.DAT"));
  for (ProgramRun* r : {&both.a, &both.b}) {
    const auto records = testkit::NameRecordsOf(r->File("NAME2.DAT"));
    ASSERT_EQ(records.size(), 9u);
    const std::vector<int> order = InOrder(records);
    ASSERT_EQ(order.size(), 9u) << ProgramName(r->program);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 9u);
    for (std::size_t k = 1; k < order.size(); ++k)
      EXPECT_LE(AsciiUpper(records[order[k - 1] - 1].text()), AsciiUpper(records[order[k] - 1].text()));
  }
  const auto ra = testkit::NameRecordsOf(both.a.File("NAME2.DAT"));
  const auto rb = testkit::NameRecordsOf(both.b.File("NAME2.DAT"));
  for (std::size_t k = 0; k < ra.size(); ++k) EXPECT_EQ(ra[k].text(), rb[k].text());
}

TEST(EmptyNameTable, EveryPhaseRunsAndTheHeaderIsWrittenBack) {
  for (Program p : {Program::kA, Program::kB}) {
    ProgramRun run(p);
    DatabaseSpec db;  // NAME2.DAT is its header alone, counting 0 names
    db.individuals = {Person({{1, 1}, {2, 2}})};
    db.marriages = {Couple({{1, 1}})};
    run.Database(db);
    const Bytes original = run.File("NAME2.DAT");
    const Bytes individuals = run.File("INDIV2.DAT");
    PageSwitchRecorder pages(run.video());
    run.Watch(pages);
    run.keys().Key(kF1);  // the browser has nothing to show and waits for no key
    ASSERT_TRUE(run.Run()) << ProgramName(p);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(pages.switches.size(), 14u);  // seven phase windows up and down
    EXPECT_EQ(run.File("NAME2.DAT"), original);
    EXPECT_EQ(run.File("INDIV2.DAT"), individuals);
    EXPECT_FALSE(run.Has("NAME2.NEW"));
    EXPECT_FALSE(run.Has("NAME2.XXX"));
    EXPECT_FALSE(run.Has("NAME2.XXY"));
    EXPECT_EQ(run.Has("NAME2.OLD"), p == Program::kA);
  }
}

// The run of the audit: a header whose count was set to 0, blank, negative
// or too low while the file still holds its names. Both programs stop
// before the census with the count and the names held, and leave every
// file as it was, so that a second run cannot lose the names either.
TEST(UncountedNames, TheRunStopsBeforeTheCensusAndChangesNothing) {
  for (const char* count : {"0", "", "-3", " 6"}) {
    for (Program p : {Program::kA, Program::kB}) {
      SCOPED_TRACE(ProgramName(p) + " '" + count + "'");
      ProgramRun run(p);
      DatabaseSpec db = Database();
      db.nameFile.countText = count;
      run.Database(db);
      std::map<std::string, Bytes> before;
      for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) before[name] = run.File(name);
      run.keys().Key(kF1);
      ASSERT_TRUE(run.Run());
      EXPECT_EQ(run.status, 1);
      const std::string counted = *count == '\0' ? "0" : std::string(count).substr(count[0] == ' ');
      // The host path is the services' own: "memory".
      EXPECT_EQ(run.message, "error: cannot load " + kDir + "NAME2.DAT (memory): the header counts " +
                                 counted + " names, but the file holds 7; the names past the count would be lost, so "
                                 "nothing has been changed");
      for (const auto& [name, bytes] : before) EXPECT_EQ(run.File(name), bytes) << name;
      for (const char* made : {"NAME2.NEW", "NAME2.OLD", "NAME2.XXX", "NAME2.XXY"}) EXPECT_FALSE(run.Has(made)) << made;
      EXPECT_NE(run.Shown().Text(22).find("Gathering information"), std::string::npos) << "stopped there";
    }
  }
}

}  // namespace
}  // namespace k4::drivertest
