// Carrying out edits: the reference rewrite of a merge or delete, the moved
// use counts, and the edits that touch only the table.
#include <gtest/gtest.h>

#include "fixture.h"

namespace k4::test {
namespace {

using Log = std::vector<std::string>;

// Selects the table implementation behind the fixture; the same expectations must hold for both.
enum class Store { kMemory, kWorkFile };
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Store.
void PrintTo(Store store, std::ostream* os) { *os << (store == Store::kMemory ? "memory" : "work file"); }

// Eight names; name 7 (Smyth) is used 7 times, name 3 (Smith) 3 times.
// Name numbers, by file order: the texts below.
const std::vector<testkit::NameSpec> kNames = {"ADAMS", "BAKER",  "SMITH", "CARTER",
                                         "JONES", "TAYLOR", "SMYTH", "ZELLER"};
// The table in key order, as name numbers: Smith is at position 5, Smyth at 6.
const std::vector<std::int16_t> kSortedNumbers = {1, 2, 4, 5, 3, 7, 6, 8};
// Positions in key order, counted from 1, not name numbers: position 5 holds name number 3 and
// position 6 holds number 7. Edits take positions, while the record slots hold name numbers.
constexpr int kSmithPos = 5, kSmythPos = 6;

// Record numbers count from 1 in the order given here. Capital 'D' marks a deleted record, whose
// slots are neither counted nor rewritten; small 'd' in record 4 counts as live. Record 8 holds
// name 6 twice, for the case of two hits in one record.
const std::vector<Rec> kIndividuals = {
    {' ', {{1, 1}, {2, 7}, {24, 3}}},
    {'D', {{1, 7}, {6, 7}}},  // deleted: never changed
    {' ', {{5, 7}, {6, 2}}},
    {'d', {{22, 7}, {23, 3}}},
    {' ', {{3, 5}}},
    {' ', {{24, 7}}},
    {' ', {{1, 3}}},
    {' ', {{13, 6}, {14, 6}}},
};
// Three live slots hold name 7 here and four in the individuals, which makes its 7 uses. The 7 in
// deleted marriage 2 stays out of the count.
const std::vector<Rec> kMarriages = {
    {' ', {{1, 7}}},
    {'D', {{2, 7}}},
    {' ', {{3, 4}, {4, 7}}},
    {' ', {{5, 7}}},
};

// Where name 7 stands in live records: (record, slot).
const std::vector<std::pair<int, int>> kSmythInIndividuals = {{1, 2}, {3, 5}, {4, 22}, {6, 24}};
// Deleted records are missing from both lists on purpose: the expected files then keep the old 7
// in them, and a rewrite that touched them would fail the comparison.
const std::vector<std::pair<int, int>> kSmythInMarriages = {{1, 1}, {3, 4}, {4, 5}};

// Runs an edit against a small database in memory, once for each kind of table. Record transfers
// and progress calls go into one shared log, so tests can check their order relative to each other
// as well as the resulting bytes.
class EditFixture : public ::testing::TestWithParam<Store> {
 protected:
  // Also called again within a test to start over, so it rebuilds the files, the table and the
  // log. The bytes kept in individuals and marriages are the base from which tests build their
  // expected files.
  void SetUp() override {
    PutDatabase(*memory, kNames, kIndividuals, kMarriages);
    individuals = *memory->GetFile(kDir + "INDIV2.DAT");
    marriages = *memory->GetFile(kDir + "MARR2.DAT");

    // The uses come from the census itself, so the rewrite meets what it counted.
    const auto variant = MakeMemoryVariant();
    const Census census = RunCensus(*memory, kDir, *variant);
    if (GetParam() == Store::kMemory) {
      table = std::make_unique<MemoryNameTable>(8);
    } else {
      // The work file goes straight to memory and not through the logging wrapper, so failWhen
      // acts on the record files alone.
      table = std::make_unique<WorkFileNameTable>(*memory, kDir, 8);
    }
    // The census table is indexed by name number, the edited one by key position. Position 6, for
    // example, takes the entry of kSortedNumbers[5], which is name 7, Smyth.
    for (int k = 1; k <= 8; ++k) table->WriteNameEntry(k, census.table->ReadNameEntry(kSortedNumbers[k - 1]));
    log.clear();
  }

