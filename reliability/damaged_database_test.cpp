// Damaged databases through the census, both sorts, the tree, both writers
// and kestrl4 check: each file cut at every length, every byte of the
// headers set to every value and the first records changed, whole count
// fields, headers whose counts do not match the file. Each run must end with
// an error that names the damaged file and leaves the database as it was,
// or finish as a sound rebuild; which of the two the rules say is worked out
// for every run (PredictOutcome) and, for most damage, stated here as well.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestrl4/check.h"
#include "damaged_run.h"
#include "header_damage.h"
#include "platform/fatal.h"
#include "testkit/testkit.h"

namespace k4::damaged {
namespace {

using testkit::Bytes;

constexpr int kNames = kSmallDatabaseNames;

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
// or refuse them naming the damaged file (never when the damage is in bytes
// that name no file, damagedFile ""), and find no fault in a rebuilt tree.
void CheckTool(const DatabaseFiles& db, const BothRuns& runs, const char* damagedFile, const std::string& what) {
  SCOPED_TRACE(what + ", kestrl4 check");
  if (db.namesMissing || db.individualsMissing || db.marriagesMissing) return;
  try {
    CheckDatabase(k4::DatabaseFiles{db.names, db.individuals, db.marriages});
  } catch (const ProgramEnd& refused) {
    EXPECT_NE(*damagedFile, '\0') << "refused: " << refused.what();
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

// Checks one damaged case; `what` says which, for the failure message, and
// damagedFile the file whose damage may end a run ("" for none).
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
// header is data to the rebuild, which must finish whatever it holds. Each
// header byte takes every value: each run must read the counts the rules
// read (RunRebuild compares them), whatever a sign, a point, a letter or a
// control byte does to the number.
class EveryHeaderByte : public testing::TestWithParam<HeaderPart> {};

TEST_P(EveryHeaderByte, SetToEveryValue) {
  const HeaderPart& part = GetParam();
  const int cases = SweepEveryValue(part, SmallDatabase(), [&](const DatabaseFiles& db, int offset, int value) {
    CheckCase(db, part.countField() ? part.file->name : "", part.countField() ? Expect::kEither : Expect::kFinish,
              part.Describe(offset, value));
  });
  if (!HasFailure()) {
    EXPECT_EQ(cases, static_cast<int>(part.offsets().size()) * 256);
  }
}
INSTANTIATE_TEST_SUITE_P(DamagedDatabase, EveryHeaderByte, testing::ValuesIn(kHeaderParts), HeaderPartName);

// The first two records after the header: data to the rebuild, whatever
// they hold.
TEST(DamagedDatabase, EveryByteOfTheFirstRecordsChanged) {
  const DatabaseFiles whole = SmallDatabase();
  const std::uint8_t values[] = {0, 255, '7', ' ', 'D'};
  for (const FileOf& file : kFiles) {
    for (int offset = file.recordLength; offset < 3 * file.recordLength; ++offset) {
      for (const std::uint8_t value : values) {
        DatabaseFiles db = whole;
        (db.*file.bytes)[static_cast<std::size_t>(offset)] = value;
        CheckCase(db, file.name, Expect::kFinish,
                  std::string(file.name) + " byte " + std::to_string(offset + 1) + " set to " +
                      std::to_string(value));
      }
    }
  }
}

// Whole count fields in each header: the rules' reading of each, then a run
// that ends naming the file when the count does not fit 16 bits or counts
// more names than NAME2.DAT holds, and finishes on that count otherwise.
TEST(DamagedDatabase, WholeCountFields) {
  for (const CountField& field : CountFields()) {
    for (const FileOf& file : kFiles) {
      DatabaseFiles db = SmallDatabase();
      PutCountField(db, file, field);
      const std::string what = std::string(file.name) + " counting \"" + field.text + "\"";
      const std::int64_t read = RuleRecordCount(std::span(db.*file.bytes).first(kHeaderLength));
      if (field.count) {
        EXPECT_EQ(read, *field.count) << what;
      } else {
        EXPECT_FALSE(FitsSixteenBits(read)) << what << " reads as " << read;
      }
      // More names than the file holds, or fewer: only the right count runs.
      const bool wrongNameCount = file.bytes == &DatabaseFiles::names && field.count && *field.count != kNames;
      CheckCase(db, file.name, !field.count || wrongNameCount ? Expect::kEndNamingFile : Expect::kFinish, what);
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

// The counts of INDIV2.DAT and MARR2.DAT are taken as they stand, never
// compared with the file's size; a name count that leaves names of the file
// out ends the run before anything is written.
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
      {"NAME2.DAT", "4", Expect::kEndNamingFile},       // the last name would be lost
      {"NAME2.DAT", "0", Expect::kEndNamingFile},
      {"NAME2.DAT", "-3", Expect::kEndNamingFile},      // no names at all
      {"NAME2.DAT", "          ", Expect::kEndNamingFile},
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
      {Store::kMemory, {"NAME2.K4N"}},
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
