// The two writers of the new name file: the bytes written, the files left
// in the directory, the order of the steps, and (for KESTRL4A) a complete
// NAME2.DAT whatever operation fails or wherever the process stops.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "ordering/ordering.h"
#include "platform/faulty_files.h"
#include "platform/fatal.h"
#include "platform/memory_files.h"
#include "sort_test_support.h"

namespace k4 {
namespace {

using test::kDir;
using Header = std::array<std::uint8_t, kHeaderLength>;

const std::string kDat = kDir + "NAME2.DAT";
const std::string kNew = kDir + "NAME2.NEW";
const std::string kFresh = kDir + kReplacingNameFile;
const std::string kOld = kDir + "NAME2.OLD";

const Header kHeader = {0xFE, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '8',
                        0x00, 0x80, 0xFF, 'x', 0x01, ' ', 0x7F, 'T', 'V', 'R'};

// The linked table as the closing sequence leaves it, in position order:
// name numbers scattered, links with high bytes and the odd negative value,
// a name of 17 bytes, one of 16, an empty one, unused names among them.
const std::vector<NameEntry> kEntries = {
    {"ABCDEFGHIJKLMNOPQ", 3, 4, 2, 300},
    {"", 0, 7, 0, 0},
    {"de Vries", 12, 1, 6, 3},
    {"\x80ngstr\x94m", 1, 2, 0, -2},
    {"O'Brien", 0, 8, 0x1234, 0},
    {"ABCDEFGHIJKLMNOP", 9, 3, 0, 5},
    {"Smith", 2, 6, 4, 8},
    {"Zz", 0, 5, 0, 0},
};

void PutInt16(ByteString& out, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

// The name record of an entry: left link, the name cut to 17 bytes (after a
// short one, one NUL and then `fill`), right link.
ByteString ExpectedRecord(const NameEntry& e, std::uint8_t fill) {
  ByteString record;
  PutInt16(record, e.left);
  ByteString field(e.text.begin(), e.text.end());
  if (field.size() < 17) field.push_back(0);
  field.resize(17, fill);
  record.insert(record.end(), field.begin(), field.end());
  PutInt16(record, e.right);
  return record;
}

// The name file the table must give: the header, then name m as record
// m + 1.
ByteString ExpectedNameFile(const std::vector<NameEntry>& entries, std::uint8_t fill) {
  ByteString file(kHeader.begin(), kHeader.end());
  for (std::size_t m = 1; m <= entries.size(); ++m) {
    for (const NameEntry& e : entries) {
      if (static_cast<std::size_t>(e.number) != m) continue;
      const ByteString record = ExpectedRecord(e, fill);
      file.insert(file.end(), record.begin(), record.end());
    }
  }
  return file;
}

// NAME2.DAT as it stood at start-up: other links, old spellings.
ByteString OldNameFile(std::size_t names) {
  ByteString file(kHeader.begin(), kHeader.end());
  for (std::size_t i = 0; i < names * kNameRecordLength; ++i) {
    file.push_back(static_cast<std::uint8_t>('a' + i % 23));
  }
  return file;
}

// Progress calls, logged where they fall among the file operations.
struct LoggedProgress : WriteProgress {
  explicit LoggedProgress(const FaultyFileServices& files) : files(files) {}
  void Step(double i, int n) override { Mark("Step " + std::to_string(static_cast<int>(i)) + "/" + std::to_string(n)); }
  void LoopDone() override { Mark("LoopDone"); }
  void Mark(const std::string& line) { marks.emplace_back(files.log().size(), line); }

  // The operations log with the progress calls in their places.
  std::vector<std::string> Merged() const {
    std::vector<std::string> merged;
    const std::vector<std::string> log = test::Shortened(files.log());
    std::size_t next = 0;
    for (std::size_t i = 0; i <= log.size(); ++i) {
      for (; next < marks.size() && marks[next].first == i; ++next) merged.push_back(marks[next].second);
      if (i < log.size()) merged.push_back(log[i]);
    }
    return merged;
  }

  const FaultyFileServices& files;
  std::vector<std::pair<std::size_t, std::string>> marks;
};

struct SilentProgress : WriteProgress {
  void Step(double, int) override {}
  void LoopDone() override {}
};

MemoryNameTable MemoryTable(const std::vector<NameEntry>& entries) {
  MemoryNameTable table(static_cast<int>(entries.size()));
  for (std::size_t k = 1; k <= entries.size(); ++k) table.WriteNameEntry(static_cast<int>(k), entries[k - 1]);
  return table;
}

void WriteWorkFile(MemoryFileServices& files, const std::vector<NameEntry>& entries) {
  WorkFileNameTable table(files, kDir, static_cast<int>(entries.size()));
  for (std::size_t k = 1; k <= entries.size(); ++k) table.WriteNameEntry(static_cast<int>(k), entries[k - 1]);
}

TEST(NameFileBytes, ExpectedRecordsHoldTheFieldsAsLaidOut) {
  // The expectation itself, spelled out for three records.
  const ByteString blanks = ExpectedNameFile(kEntries, ' ');
  auto record = [&](const ByteString& file, int number) {
    return ByteString(file.begin() + kNameRecordLength * number, file.begin() + kNameRecordLength * (number + 1));
  };
  const ByteString n4 = {2, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 44, 1};
  const ByteString n7 = {0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0};
  const ByteString n2 = {0, 0, 0x80, 'n', 'g', 's', 't', 'r', 0x94, 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF};
  EXPECT_EQ(record(blanks, 4), n4);
  EXPECT_EQ(record(blanks, 7), n7);
  EXPECT_EQ(record(ExpectedNameFile(kEntries, 0), 2), n2);
  EXPECT_EQ(blanks.size(), 9u * kNameRecordLength);
}

// ------------------------------------------------------------ KESTRL4A

struct ReplacingCase {
  const char* what;
  std::optional<ByteString> staleNew, staleOld;
};

TEST(WriteNameFileReplacing, NewFileTakesThePlaceOfTheOldWhichIsKeptAsNAME2OLD) {
  const std::vector<ReplacingCase> cases = {
      {"a clean directory", std::nullopt, std::nullopt},
      {"a longer NAME2.K4N of a failed run", ByteString(40 * kNameRecordLength, 'Q'), std::nullopt},
      {"a shorter NAME2.K4N", ByteString(5, 'Q'), std::nullopt},
      {"an earlier NAME2.OLD", std::nullopt, ByteString(100, 'O')},
  };
  for (const ReplacingCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileServices files;
    const ByteString old = OldNameFile(kEntries.size());
    files.SetFile(kDat, old);
    files.SetFile(kDir + "INDIV2.DAT", ByteString(92, 'i'));
    if (c.staleNew) files.SetFile(kFresh, *c.staleNew);
    if (c.staleOld) files.SetFile(kOld, *c.staleOld);
    MemoryNameTable table = MemoryTable(kEntries);
    SilentProgress progress;
    WriteNameFileReplacing(files, kDir, kHeader, table, progress);
    EXPECT_EQ(files.GetFile(kDat), ExpectedNameFile(kEntries, ' '));
    EXPECT_EQ(files.GetFile(kOld), old);
    EXPECT_FALSE(files.Exists(kFresh));
    EXPECT_EQ(files.GetFile(kDir + "INDIV2.DAT"), ByteString(92, 'i'));
    EXPECT_EQ(files.files().size(), 3u);
    EXPECT_EQ(files.openHandles(), 0);
  }
}

// KESTRL4B's work file is another program's: the replacing writer never
// takes it for its new file.
TEST(WriteNameFileReplacing, LeavesKestrl4bsWorkFileAlone) {
  MemoryFileServices files;
  files.SetFile(kDat, OldNameFile(kEntries.size()));
  const ByteString work(3 * kWorkRecordLength, 'w');
  files.SetFile(kNew, work);
  MemoryNameTable table = MemoryTable(kEntries);
  SilentProgress progress;
  WriteNameFileReplacing(files, kDir, kHeader, table, progress);
  EXPECT_EQ(files.GetFile(kNew), work);
  EXPECT_EQ(files.GetFile(kDat), ExpectedNameFile(kEntries, ' '));
}

TEST(WriteNameFileReplacing, FlushesTheNewFileThenLinksSwapsAndFlushesTheDirectory) {
  MemoryFileServices memory;
  memory.SetFile(kDat, OldNameFile(kEntries.size()));
  FaultyFileServices files(memory);
  MemoryNameTable table = MemoryTable(kEntries);
  LoggedProgress progress(files);
  WriteNameFileReplacing(files, kDir, kHeader, table, progress);
  // The records are put together in memory, a step for each, and written
  // in one go from record 1.
  const std::vector<std::string> expected = {
      "CreateEmpty NAME2.K4N", "OpenOrCreateRecords NAME2.K4N",
      "Step 1/8", "Step 2/8", "Step 3/8", "Step 4/8", "Step 5/8", "Step 6/8", "Step 7/8", "Step 8/8",
      "WriteRecord NAME2.K4N 1",
      "LoopDone", "Flush NAME2.K4N", "Close NAME2.K4N",
      "KeepCopy NAME2.DAT NAME2.OLD", "Replace NAME2.K4N NAME2.DAT", "FlushDirectory NAME2.DAT"};
  EXPECT_EQ(progress.Merged(), expected);
}

// Every operation of the write made to fail in turn, and the process
// stopped before each one: NAME2.DAT is always the old file or the whole
// new one, and a later run finishes the job.
TEST(WriteNameFileReplacing, ACompleteNAME2DATAtEveryMoment) {
  const ByteString old = OldNameFile(kEntries.size());
  const ByteString fresh = ExpectedNameFile(kEntries, ' ');
  std::int64_t operations = 0;
  {
    MemoryFileServices memory;
    memory.SetFile(kDat, old);
    FaultyFileServices counted(memory);
    MemoryNameTable table = MemoryTable(kEntries);
    SilentProgress progress;
    WriteNameFileReplacing(counted, kDir, kHeader, table, progress);
    operations = counted.operations();
  }
  ASSERT_GE(operations, 8);  // create, open, write, flush, close, link, rename, flush
  for (const FaultKind kind : {FaultKind::kIoError, FaultKind::kShortWrite, FaultKind::kCrash}) {
    for (std::int64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + " fails, kind " + std::to_string(static_cast<int>(kind)));
      MemoryFileServices memory;
      memory.SetFile(kDat, old);
      auto checkWhole = [&] {
        const std::optional<ByteString> dat = memory.GetFile(kDat);
        ASSERT_TRUE(dat.has_value()) << "no NAME2.DAT";
        EXPECT_TRUE(*dat == old || *dat == fresh) << "NAME2.DAT neither the old nor the new file";
      };
      FaultyFileServices files(memory, checkWhole);
      files.Arm(k, kind);
      MemoryNameTable table = MemoryTable(kEntries);
      SilentProgress progress;
      EXPECT_THROW(WriteNameFileReplacing(files, kDir, kHeader, table, progress), FileError);
      checkWhole();
      EXPECT_EQ(memory.openHandles(), 0);

      // What a failed run leaves is only the files this write knows, and
      // the next run ends as a clean one does.
      for (const auto& [key, bytes] : memory.files()) {
        EXPECT_TRUE(key == MemoryFileServices::Key(kDat) || key == MemoryFileServices::Key(kFresh) ||
                    key == MemoryFileServices::Key(kOld))
            << key;
      }
      MemoryFileServices after = memory;
      WriteNameFileReplacing(after, kDir, kHeader, table, progress);
      EXPECT_EQ(after.GetFile(kDat), fresh);
      EXPECT_FALSE(after.Exists(kFresh));
      EXPECT_TRUE(after.Exists(kOld));
    }
  }
}

// Name numbers that are not the positions 1 to N (a table put together by
// hand): the file is what writing each record at its number + 1, in table
// order, into the emptied file gives (later records win, gaps are zero bytes,
// name 0 lands on the header), and a number below 0 fails as its write does.
TEST(WriteNameFileReplacing, NumbersOutsideThePositionsGiveWhatRecordByRecordWritesGive) {
  auto byRecord = [](const std::vector<NameEntry>& entries) {
    ByteString file(kHeader.begin(), kHeader.end());
    for (const NameEntry& e : entries) {
      const auto at = static_cast<std::size_t>(e.number) * kNameRecordLength;
      if (file.size() < at + kNameRecordLength) file.resize(at + kNameRecordLength, 0);
      const ByteString record = ExpectedRecord(e, ' ');
      std::copy(record.begin(), record.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return file;
  };
  const std::vector<std::vector<NameEntry>> tables = {
      {{"Ann", 1, 2, 0, 0}, {"Bob", 1, 2, 5, 6}, {"Cy", 0, 1, 0, 0}},  // 2 twice, 3 never
      {{"Ann", 1, 6, 0, 0}, {"Bob", 1, 1, 0, 0}},                      // far beyond N
      {{"Ann", 1, 0, 7, 7}, {"Bob", 1, 1, 0, 0}},                      // name 0
  };
  for (const auto& entries : tables) {
    SCOPED_TRACE(entries.front().number);
    MemoryFileServices files;
    files.SetFile(kDat, OldNameFile(entries.size()));
    MemoryNameTable table = MemoryTable(entries);
    SilentProgress progress;
    WriteNameFileReplacing(files, kDir, kHeader, table, progress);
    EXPECT_EQ(files.GetFile(kDat), byRecord(entries));
  }

  MemoryFileServices files;
  files.SetFile(kDat, OldNameFile(3));
  MemoryNameTable table = MemoryTable({{"Ann", 1, 2, 0, 0}, {"Bob", 1, -4, 0, 0}, {"Cy", 1, 1, 0, 0}});
  SilentProgress progress;
  EXPECT_THROW(WriteNameFileReplacing(files, kDir, kHeader, table, progress), FileError);
  EXPECT_EQ(files.GetFile(kFresh), byRecord({{"Ann", 1, 2, 0, 0}})) << "what came before the failing record";
  EXPECT_EQ(files.GetFile(kDat), OldNameFile(3));
}

TEST(WriteNameFileReplacing, NoNamesWriteTheHeaderAlone) {
  MemoryFileServices files;
  const ByteString old(kHeader.begin(), kHeader.end());
  files.SetFile(kDat, old);
  MemoryNameTable table(0);
  SilentProgress progress;
  WriteNameFileReplacing(files, kDir, kHeader, table, progress);
  EXPECT_EQ(files.GetFile(kDat), old);
  EXPECT_EQ(files.GetFile(kOld), old);
  EXPECT_FALSE(files.Exists(kFresh));
}

// ------------------------------------------------------------ KESTRL4B

TEST(WriteNameFileInPlace, RewritesNAME2DATDeletesTheWorkFileAndLeavesNAME2OLD) {
  MemoryFileServices files;
  files.SetFile(kDat, OldNameFile(kEntries.size()));
  files.SetFile(kOld, ByteString(100, 'O'));
  WriteWorkFile(files, kEntries);
  WorkFileNameTable table(files, kDir, static_cast<int>(kEntries.size()));
  SilentProgress progress;
  WriteNameFileInPlace(files, kDir, kHeader, table, progress);
  EXPECT_EQ(files.GetFile(kDat), ExpectedNameFile(kEntries, 0));
  EXPECT_EQ(files.GetFile(kOld), ByteString(100, 'O'));
  EXPECT_FALSE(files.Exists(kNew));
  EXPECT_EQ(files.files().size(), 2u);
  EXPECT_EQ(files.openHandles(), 0);
}

TEST(WriteNameFileInPlace, FlushesNAME2DATBeforeTheWorkFileGoesAndTheDirectoryAfter) {
  MemoryFileServices memory;
  memory.SetFile(kDat, OldNameFile(kEntries.size()));
  WriteWorkFile(memory, kEntries);
  FaultyFileServices files(memory);
  WorkFileNameTable table(files, kDir, static_cast<int>(kEntries.size()));
  LoggedProgress progress(files);
  WriteNameFileInPlace(files, kDir, kHeader, table, progress);
  std::vector<std::string> nameFile;  // the work file's own reads left out
  for (const std::string& line : progress.Merged()) {
    if (line.find("NAME2.NEW") == std::string::npos || line.rfind("Delete", 0) == 0 ||
        line.rfind("FlushDirectory", 0) == 0) {
      nameFile.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      "OpenRecords NAME2.DAT", "WriteRecord NAME2.DAT 1",
      "Step 1/8", "WriteRecord NAME2.DAT 5", "Step 2/8", "WriteRecord NAME2.DAT 8",
      "Step 3/8", "WriteRecord NAME2.DAT 2", "Step 4/8", "WriteRecord NAME2.DAT 3",
      "Step 5/8", "WriteRecord NAME2.DAT 9", "Step 6/8", "WriteRecord NAME2.DAT 4",
      "Step 7/8", "WriteRecord NAME2.DAT 7", "Step 8/8", "WriteRecord NAME2.DAT 6",
      "LoopDone", "Flush NAME2.DAT", "Close NAME2.DAT", "Delete NAME2.NEW", "FlushDirectory NAME2.NEW"};
  EXPECT_EQ(nameFile, expected);
  // The removal of the work file is on the disk when the write ends.
  EXPECT_EQ(test::Shortened(files.log()).back(), "FlushDirectory NAME2.NEW");
}

TEST(WriteNameFileInPlace, AMissingNAME2DATIsAnErrorAndIsNotCreated) {
  MemoryFileServices files;
  WriteWorkFile(files, kEntries);
  WorkFileNameTable table(files, kDir, static_cast<int>(kEntries.size()));
  SilentProgress progress;
  EXPECT_THROW(WriteNameFileInPlace(files, kDir, kHeader, table, progress), FileError);
  EXPECT_FALSE(files.Exists(kDat));
  EXPECT_TRUE(files.Exists(kNew));
}

TEST(WriteNameFileInPlace, NoNamesWriteTheHeaderWithOrWithoutAWorkFile) {
  for (const bool staleWork : {false, true}) {
    SCOPED_TRACE(staleWork ? "a work file of an earlier run" : "no work file");
    MemoryFileServices files;
    files.SetFile(kDat, OldNameFile(0));
    if (staleWork) files.SetFile(kNew, ByteString(50, 'w'));
    WorkFileNameTable table(files, kDir, 0);
    SilentProgress progress;
    WriteNameFileInPlace(files, kDir, kHeader, table, progress);
    EXPECT_EQ(files.GetFile(kDat), ByteString(kHeader.begin(), kHeader.end()));
    EXPECT_FALSE(files.Exists(kNew));
  }
}

}  // namespace
}  // namespace k4