  // The 8 and 4 are the counts of individuals and marriages. Built for each edit, because SetUp
  // replaces the table object.
  EditContext Context() { return EditContext{files, kDir, 8, 4, *table}; }

  // Classifies newText at cur and applies it, as the edit popup does.
  EditDecision Edit(int cur, const std::string& newText) {
    const EditDecision d = ClassifyNewText(*table, cur, newText);
    EditContext ctx = Context();
    ApplyEdit(ctx, cur, newText, d, progress);
    return d;
  }
  // A delete needs a decision of its own. An empty text put through ClassifyNewText gives
  // kNoChange in this table, which has no empty entry.
  void Delete(int cur) {
    EditContext ctx = Context();
    ApplyEdit(ctx, cur, "", EditDecision{EditOutcome::kDelete, 0}, progress);
  }

  // The log without the work file's own traffic.
  Log RecordLog() const {
    Log out;
    for (const std::string& e : log)
      if (e.find("NAME2.NEW") == std::string::npos) out.push_back(e);
    return out;
  }
  std::vector<NameEntry> Entries() {
    std::vector<NameEntry> out;
    for (int k = 1; k <= 8; ++k) out.push_back(table->ReadNameEntry(k));
    return out;
  }

  // Order matters from here on: files binds to memory and log, and progress to log, so those must
  // be constructed first. Destruction runs in reverse, so the table goes before the memory its
  // work file lives in.
  std::unique_ptr<MemoryFileServices> memory = MakeMemoryFileServices();
  Log log;
  ObservedFiles files{*memory, log};
  LoggedRewrite progress{log};
  std::unique_ptr<NameTable> table;
  ByteString individuals, marriages;  // the files as they were
};

// Checks the starting counts on which the later expectations rest, in key order: Smith 3, Smyth 7,
// Taylor 2, Zeller 0.
TEST_P(EditFixture, CensusGaveTheExpectedUses) {
  std::vector<std::int16_t> uses;
  for (const NameEntry& e : Entries()) uses.push_back(e.uses);
  EXPECT_EQ(uses, (std::vector<std::int16_t>{1, 1, 1, 1, 3, 7, 2, 0}));
}

TEST_P(EditFixture, MergeMovesEveryReferenceAndTheUses) {
  const std::vector<NameEntry> before = Entries();
  const EditDecision d = Edit(kSmythPos, "Smith");
  ASSERT_EQ(d.outcome, EditOutcome::kMerge);
  ASSERT_EQ(d.targetPosition, kSmithPos);

  // Starting from the original bytes and changing just the listed slots means that a change to any
  // other byte, such as one in a deleted record, fails the test.
  ByteString expectedIndividuals = individuals, expectedMarriages = marriages;
  for (const auto& [n, slot] : kSmythInIndividuals) SetIndividualSlot(expectedIndividuals, n, slot, 3);
  for (const auto& [n, slot] : kSmythInMarriages) SetMarriageSlot(expectedMarriages, n, slot, 3);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), expectedIndividuals);
  EXPECT_EQ(*memory->GetFile(kDir + "MARR2.DAT"), expectedMarriages);
  // The table is still alive here, so the work file variant may not hold its file open between
  // calls either.
  EXPECT_EQ(memory->openHandles(), 0);

