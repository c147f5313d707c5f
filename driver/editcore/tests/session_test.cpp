// The journal of a writer's session: what it keeps, what a torn or damaged
// tail does to it, and what the next session's recovery makes of it.
#include "editcore/session.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/fatal.h"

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

}  // namespace
}  // namespace k4::test
