// The journal of a writer's session: what it keeps, what a torn or damaged
// tail does to it, and what the next session's recovery makes of it.
#include "editcore/session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "platform/fatal.h"
#include "platform/faulty_files.h"

namespace k4::test {
namespace {

const std::string kJournal = kDir + kJournalFileName;

MemoryFileServices Database() {
  MemoryFileServices memory;
  testkit::DatabaseSpec db;
  db.names = {{"JOHN"}, {"JOHNSON"}, {"ADAMS"}};
  testkit::WriteDatabase(db, memory, kDir);
  return memory;
}

TEST(Journal, KeepsTheLastTextOfEachNameOnceFlushed) {
  MemoryFileServices memory = Database();
  {
    WriterSession session(memory, kDir, "kestrl4a");
    EXPECT_TRUE(session.Recover().lines.empty());
    session.RecordText(1, "Johnny");
    session.RecordText(3, "Adamson");
    session.RecordText(1, "Jonny");
    session.BeforeRewrite();
  }
  const JournalContents read = ReadJournal(memory, kDir);
  EXPECT_TRUE(read.present);
  EXPECT_EQ(read.texts, (std::map<std::int16_t, std::string>{{1, "Jonny"}, {3, "Adamson"}}));
  EXPECT_FALSE(read.workFileComplete);
  EXPECT_EQ(read.records, 4);
}

// A power cut may leave the tail after the last flush torn or as garbage:
// the journal ends at the first record that fails its check, and the next
// session's journal, written whole, has no such tail.
TEST(Journal, ATornTailEndsItAndTheNextSessionRewritesItWhole) {
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{12}, std::size_t{23}}) {
    SCOPED_TRACE(cut);
    MemoryFileServices memory = Database();
    {
      WriterSession session(memory, kDir, "kestrl4a");
      session.Recover();
      session.RecordText(1, "Johnny");
      session.RecordText(2, "Johnsen");
      session.BeforeRewrite();
    }
    ByteString bytes = *memory.GetFile(kJournal);
    bytes[2 * 24 + cut] ^= 0x5A;  // the second text damaged
    bytes.resize(bytes.size() + 10, 0x77);  // and a half-written record after it
    memory.SetFile(kJournal, bytes);
    EXPECT_EQ(ReadJournal(memory, kDir).texts, (std::map<std::int16_t, std::string>{{1, "Johnny"}}));

    WriterSession next(memory, kDir, "kestrl4b");
    const Recovery recovery = next.Recover();
    EXPECT_EQ(recovery.texts, (std::map<std::int16_t, std::string>{{1, "Johnny"}}));
    ASSERT_EQ(recovery.lines.size(), 1u);
    EXPECT_EQ(memory.GetFile(kJournal)->size(), 2u * 24) << "rewritten whole: header and one text";
    EXPECT_FALSE(memory.Exists(kDir + kFreshJournalFileName));
    next.RecordText(3, "Adams");
    next.BeforeRewrite();
    EXPECT_EQ(ReadJournal(memory, kDir).texts,
              (std::map<std::int16_t, std::string>{{1, "Johnny"}, {3, "Adams"}}));
  }
}

// A journal that says the work file was complete, but no work file of the
// right size: the write cannot be redone, and the texts are taken up.
TEST(Journal, AWorkFileThatIsNotWholeIsNotWrittenIn) {
  MemoryFileServices memory = Database();
  const ByteString names = *memory.GetFile(kDir + "NAME2.DAT");
  {
    WriterSession session(memory, kDir, "kestrl4b");
    session.Recover();
    session.RecordText(2, "Johnsen");
    memory.SetFile(kDir + "NAME2.NEW", ByteString(3 * kWorkRecordLength, 0));
    session.WorkFileComplete(kDir + "NAME2.NEW");
  }
  memory.SetFile(kDir + "NAME2.NEW", ByteString(2 * kWorkRecordLength, 0));  // short
  WriterSession next(memory, kDir, "kestrl4a");
  const Recovery recovery = next.Recover();
  EXPECT_EQ(recovery.texts, (std::map<std::int16_t, std::string>{{2, "Johnsen"}}));
  EXPECT_EQ(*memory.GetFile(kDir + "NAME2.DAT"), names);
}

// Stopped after KESTRL4A's new name file took its place but before the
// journal went: nothing is left to take up, and the start says so.
TEST(Journal, RenamesThatNAME2DATHoldsAlreadyAreNotTakenUpAgain) {
  MemoryFileServices memory;
  testkit::DatabaseSpec db;
  db.names = {{"Johnny"}, {"JOHNSON"}, {"ADAMS"}};
  testkit::WriteDatabase(db, memory, kDir);
  {
    WriterSession session(memory, kDir, "kestrl4a");
    session.Recover();
    session.RecordText(1, "Johnny");
    session.BeforeRewrite();
  }
  WriterSession next(memory, kDir, "kestrl4a");
  const Recovery recovery = next.Recover();
  EXPECT_TRUE(recovery.texts.empty());
  EXPECT_EQ(recovery.lines,
            std::vector<std::string>{"The last run on " + kDir +
                                     " stopped just after it wrote its names; they are all in NAME2.DAT."});
  EXPECT_FALSE(memory.Exists(kJournal));
}