  std::vector<NameEntry> expected = before;
  // 3 uses of its own plus the 7 moved from Smyth. The target keeps its name number 3, which is
  // what the rewritten slots now hold.
  expected[kSmithPos - 1] = {"Smith", 10, 3, 0, 0};
  expected[kSmythPos - 1] = {"Smyth", 0, 7, 0, 0};  // stays, with its text and number
  EXPECT_EQ(Entries(), expected);
  // Reported after each hit, from 7 - 1 = 6 down to 0.
  EXPECT_EQ(progress.remaining, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
}

TEST_P(EditFixture, MergeReadsEachRecordOnceAndWritesOnlyChangedOnes) {
  Edit(kSmythPos, "SMITH");
  // Data record n is file record n + 1, because the header is record 1. The step is shown before
  // the read, and the remaining count before the write. Deleted individual 2 is read, since its
  // status is in the record, but not written. "after" follows each marriage, changed or not.
  EXPECT_EQ(RecordLog(),
            (Log{"start",
                 "indiv 1/8", "read INDIV2.DAT 2", "left 6", "write INDIV2.DAT 2",
                 "indiv 2/8", "read INDIV2.DAT 3",
                 "indiv 3/8", "read INDIV2.DAT 4", "left 5", "write INDIV2.DAT 4",
                 "indiv 4/8", "read INDIV2.DAT 5", "left 4", "write INDIV2.DAT 5",
                 "indiv 5/8", "read INDIV2.DAT 6",
                 "indiv 6/8", "read INDIV2.DAT 7", "left 3", "write INDIV2.DAT 7",
                 "indiv 7/8", "read INDIV2.DAT 8",
                 "indiv 8/8", "read INDIV2.DAT 9",
                 "between",
                 "marr 1/4", "read MARR2.DAT 2", "left 2", "write MARR2.DAT 2", "after",
                 "marr 2/4", "read MARR2.DAT 3", "after",
                 "marr 3/4", "read MARR2.DAT 4", "left 1", "write MARR2.DAT 4", "after",
                 "marr 4/4", "read MARR2.DAT 5", "left 0", "write MARR2.DAT 5", "after"}));
}

// A delete is the same rewrite with 0 as the new number, and no other entry gains the uses. The
// entry stays at its position with its text and number.
TEST_P(EditFixture, DeleteSetsEverySlotToZeroAndKeepsTheText) {
  const std::vector<NameEntry> before = Entries();
  Delete(kSmythPos);
  ByteString expectedIndividuals = individuals, expectedMarriages = marriages;
  for (const auto& [n, slot] : kSmythInIndividuals) SetIndividualSlot(expectedIndividuals, n, slot, 0);
  for (const auto& [n, slot] : kSmythInMarriages) SetMarriageSlot(expectedMarriages, n, slot, 0);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), expectedIndividuals);
  EXPECT_EQ(*memory->GetFile(kDir + "MARR2.DAT"), expectedMarriages);
  std::vector<NameEntry> expected = before;
  expected[kSmythPos - 1].uses = 0;
  EXPECT_EQ(Entries(), expected);
}

TEST_P(EditFixture, StopsInTheIndividualsOnceTheLastUseIsFound) {
  Delete(2);  // Baker: one use, in individual 3
  // The step for a record is shown before the remaining count is tested. So "indiv 4/8" appears
  // without a read once the count is 0, and the marriage pass likewise shows its first step and
  // ends.
  EXPECT_EQ(RecordLog(), (Log{"start", "indiv 1/8", "read INDIV2.DAT 2", "indiv 2/8", "read INDIV2.DAT 3",
                              "indiv 3/8", "read INDIV2.DAT 4", "left 0", "write INDIV2.DAT 4",
                              "indiv 4/8", "between", "marr 1/4"}));
  ByteString expectedIndividuals = individuals;
  SetIndividualSlot(expectedIndividuals, 3, 6, 0);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), expectedIndividuals);
  EXPECT_EQ(*memory->GetFile(kDir + "MARR2.DAT"), marriages);
}

TEST_P(EditFixture, StopsInTheMarriagesBeforeTheNextRecord) {
  Delete(3);  // Carter: one use, in marriage 3
  Log expected = {"start"};
  // The one use lies in a marriage, so the count stays at 1 and the individual pass has to read
  // all eight records.
  for (int i = 1; i <= 8; ++i) {
    expected.push_back("indiv " + std::to_string(i) + "/8");
    expected.push_back("read INDIV2.DAT " + std::to_string(i + 1));
  }
  for (const char* e : {"between", "marr 1/4", "read MARR2.DAT 2", "after", "marr 2/4", "read MARR2.DAT 3",
                        "after", "marr 3/4", "read MARR2.DAT 4", "left 0", "write MARR2.DAT 4", "after",
                        "marr 4/4"})
    expected.push_back(e);
  EXPECT_EQ(RecordLog(), expected);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), individuals);
}

