// What a command that only reads says of the database: nothing when no run
// is under way or cut short, a warning while another writer holds the lock,
// and a warning when a writer stopped before it ended and left work that
// the next writer finishes.
#include <gtest/gtest.h>

#include <sstream>

#include "editcore/session.h"
#include "kestrl4/writer.h"
#include "platform/memory_files.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

const std::string kDir = "C:\\TVR\\DATA\\";

class ReaderWarning : public testing::Test {
 protected:
  ReaderWarning() {
    testkit::DatabaseSpec db;
    db.names = {"SMITH", "JONES"};
    testkit::WriteDatabase(db, *files_, kDir);
  }
  std::string Warned() {
    std::ostringstream notes;
    WarnIfBeingChanged(*files_, kDir, notes);
    return notes.str();
  }
  std::unique_ptr<MemoryFileServices> files_ = MakeMemoryFileServices();
};

TEST_F(ReaderWarning, NothingIsSaidOfADatabaseNoRunHasLeftHalfDone) {
  EXPECT_EQ(Warned(), "");
  {
    WriterSession ended(*files_, kDir, "KESTRL4A");
    ended.Recover();
    ended.RecordText(1, "Smyth");
    ended.BeforeFinalWrite();
    ended.Finished();
  }
  EXPECT_EQ(Warned(), "");
}

TEST_F(ReaderWarning, AWriterHoldingTheLockIsNamed) {
  auto other = files_->AnotherProcess(42);
  WriterSession running(*other, kDir, "KESTRL4A");
  EXPECT_NE(Warned().find("is being changed by KESTRL4A (process 42)"), std::string::npos) << Warned();
}

TEST_F(ReaderWarning, RenamesAWriterLeftBehindAreSaidToBeFinishedByTheNextWriter) {
  {
    WriterSession stopped(*files_, kDir, "KESTRL4A");
    stopped.Recover();
    stopped.RecordText(1, "Smyth");
    stopped.BeforeRewrite();  // the journal on the disk; the run then ends without its final write
  }
  EXPECT_NE(Warned().find("stopped before it ended"), std::string::npos);
  {
    WriterSession next(*files_, kDir, "KESTRL4A");
    EXPECT_FALSE(next.Recover().texts.empty());
    next.BeforeFinalWrite();
    next.Finished();
  }
  EXPECT_EQ(Warned(), "");
}

}  // namespace
}  // namespace k4