TEST(Journal, FinishedRemovesItAndAJournalWithNothingInItGoesQuietly) {
  MemoryFileServices memory = Database();
  memory.SetFile(kJournal, ByteString(5, 0));
  WriterSession session(memory, kDir, "kestrl4a");
  EXPECT_TRUE(session.Recover().lines.empty());
  EXPECT_FALSE(memory.Exists(kJournal));
  session.RecordText(1, "Johnny");
  EXPECT_TRUE(memory.Exists(kJournal));
  session.Finished();
  EXPECT_FALSE(memory.Exists(kJournal));
}

// Names 1 JOHN, 2 JOHNSON, 3 ADAMS; JOHNSON in five live slots of four
// records and in a deleted record, which no edit touches.
MemoryFileServices EditDatabase() {
  MemoryFileServices memory;
  PutDatabase(memory, {{"JOHN"}, {"JOHNSON"}, {"ADAMS"}},
              {{' ', {{1, 2}, {2, 1}}}, {'D', {{1, 2}}}, {' ', {{3, 2}, {24, 2}}}, {' ', {{5, 3}}}},
              {{' ', {{1, 2}}}, {' ', {{2, 1}, {5, 2}}}});
  return memory;
}

// Every name slot of the live records, individuals first, as the files hold them.
std::vector<std::int16_t> LiveSlots(const MemoryFileServices& memory) {
  std::vector<std::int16_t> all;
  const ByteString indiv = *memory.GetFile(kDir + "INDIV2.DAT"), marr = *memory.GetFile(kDir + "MARR2.DAT");
  for (int r = 1; r <= 4; ++r)
    if (r != 2)
      for (const std::int16_t v : testkit::IndividualSlots(indiv, r)) all.push_back(v);
  for (int r = 1; r <= 2; ++r)
    for (const std::int16_t v : testkit::MarriageSlots(marr, r)) all.push_back(v);
  return all;
}
int Holding(const std::vector<std::int16_t>& slots, std::int16_t number) {
  return static_cast<int>(std::count(slots.begin(), slots.end(), number));
}

const JournalEdit kMerge{2, 1, "Johnson", "John"}, kDelete{2, 0, "Johnson", ""};