// With a count of 0 both passes stop at their first step. Were the count ignored, all twelve
// records would be read for nothing.
TEST_P(EditFixture, NameWithoutUsesShowsOneStepOfEachPassAndReadsNothing) {
  const std::vector<NameEntry> before = Entries();
  Delete(8);  // Zeller: no uses
  EXPECT_EQ(RecordLog(), (Log{"start", "indiv 1/8", "between", "marr 1/4"}));
  EXPECT_EQ(Entries(), before);
  // Taylor's count stays 2 + 0 = 2 and Zeller's stays 0, so the table equals the one before even
  // though the outcome is a merge.
  Edit(8, "TAYLOR");  // a merge of no uses moves nothing either
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), individuals);
  EXPECT_EQ(*memory->GetFile(kDir + "MARR2.DAT"), marriages);
}

// A deleted name keeps its entry, so the scan still finds it as a merge target. It gets 0 + 3 uses
// and keeps its own spelling "Smyth", not the typed "smyth".
TEST_P(EditFixture, MergeIntoADeletedNameGivesItTheUses) {
  Delete(kSmythPos);
  const EditDecision d = Edit(kSmithPos, "smyth");
  ASSERT_EQ(d.outcome, EditOutcome::kMerge);
  EXPECT_EQ(table->ReadNameEntry(kSmythPos), (NameEntry{"Smyth", 3, 7, 0, 0}));
  EXPECT_EQ(table->ReadNameEntry(kSmithPos), (NameEntry{"Smith", 0, 3, 0, 0}));
  // Name 7's slots now hold 0, name 3's hold 7.
  ByteString expectedIndividuals = individuals, expectedMarriages = marriages;
  // The delete had already cleared these slots, and the merge must not bring them back; it moves
  // the slots that held 3.
  for (const auto& [n, slot] : kSmythInIndividuals) SetIndividualSlot(expectedIndividuals, n, slot, 0);
  for (const auto& [n, slot] : kSmythInMarriages) SetMarriageSlot(expectedMarriages, n, slot, 0);
  for (const auto& [n, slot] : std::vector<std::pair<int, int>>{{1, 24}, {4, 23}, {7, 1}})
    SetIndividualSlot(expectedIndividuals, n, slot, 7);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), expectedIndividuals);
  EXPECT_EQ(*memory->GetFile(kDir + "MARR2.DAT"), expectedMarriages);
}

TEST_P(EditFixture, TextOnlyEditsChangeTheTableAlone) {
  struct Case {
    int cur;
    std::string newText;
    EditOutcome outcome;
  };
  // Each rename keeps its place in the order: "Smythe" falls between Smyth and Taylor, "Zz Top"
  // after Zeller, "Aa" before Adams. None meets an equal text, which would make it a merge.
  const std::vector<Case> cases = {
      {kSmythPos, "SMYTH", EditOutcome::kCaseCorrection},
      {kSmythPos, "Smythe", EditOutcome::kRenameInPlace},
      {8, "Zz Top", EditOutcome::kRenameInPlace},
      {1, "Aa", EditOutcome::kRenameInPlace},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh table, as the edit before it changed a text.
    SetUp();
    std::vector<NameEntry> expected = Entries();
    expected[c.cur - 1].text = c.newText;  // number and uses stay
    EXPECT_EQ(Edit(c.cur, c.newText).outcome, c.outcome) << c.newText;
    EXPECT_EQ(Entries(), expected) << c.newText;
    // Progress calls share this log, so an empty one also shows that no rewrite was started.
    EXPECT_TRUE(RecordLog().empty()) << c.newText << ": no record may be touched";
  }
}

TEST_P(EditFixture, NoChangeLeavesEverything) {
  const std::vector<NameEntry> before = Entries();
  EXPECT_EQ(Edit(4, "").outcome, EditOutcome::kNoChange);
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(RecordLog().empty());
}

