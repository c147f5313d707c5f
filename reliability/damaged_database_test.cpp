// Damaged databases through the census, both sorts, the tree, both writers
// and kestrl4 check: each file cut at every length, every byte of the
// headers and the first records changed, headers whose counts do not match
// the file. Each run must end with an error that names the damaged file and
// leaves the database as it was, or finish as a sound rebuild; which of the
// two is known in advance for most damage, and checked.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "damaged_run.h"
#include "platform/fatal.h"
#include "testkit/testkit.h"

namespace k4::damaged {
namespace {

using testkit::Bytes;

// Five names (two equal keys, one beyond every letter), four individuals and
// three marriages with a deleted record, a small d, repeated slots and slots
// outside the names.
DatabaseFiles SmallDatabase() {
  testkit::DatabaseSpec description;
  description.names = {"SMITH", "jones", "McDONALD", "Smith", "\x8E"
                                                       "berg"};
  description.individuals = {{.slots = {{1, 1}, {2, 2}, {24, 3}}},
                      {.slots = {{1, 4}}, .status = 'D'},
                      {.slots = {{6, 5}, {7, -3}, {8, 99}}},
                      {.slots = {{22, 1}, {23, 1}}, .status = 'd'}};
  description.marriages = {{.slots = {{1, 1}, {5, 2}}}, {.slots = {{2, 3}}, .status = 'D'}, {.slots = {{3, 5}}}};
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return DatabaseFiles{bytes.names, bytes.individuals, bytes.marriages};
}
constexpr int kNames = 5;

// One of the three files of a DatabaseFiles.
struct FileOf {
  const char* name;
  ByteString DatabaseFiles::*bytes;
  bool DatabaseFiles::*missing;
  int recordLength;
};
const FileOf kFiles[] = {
    {"NAME2.DAT", &DatabaseFiles::names, &DatabaseFiles::namesMissing, kNameRecordLength},
    {"INDIV2.DAT", &DatabaseFiles::individuals, &DatabaseFiles::individualsMissing, kIndividualRecordLength},
    {"MARR2.DAT", &DatabaseFiles::marriages, &DatabaseFiles::marriagesMissing, kMarriageRecordLength},
};

struct BothRuns {
  RunResult memory, workFile;
  // The rebuilt NAME2.DAT of each store when its run finished.
  std::optional<ByteString> memoryNames, workFileNames;
};

BothRuns RunBoth(const DatabaseFiles& db) {
  BothRuns runs;
  for (const Store store : {Store::kMemory, Store::kWorkFile}) {
    const auto files = MakeMemoryFileServices();
    PutDatabase(*files, db);
    const RunResult result = RunRebuild(*files, store);
    const auto names = result.ended ? std::nullopt : files->GetFile(kDir + "NAME2.DAT");
    (store == Store::kMemory ? runs.memory : runs.workFile) = result;
    (store == Store::kMemory ? runs.memoryNames : runs.workFileNames) = names;
  }
  return runs;
}

// kestrl4 check reads the same damaged files whole: it must report on them
// or refuse them naming the file, and find no fault in a rebuilt tree.
void CheckTool(const DatabaseFiles& db, const BothRuns& runs, const char* damagedFile, const std::string& what) {
  SCOPED_TRACE(what + ", kestrl4 check");
  if (db.namesMissing || db.individualsMissing || db.marriagesMissing) return;
  try {
    CheckDatabase(k4::DatabaseFiles{db.names, db.individuals, db.marriages});
  } catch (const ProgramEnd& refused) {
    EXPECT_NE(std::string(refused.what()).find(damagedFile), std::string::npos) << refused.what();
  }
  const std::set<std::string> treeFaults = {"link-range", "root", "reached-twice", "unreached", "order"};
  for (const auto& rebuilt : {runs.memoryNames, runs.workFileNames}) {
    if (!rebuilt) continue;
    const CheckReport report = CheckDatabase(k4::DatabaseFiles{*rebuilt, db.individuals, db.marriages});
    for (const Finding& finding : report.findings) {
      EXPECT_EQ(treeFaults.count(finding.kind), 0u) << finding.kind << " " << finding.record << ": " << finding.detail;
    }
  }
}

enum class Expect { kFinish, kEndNamingFile, kEither };

// Checks one damaged case; `what` says which, for the failure message.
void CheckCase(const DatabaseFiles& db, const char* damagedFile, Expect expect, const std::string& what) {
  const BothRuns runs = RunBoth(db);
  for (const auto& [store, result] : {std::pair{Store::kMemory, runs.memory}, std::pair{Store::kWorkFile, runs.workFile}}) {
    SCOPED_TRACE(what + ", " + Describe(store, result));
    EXPECT_TRUE(result.faults.empty());
    if (expect == Expect::kFinish) {
      EXPECT_FALSE(result.ended);
    } else if (expect == Expect::kEndNamingFile) {
      EXPECT_TRUE(result.ended);
    }
    if (result.ended) {
      EXPECT_NE(result.message.find(damagedFile), std::string::npos) << "the error does not name " << damagedFile;
      if (!result.errorFile.empty()) {
        EXPECT_EQ(result.errorFile, kDir + damagedFile);
      }
    }
  }
  EXPECT_EQ(runs.memory.ended, runs.workFile.ended) << what << ": the stores disagree";
  CheckTool(db, runs, damagedFile, what);
}

TEST(DamagedDatabase, TheUndamagedDatabaseRebuildsInBothStores) {
  const BothRuns runs = RunBoth(SmallDatabase());
  EXPECT_FALSE(runs.memory.ended) << Describe(Store::kMemory, runs.memory);
  EXPECT_TRUE(runs.memory.faults.empty()) << Describe(Store::kMemory, runs.memory);
  EXPECT_FALSE(runs.workFile.ended) << Describe(Store::kWorkFile, runs.workFile);
  EXPECT_TRUE(runs.workFile.faults.empty()) << Describe(Store::kWorkFile, runs.workFile);
}

// A file shorter than its header ends the run; so does a name file that
// ends before its last counted name. Individuals and marriages past the end
// of their file read as zero records, which name nothing.
TEST(DamagedDatabase, EachFileCutAtEveryLength) {
  const DatabaseFiles whole = SmallDatabase();
  int cases = 0;
  for (const FileOf& file : kFiles) {
    const ByteString& bytes = whole.*file.bytes;
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      DatabaseFiles db = whole;
      (db.*file.bytes).resize(length);
      const bool shortHeader = length < static_cast<std::size_t>(kHeaderLength);
      const bool namesCut = file.bytes == &DatabaseFiles::names &&
                            length < static_cast<std::size_t>((kNames + 1) * kNameRecordLength);
      CheckCase(db, file.name, shortHeader || namesCut ? Expect::kEndNamingFile : Expect::kFinish,
                std::string(file.name) + " cut to " + std::to_string(length) + " bytes");
      ++cases;
    }
  }
  EXPECT_EQ(cases, (kNames + 1) * kNameRecordLength + 5 * kIndividualRecordLength + 4 * kMarriageRecordLength + 3);
}

// Only bytes 2-11 of a header are read as a number; every other byte of a
// header or of a record is data to the rebuild, which must finish whatever
// it holds.
TEST(DamagedDatabase, EveryByteOfTheHeadersAndFirstRecordsChanged) {
  const DatabaseFiles whole = SmallDatabase();
  const std::uint8_t values[] = {0, 255, '7', ' ', 'D'};
  for (const FileOf& file : kFiles) {
    const int bytesChanged = 3 * file.recordLength;  // the header record and two records
    for (int offset = 0; offset < bytesChanged; ++offset) {
      for (const std::uint8_t value : values) {
        DatabaseFiles db = whole;
        (db.*file.bytes)[static_cast<std::size_t>(offset)] = value;
        const bool countField = offset >= 1 && offset <= 10;
        CheckCase(db, file.name, countField ? Expect::kEither : Expect::kFinish,
                  std::string(file.name) + " byte " + std::to_string(offset + 1) + " set to " +
                      std::to_string(value));
      }
    }
  }
}

TEST(DamagedDatabase, EachFileMissing) {
  for (const FileOf& file : kFiles) {
    DatabaseFiles db = SmallDatabase();
    db.*file.missing = true;
    CheckCase(db, file.name, Expect::kEndNamingFile, std::string(file.name) + " missing");
  }
}

// Counts are taken as they stand: never compared with the file's size.
TEST(DamagedDatabase, HeaderCountsThatDoNotMatchTheFile) {
  struct Case {
    const char* file;
    const char* countText;  // header bytes 2-11
    Expect expect;
  };
  const Case cases[] = {
      {"NAME2.DAT", "32768", Expect::kEndNamingFile},   // beyond 16 bits
      {"NAME2.DAT", "-32769", Expect::kEndNamingFile},
      {"NAME2.DAT", "6", Expect::kEndNamingFile},       // one name more than the file holds
      {"NAME2.DAT", "4", Expect::kFinish},              // the last name is left out
      {"NAME2.DAT", "0", Expect::kFinish},
      {"NAME2.DAT", "-3", Expect::kFinish},             // no names at all
      {"NAME2.DAT", "          ", Expect::kFinish},
      {"NAME2.DAT", "+5", Expect::kFinish},
      {"NAME2.DAT", "\t5\n", Expect::kFinish},
      {"INDIV2.DAT", "999", Expect::kFinish},           // zero records past the end
      {"INDIV2.DAT", "-1", Expect::kFinish},
      {"INDIV2.DAT", "99999", Expect::kEndNamingFile},
      {"MARR2.DAT", "2000", Expect::kFinish},
      {"MARR2.DAT", "-32768", Expect::kFinish},
      {"MARR2.DAT", "9999999999", Expect::kEndNamingFile},
  };
  for (const Case& c : cases) {
    DatabaseFiles db = SmallDatabase();
    for (const FileOf& file : kFiles) {
      if (std::string(file.name) != c.file) continue;
      std::string text = c.countText;
      text.resize(10, ' ');
      std::copy(text.begin(), text.end(), (db.*file.bytes).begin() + 1);
    }
    CheckCase(db, c.file, c.expect, std::string(c.file) + " counting \"" + c.countText + "\"");
  }
}

// What a failed earlier run may leave beside the database: a work file or
// a new name file longer than this run's, and the sort files. Each is
// emptied or replaced before use, so no stale tail reaches the new files.
TEST(DamagedDatabase, FilesLeftByAFailedRunAreOverwritten) {
  const ByteString stale(40 * kWorkRecordLength + 7, 0xA5);
  const struct {
    Store store;
    std::vector<const char*> leftovers;
  } cases[] = {
      {Store::kMemory, {"NAME2.NEW"}},
      {Store::kWorkFile, {"NAME2.NEW", "NAME2.XXX", "NAME2.XXY"}},
  };
  for (const auto& c : cases) {
    const auto files = MakeMemoryFileServices();
    PutDatabase(*files, SmallDatabase());
    for (const char* name : c.leftovers) files->SetFile(kDir + name, stale);
    const RunResult result = RunRebuild(*files, c.store);
    EXPECT_FALSE(result.ended) << Describe(c.store, result);
    EXPECT_TRUE(result.faults.empty()) << Describe(c.store, result);
  }
}

// A rebuilt database is itself sound input: the other store rebuilds it
// again and leaves the individuals and marriages alone.
TEST(DamagedDatabase, ARebuiltDatabaseRebuildsAgain) {
  const auto files = MakeMemoryFileServices();
  const DatabaseFiles db = SmallDatabase();
  PutDatabase(*files, db);
  RunResult result = RunRebuild(*files, Store::kMemory);
  ASSERT_TRUE(result.faults.empty()) << Describe(Store::kMemory, result);
  files->Delete(kDir + "NAME2.OLD");
  result = RunRebuild(*files, Store::kWorkFile);
  EXPECT_FALSE(result.ended) << Describe(Store::kWorkFile, result);
  EXPECT_TRUE(result.faults.empty()) << Describe(Store::kWorkFile, result);
  EXPECT_EQ(files->GetFile(kDir + "INDIV2.DAT"), db.individuals);
  EXPECT_EQ(files->GetFile(kDir + "MARR2.DAT"), db.marriages);
}

}  // namespace
}  // namespace k4::damaged