// What the journal says of an edit: under way from its begin until its
// finish is flushed, which is after the references; a rename between does
// not finish it, nor does a merge that has its 'M' without its 'I'.
TEST(Journal, AnEditIsUnderWayUntilItsFinishIsFlushed) {
  for (const JournalEdit& edit : {kMerge, kDelete}) {
    SCOPED_TRACE(edit.to);
    MemoryFileServices memory = EditDatabase();
    WriterSession session(memory, kDir, "kestrl4a");
    session.Recover();
    session.RecordText(3, "Adamson");
    session.BeginEdit(edit);
    EXPECT_EQ(ReadJournal(memory, kDir).editUnderWay, edit);
    EXPECT_EQ(ReadJournal(memory, kDir).texts.size(), 1u) << "the rename before is flushed with it";
    session.EditFinished();
    session.RecordText(1, "Jon");
    EXPECT_EQ(ReadJournal(memory, kDir).editUnderWay, edit) << "a rename after it does not finish it";
    session.BeforeRewrite();
    EXPECT_FALSE(ReadJournal(memory, kDir).editUnderWay.has_value());
  }
  // The 'I' of a merge torn by a power cut: the merge never began.
  MemoryFileServices memory = EditDatabase();
  {
    WriterSession session(memory, kDir, "kestrl4a");
    session.Recover();
    session.BeginEdit(kMerge);
  }
  ByteString bytes = *memory.GetFile(kJournal);
  ASSERT_EQ(bytes.size(), 3u * 24);
  for (const std::size_t keep : {std::size_t{2 * 24}, std::size_t{2 * 24 + 11}}) {
    ByteString torn(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    memory.SetFile(kJournal, torn);
    EXPECT_FALSE(ReadJournal(memory, kDir).editUnderWay.has_value()) << keep;
  }
}

// A merge or delete cut short, some references moved and some not: the
// next start moves the rest, wherever it stopped, says so (unless none was
// left), and leaves no journal; a start after it finds nothing.
TEST(Journal, TheNextStartFinishesAMergeOrDeleteCutShort) {
  for (const JournalEdit& edit : {kMerge, kDelete}) {
    for (const int movedBefore : {0, 1, 3, 5}) {
      SCOPED_TRACE(std::to_string(edit.to) + " " + std::to_string(movedBefore));
      MemoryFileServices memory = EditDatabase();
      {
        WriterSession session(memory, kDir, "kestrl4a");
        session.Recover();
        session.BeginEdit(edit);
        NullRewriteProgress quiet;
        // The first `movedBefore` references, then the kill.
        RewriteReferences(memory, kDir, 4, 2, edit.from, edit.to, static_cast<std::int16_t>(movedBefore), quiet);
      }
      const ByteString deleted = testkit::RecordOf(*memory.GetFile(kDir + "INDIV2.DAT"), 77, 2);
      ASSERT_EQ(Holding(LiveSlots(memory), 2), 5 - movedBefore);
      WriterSession next(memory, kDir, "kestrl4b");
      const Recovery recovery = next.Recover();
      const std::vector<std::int16_t> slots = LiveSlots(memory);
      EXPECT_EQ(Holding(slots, 2), 0);
      EXPECT_EQ(Holding(slots, edit.to), Holding(LiveSlots(EditDatabase()), edit.to) + 5)
          << "every reference to the target";
      EXPECT_EQ(testkit::RecordOf(*memory.GetFile(kDir + "INDIV2.DAT"), 77, 2), deleted);
      EXPECT_EQ(recovery.finishedEdit, edit);
      // With every reference moved already, the edit had ended on screen.
      if (movedBefore == 5) {
        EXPECT_TRUE(recovery.lines.empty());
      } else {
        EXPECT_EQ(recovery.lines,
                std::vector<std::string>{
                    edit.to == 0
                        ? "The last run on " + kDir +
                              " stopped in the middle of deleting \"Johnson\": that delete has now been finished, "
                              "with every reference to \"Johnson\" taken away."
                        : "The last run on " + kDir +
                              " stopped in the middle of merging \"Johnson\" into \"John\": that merge has now "
                              "been finished, with every reference to \"Johnson\" moved to \"John\"."});
      }
      EXPECT_FALSE(memory.Exists(kJournal));
      EXPECT_TRUE(WriterSession(memory, kDir, "kestrl4b").Recover().lines.empty());
    }
  }
}

// The finish itself killed at each of its file operations: the next start
// finishes it again, with the same result, and its renames still taken up.
TEST(Journal, AFinishCutShortIsFinishedAgain) {
  MemoryFileServices start = EditDatabase();
  {
    WriterSession session(start, kDir, "kestrl4a");
    session.Recover();
    session.RecordText(3, "Adamson");
    session.BeginEdit(kMerge);
    NullRewriteProgress quiet;
    RewriteReferences(start, kDir, 4, 2, 2, 1, 2, quiet);
  }
  std::vector<std::int16_t> whole;
  {
    MemoryFileServices memory = start;
    WriterSession(memory, kDir, "kestrl4a").Recover();
    whole = LiveSlots(memory);
  }
  struct Stopped {};
  int cut = 0;
  for (std::int64_t k = 1;; ++k) {
    MemoryFileServices memory = start;
    {
      FaultyFileServices faulty(memory, [] { throw Stopped{}; });
      faulty.Arm(k, FaultKind::kCrash, FaultRepeat::kFromThenOn);
      try {
        WriterSession(faulty, kDir, "kestrl4a").Recover();
        break;  // got through: every operation has been cut once
      } catch (const Stopped&) {
        ++cut;
      }
    }
    memory.CutPower();  // and what was not flushed is lost as well
    WriterSession again(memory, kDir, "kestrl4a");
    const Recovery recovery = again.Recover();
    EXPECT_EQ(LiveSlots(memory), whole) << "cut at operation " << k;
    EXPECT_EQ(recovery.texts, (std::map<std::int16_t, std::string>{{3, "Adamson"}})) << k;
  }
  EXPECT_GT(cut, 10);
}

// Once the next edit begins, the references of the one before are on the
// disk: a power cut then leaves it whole, and the journal tells only of the
// second.
TEST(Journal, TheEditBeforeIsOnTheDiskWhenTheNextBegins) {
  MemoryFileServices memory = EditDatabase();
  WriterSession session(memory, kDir, "kestrl4a");
  session.Recover();
  NullRewriteProgress quiet;
  session.BeginEdit(kMerge);
  RewriteReferences(memory, kDir, 4, 2, 2, 1, 5, quiet);
  session.EditFinished();
  session.BeginEdit({3, 0, "Adams", ""});
  memory.CutPower();
  const std::vector<std::int16_t> slots = LiveSlots(memory);
  EXPECT_EQ(Holding(slots, 2), 0);
  EXPECT_EQ(Holding(slots, 1), 7);
  EXPECT_EQ(ReadJournal(memory, kDir).editUnderWay, (JournalEdit{3, 0, "Adams", ""}));
}

}  // namespace
}  // namespace k4::test