TEST_P(EditFixture, FailedWriteKeepsEarlierRecordsAndLeavesTheCounts) {
  const std::vector<NameEntry> before = Entries();
  // The wrapper throws before it passes the write on, so individual 4 keeps its old bytes.
  files.failWhen = [](const std::string& op, const std::string& file, int n) {
    return op == "write" && file == "INDIV2.DAT" && n == 5;  // individual 4
  };
  EXPECT_THROW(Edit(kSmythPos, "Smith"), FileError);
  ByteString expectedIndividuals = individuals;
  // Individuals 1 and 3 were written before the failure and are not rolled back. The marriage pass
  // is never reached.
  SetIndividualSlot(expectedIndividuals, 1, 2, 3);
  SetIndividualSlot(expectedIndividuals, 3, 5, 3);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), expectedIndividuals);
  EXPECT_EQ(*memory->GetFile(kDir + "MARR2.DAT"), marriages);
  // The uses may move only after the whole rewrite has succeeded. Here Smyth still counts 7
  // although two of its slots already hold 3.
  EXPECT_EQ(Entries(), before);
}

TEST_P(EditFixture, TargetUseCountIsSixteenBits) {
  NameEntry target = table->ReadNameEntry(kSmithPos);
  target.uses = 32767;
  table->WriteNameEntry(kSmithPos, target);
  Edit(kSmythPos, "Smith");
  // 32767 + 7 = 32774, which wraps to 32774 - 65536 = -32762 in a signed 16-bit count.
  EXPECT_EQ(table->ReadNameEntry(kSmithPos).uses, -32762);
}

// The suffixes become part of the test names, where GoogleTest allows no spaces, so they differ
// from the "work file" that PrintTo writes.
INSTANTIATE_TEST_SUITE_P(BothStores, EditFixture, ::testing::Values(Store::kMemory, Store::kWorkFile),
                         [](const auto& info) { return info.param == Store::kMemory ? "Memory" : "WorkFile"; });

// --- RewriteReferences on its own ------------------------------------------------

TEST(RewriteReferences, ReturnsTheSlotsRewritten) {
  auto memory = MakeMemoryFileServices();
  PutDatabase(*memory, kNames, kIndividuals, kMarriages);
  NullRewriteProgress quiet;
  // The last numbers are the old name, the new name and the expected uses. Name 6 stands in slots
  // 13 and 14 of individual 8, which become name 1. The second call relies on that: it finds name
  // 1 there twice and once in individual 1, hence 3, though 5 were announced.
  EXPECT_EQ(RewriteReferences(*memory, kDir, 8, 4, 6, 1, 2, quiet), 2);  // two in one record
  // More uses than slots (a count out of step with the files): both passes run to the end.
  EXPECT_EQ(RewriteReferences(*memory, kDir, 8, 4, 1, 2, 5, quiet), 3);
}

// Zero record counts skip both loops, even with 4 uses still to find, while the calls around the
// passes are made regardless.
TEST(RewriteReferences, EmptyFilesShowNoStep) {
  auto memory = MakeMemoryFileServices();  // neither file exists; nothing is opened
  Log log;
  LoggedRewrite progress(log);
  EXPECT_EQ(RewriteReferences(*memory, kDir, 0, 0, 7, 3, 4, progress), 0);
  EXPECT_EQ(log, (Log{"start", "between"}));
}

TEST(RewriteReferences, SecondSlotOfARecordCountsDownTogether) {
  auto memory = MakeMemoryFileServices();
  PutDatabase(*memory, kNames, kIndividuals, kMarriages);
  Log log;
  LoggedRewrite progress(log);
  RewriteReferences(*memory, kDir, 8, 4, 6, 0, 2, progress);
  // Remaining is reported once for a record, after both of its slots are counted: 2 - 2 = 0, with
  // no 1 in between.
  EXPECT_EQ(progress.remaining, (std::vector<int>{0}));
  ByteString expected = testkit::MemoryFile(*memory, kDir + "INDIV2.DAT");
  SetIndividualSlot(expected, 8, 13, 0);
  SetIndividualSlot(expected, 8, 14, 0);
  EXPECT_EQ(*memory->GetFile(kDir + "INDIV2.DAT"), expected);
}

}  // namespace
}  // namespace k4::test
