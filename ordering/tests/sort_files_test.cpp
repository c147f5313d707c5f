// The work-file sort of KESTRL4B: the order of its 19-byte sort records, the
// work records copied whole, the runs and merges through NAME2.XXX and
// NAME2.XXY, the progress steps, and what is left in the directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "sort_test_support.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using test::kDir;
using test::Only;
using test::RandomNames;
using test::ReferenceShellSort;

constexpr int kWork = 25;

void PutInt16(ByteString& out, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

// The 17-byte name field of a work record: the name, then NULs.
ByteString NameField(const std::string& text) {
  ByteString field(text.begin(), text.begin() + static_cast<long>(std::min<std::size_t>(text.size(), 17)));
  field.resize(17, 0);
  return field;
}

// What the comparisons of the sort see for the entry that stood at work
// record `from`: name field and record number, all 19 bytes upper-cased.
std::string SortRecordKey(const std::string& text, int from) {
  ByteString bytes = NameField(text);
  PutInt16(bytes, from);
  std::string key(bytes.begin(), bytes.end());
  return test::Key(key);
}

struct ProgressLog : ProgressSink {
  std::vector<double> steps;
  std::vector<int> totals;
  void Step(double i, int n) override {
    steps.push_back(i);
    totals.push_back(n);
  }
};

using Entry = test::TransferLog::Entry;
using test::TransferLog;
using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The byte ranges of `file` that the `what` ("read", "write") entries covered, in order.
Ranges Transfers(const std::vector<Entry>& log, const std::string& what, const std::string& file) {
  Ranges ranges;
  for (const Entry& e : log) {
    if (e.what == what && e.file == file) ranges.emplace_back(e.from, e.to);
  }
  return ranges;
}

int Count(const std::vector<Entry>& log, const std::string& what, const std::string& file) {
  return static_cast<int>(std::count_if(log.begin(), log.end(),
                                        [&](const Entry& e) { return e.what == what && e.file == file; }));
}

// The log cut after each merge's "Rename NAME2.XXY NAME2.XXX": the first
// run and first merge, each later merge, then the last pass.
std::vector<std::vector<Entry>> SplitAtMerges(const std::vector<Entry>& log) {
  std::vector<std::vector<Entry>> passes(1);
  for (const Entry& e : log) {
    passes.back().push_back(e);
    if (e.what == "Rename" && e.file == "NAME2.XXY NAME2.XXX") passes.emplace_back();
  }
  return passes;
}

enum Coverage { Exactly, AtLeast };

// Transfers one after the other from byte 0, each a whole number of records
// of one length or another, no byte twice: writes end exactly at `size`,
// reads may run past it (the rest of a last block) but none starts there.
void ExpectFileOrder(const Ranges& ranges, std::int64_t size, Coverage coverage) {
  ASSERT_FALSE(ranges.empty());
  std::int64_t at = 0;
  for (const auto& [from, to] : ranges) {
    EXPECT_EQ(from, at) << "a transfer out of file order";
    EXPECT_LT(from, size) << "a transfer beyond the records";
    EXPECT_GT(to, from);
    at = to;
  }
  if (coverage == Exactly) {
    EXPECT_EQ(at, size);
  } else {
    EXPECT_GE(at, size);
  }
}

// A work file as the census leaves it, with marks in every field so that a
// record not copied whole is seen. Position k holds names[k - 1] under the
// name number numbers[k - 1].
class WorkFileSort : public ::testing::Test {
 protected:
  void Load(const std::vector<std::string>& names, unsigned seed = 1) {
    names_ = names;
    const int n = static_cast<int>(names.size());
    numbers_.resize(names.size());
    std::iota(numbers_.begin(), numbers_.end(), 1);
    std::shuffle(numbers_.begin(), numbers_.end(), std::mt19937(seed));
    ByteString work;
    for (int k = 1; k <= n; ++k) {
      ByteString record = NameField(names[k - 1]);
      PutInt16(record, 3 * k);                // use count
      PutInt16(record, numbers_[k - 1]);      // name number
      PutInt16(record, k);                    // left link
      PutInt16(record, -k);                   // right link
      original_[numbers_[k - 1]] = {k, record};
      work.insert(work.end(), record.begin(), record.end());
    }
    files_.SetFile(kDir + "NAME2.NEW", work);
  }

  void Sort(FileServices& through) {
    SortNameTable(through, kDir, static_cast<int>(names_.size()), progress_);
  }

  // The work records after the sort, by the position each came from.
  std::vector<int> SortedOrigins() {
    const ByteString work = *files_.GetFile(kDir + "NAME2.NEW");
    const int n = static_cast<int>(names_.size());
    EXPECT_EQ(work.size(), static_cast<std::size_t>(kWork * n));
    std::vector<int> from;
    for (int k = 0; k < n && static_cast<std::size_t>(kWork * (k + 1)) <= work.size(); ++k) {
      const ByteString record(work.begin() + kWork * k, work.begin() + kWork * (k + 1));
      const int number = static_cast<std::int16_t>(record[19] | (record[20] << 8));
      const auto found = original_.find(number);
      if (found == original_.end()) {
        ADD_FAILURE() << "record " << k + 1 << " holds an unknown name number " << number;
        continue;
      }
      EXPECT_EQ(record, found->second.second) << "record " << k + 1 << " not copied whole";
      from.push_back(found->second.first);
    }
    return from;
  }

  // Every entry once, in the order of the sort records, and no file left
  // but the work file and what the test put there besides.
  void CheckSorted(const std::set<std::string>& others = {}) {
    const std::vector<int> from = SortedOrigins();
    EXPECT_EQ(std::set<int>(from.begin(), from.end()).size(), names_.size());
    for (std::size_t k = 1; k < from.size(); ++k) {
      EXPECT_LE(SortRecordKey(names_[from[k - 1] - 1], from[k - 1]),
                SortRecordKey(names_[from[k] - 1], from[k]))
          << "records " << k << " and " << k + 1;
    }
    std::set<std::string> expected = {MemoryFileServices::Key(kDir + "NAME2.NEW")};
    for (const std::string& name : others) expected.insert(MemoryFileServices::Key(kDir + name));
    std::set<std::string> present;
    for (const auto& [key, bytes] : files_.files()) present.insert(key);
    EXPECT_EQ(present, expected);
    EXPECT_EQ(files_.openHandles(), 0);
  }

  MemoryFileServices files_;
  ProgressLog progress_;
  std::vector<std::string> names_;
  std::vector<int> numbers_;
  std::map<int, std::pair<int, ByteString>> original_;  // number -> (position, record)
};

TEST_F(WorkFileSort, RandomNamesOfEverySizeAroundTheRuns) {
  for (const int n : {1, 2, 3, 49, 50, 51, 99, 100, 101, 257, 1000}) {
    SCOPED_TRACE(n);
    files_ = MemoryFileServices();
    original_.clear();
    Load(RandomNames(n, static_cast<unsigned>(n) + 11), static_cast<unsigned>(n));
    Sort(files_);
    CheckSorted();
  }
}

TEST_F(WorkFileSort, NamesSortInTheOrderOfTheKey) {
  const std::vector<std::string> sorted = {"Dale",   "de Vries", "Dean",  "MacDonald", "MacKay",
                                           "Mayer",  "McDonald", "Mead",  "SMITH",     "SMITHE",
                                           "zeta",   "Zz",       "[Bra",  "\x80ngstrom", "\xFF"};
  std::vector<std::string> shuffled = sorted;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  Load(shuffled);
  Sort(files_);
  std::vector<std::string> texts;
  for (const int from : SortedOrigins()) texts.push_back(shuffled[from - 1]);
  EXPECT_EQ(texts, sorted);
}

// Equal names are ordered by the bytes of the work record number they came
// from, low byte first and upper-cased like the name: record 97 (the byte
// "a", compared as "A") before record 66 ("B"). Where the upper-cased bytes
// are equal too, an earlier run comes first (75 "K" before 107 "k"), and
// within one run the Shell sort decides (65 "A" and 97 "a").
TEST_F(WorkFileSort, EqualNamesGoByTheirRecordNumberBytesAsCharacters) {
  const std::vector<int> smiths = {1, 50, 65, 66, 75, 80, 97, 107, 122, 130};
  const std::vector<std::string> spellings = {"Smith", "SMITH", "smith", "SmItH"};
  std::vector<std::string> names;
  for (int k = 1; k <= 130; ++k) {
    const bool smith = std::find(smiths.begin(), smiths.end(), k) != smiths.end();
    names.push_back(smith ? spellings[static_cast<std::size_t>(k) % spellings.size()]
                          : "Other" + std::to_string(k));
  }
  Load(names);

  // The second run alone decides between 65 and 97.
  std::vector<std::pair<std::string, int>> run(51);
  for (int k = 51; k <= 100; ++k) run[k - 50] = {SortRecordKey(names[k - 1], k), k};
  ReferenceShellSort(run, 50, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> within;
  for (int p = 1; p <= 50; ++p) {
    if (run[p].second == 65 || run[p].second == 97) within.push_back(run[p].second);
  }
  ASSERT_EQ(within.size(), 2u);

  Sort(files_);
  std::vector<int> order;
  for (const int from : SortedOrigins()) {
    if (std::find(smiths.begin(), smiths.end(), from) != smiths.end()) order.push_back(from);
  }
  const std::vector<int> expected = {1, 50, within[0], within[1], 66, 75, 107, 80, 122, 130};
  EXPECT_EQ(order, expected);
  CheckSorted();
}

// The order the sort must leave, worked out on plain lists: runs of 50
// Shell-sorted on their 19-byte keys, each merged after the runs before it
// with the earlier runs first on equal keys, as std::merge keeps them.
std::vector<int> RunsAndMergesOrder(const std::vector<std::string>& names) {
  using Item = std::pair<std::string, int>;  // sort record key, work record it came from
  const int n = static_cast<int>(names.size());
  std::vector<Item> merged;
  for (int start = 1; start <= n; start += 50) {
    const int count = std::min(50, n - start + 1);
    std::vector<Item> run(1);
    for (int k = start; k < start + count; ++k) run.emplace_back(SortRecordKey(names[k - 1], k), k);
    ReferenceShellSort(run, count, [](const Item& a, const Item& b) { return a.first > b.first; });
    std::vector<Item> next;
    std::merge(merged.begin(), merged.end(), run.begin() + 1, run.end(), std::back_inserter(next),
               [](const Item& a, const Item& b) { return a.first < b.first; });
    merged = std::move(next);
  }
  std::vector<int> order;
  for (const Item& item : merged) order.push_back(item.second);
  return order;
}

// Names from a few spellings that differ only in case, among others: many
// entries whose 19 bytes are equal once upper-cased, so that the order of
// equal keys is seen wherever the blocks of the temporary files break.
std::vector<std::string> NamesWithManyEqualKeys(int n, unsigned seed) {
  const std::vector<std::string> spellings = {"Smith", "SMITH", "smith", "", "Ann", "ANN"};
  std::vector<std::string> names = RandomNames(n, seed);
  std::mt19937 rng(seed);
  for (std::string& name : names) {
    if (rng() % 2 == 0) name = spellings[rng() % spellings.size()];
  }
  return names;
}

TEST_F(WorkFileSort, EqualKeysKeepTheOrderOfRunsAndMergesAtEverySizeAroundTheBlocks) {
  for (const int n : {255, 256, 257, 1023, 1024, 1025, 1300, 2047, 2048, 2049, 3000}) {
    SCOPED_TRACE(n);
    files_ = MemoryFileServices();
    original_.clear();
    Load(NamesWithManyEqualKeys(n, static_cast<unsigned>(n)), static_cast<unsigned>(n) + 3);
    Sort(files_);
    EXPECT_EQ(SortedOrigins(), RunsAndMergesOrder(names_));
    CheckSorted();
  }
}

// On the host the handles of one file with different record lengths share a
// descriptor; the bytes left must be those of the memory files, and nothing
// of the longer temporary files of a failed run may remain.
TEST_F(WorkFileSort, HostFilesEndWithTheSameWorkFile) {
  const int n = 2600;
  Load(NamesWithManyEqualKeys(n, 43));
  const ByteString unsorted = *files_.GetFile(kDir + "NAME2.NEW");
  Sort(files_);
  const ByteString sorted = *files_.GetFile(kDir + "NAME2.NEW");

  testkit::TempDir dir;
  testkit::WriteHostFile(dir.file("NAME2.NEW"), unsorted);
  testkit::WriteHostFile(dir.file("NAME2.XXX"), ByteString(19 * 3000, 'x'));
  testkit::WriteHostFile(dir.file("NAME2.XXY"), ByteString(25 * 3000, 'y'));
  {
    const std::unique_ptr<FileServices> host = MakeHostFileServices();
    SortNameTable(*host, dir.dosDirectory(), n, progress_);
  }
  EXPECT_EQ(testkit::ReadHostFile(dir.file("NAME2.NEW")), sorted);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"NAME2.NEW"});
}

TEST_F(WorkFileSort, ProgressBeforeAndAfterEachRun) {
  Load(RandomNames(120, 5));
  Sort(files_);
  EXPECT_EQ(progress_.steps, (std::vector<double>{0, 25.5, 50, 75.5, 100, 110.5, 120}));
  EXPECT_EQ(progress_.totals, std::vector<int>(7, 120));
}

TEST_F(WorkFileSort, OneRunWritesNAME2XXXAndCreatesNAME2XXYOnlyForTheLastPass) {
  for (const int n : {1, 2, 50}) {
    SCOPED_TRACE(n);
    files_ = MemoryFileServices();
    original_.clear();
    Load(RandomNames(n, 17));
    TransferLog logged(files_);
    Sort(logged);
    const std::vector<Entry>& log = logged.entries();
    CheckSorted();
    std::size_t lastXxxWrite = 0;
    std::size_t firstXxy = log.size();
    int xxyEmptied = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].what == "write" && log[i].file == "NAME2.XXX") lastXxxWrite = i;
      if (log[i].file.find("NAME2.XXY") != std::string::npos) firstXxy = std::min(firstXxy, i);
      if (log[i].what == "CreateEmpty" && log[i].file == "NAME2.XXY") ++xxyEmptied;
    }
    EXPECT_EQ(xxyEmptied, 1);
    EXPECT_LT(lastXxxWrite, firstXxy);
    ExpectFileOrder(Transfers(log, "write", "NAME2.XXX"), 19 * n, Exactly);
    ExpectFileOrder(Transfers(log, "write", "NAME2.XXY"), kWork * n, Exactly);
    EXPECT_EQ(Count(log, "Rename", "NAME2.XXY NAME2.XXX"), 0);
  }
}

TEST_F(WorkFileSort, FiftyOneNamesMakeTwoRunsAndOneMerge) {
  Load(RandomNames(51, 23));
  TransferLog logged(files_);
  Sort(logged);
  const std::vector<Entry>& log = logged.entries();
  CheckSorted();
  EXPECT_EQ(Count(log, "Rename", "NAME2.XXY NAME2.XXX"), 1);
  const std::vector<std::vector<Entry>> passes = SplitAtMerges(log);
  ExpectFileOrder(Transfers(passes[0], "write", "NAME2.XXX"), 19 * 50, Exactly);  // the first run
  ExpectFileOrder(Transfers(passes[0], "write", "NAME2.XXY"), 19 * 51, Exactly);  // the merge
  EXPECT_TRUE(Transfers(passes[1], "write", "NAME2.XXX").empty());
  ExpectFileOrder(Transfers(passes[1], "write", "NAME2.XXY"), kWork * 51, Exactly);  // the last pass
  ASSERT_GE(log.size(), 3u);
  std::vector<std::string> tail;
  for (auto e = log.end() - 3; e != log.end(); ++e) tail.push_back(e->what + " " + e->file);
  EXPECT_EQ(tail, (std::vector<std::string>{"Delete NAME2.NEW", "Delete NAME2.XXX",
                                            "Rename NAME2.XXY NAME2.NEW"}));
}

// Each merge reads NAME2.XXX once from its first record to its last and
// writes NAME2.XXY from its first record on, in file order, a block of 1024
// records to a transfer but for the few pieces of a last, partial block; the
// last pass copies in the same way, reading the work records it needs one
// by one.
TEST_F(WorkFileSort, EachMergeMovesItsRecordsInFileOrder) {
  for (const int n : {170, 2600}) {
    SCOPED_TRACE(n);
    files_ = MemoryFileServices();
    original_.clear();
    Load(RandomNames(n, 29));
    TransferLog logged(files_);
    Sort(logged);
    CheckSorted();
    const std::vector<std::vector<Entry>> passes = SplitAtMerges(logged.entries());
    const int merges = (n - 1) / 50;
    ASSERT_EQ(passes.size(), static_cast<std::size_t>(merges + 1));  // the merges, then the last pass
    for (int m = 0; m < merges; ++m) {
      SCOPED_TRACE("merge " + std::to_string(m + 1));
      const int before = 50 * (m + 1);
      const int after = std::min(before + 50, n);
      const Ranges reads = Transfers(passes[static_cast<std::size_t>(m)], "read", "NAME2.XXX");
      const Ranges writes = Transfers(passes[static_cast<std::size_t>(m)], "write", "NAME2.XXY");
      ExpectFileOrder(reads, 19 * before, AtLeast);
      ExpectFileOrder(writes, 19 * after, Exactly);
      EXPECT_LE(reads.size(), static_cast<std::size_t>((before + 1023) / 1024));
      EXPECT_LE(writes.size(), static_cast<std::size_t>(after / 1024 + 10));  // + the pieces
    }
    const std::vector<Entry>& last = passes.back();
    ExpectFileOrder(Transfers(last, "read", "NAME2.XXX"), 19 * n, AtLeast);
    ExpectFileOrder(Transfers(last, "write", "NAME2.XXY"), kWork * n, Exactly);
    const Ranges work = Transfers(last, "read", "NAME2.NEW");
    EXPECT_EQ(work.size(), static_cast<std::size_t>(n));
    for (const auto& [from, to] : work) EXPECT_EQ(to - from, kWork);
  }
}

// Files left by a run that failed part-way are longer than this run needs;
// none of their records may reach the new work file.
TEST_F(WorkFileSort, LongerTemporaryFilesFromAFailedRunLeaveNoTail) {
  for (const int n : {30, 120}) {
    SCOPED_TRACE(n);
    files_ = MemoryFileServices();
    original_.clear();
    Load(RandomNames(n, 31));
    files_.SetFile(kDir + "NAME2.XXX", ByteString(19 * 1000, 'x'));
    files_.SetFile(kDir + "NAME2.XXY", ByteString(25 * 1000, 'y'));
    Sort(files_);
    CheckSorted();
  }
}

// Every operation of the sort made to fail in turn: until the sorted copy
// takes its place the work file is as it was, once it is gone the sorted
// copy is whole in NAME2.XXY, and a later sort over what is left (stale
// temporary files included) gives the same result as a clean one.
TEST_F(WorkFileSort, AFailureAtAnyOperationLeavesTheWorkFileOrItsWholeSortedCopy) {
  Load(RandomNames(120, 41));
  const MemoryFileServices start = files_;
  const ByteString unsorted = *files_.GetFile(kDir + "NAME2.NEW");
  std::int64_t operations = 0;
  {
    FaultyFileServices counted(files_);
    Sort(counted);
    operations = counted.operations();
  }
  const ByteString sorted = *files_.GetFile(kDir + "NAME2.NEW");
  for (const FaultKind kind : {FaultKind::kIoError, FaultKind::kShortWrite}) {
    for (std::int64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + " fails, kind " + std::to_string(static_cast<int>(kind)));
      MemoryFileServices memory = start;
      FaultyFileServices files(memory);
      files.Arm(k, kind);
      EXPECT_THROW(SortNameTable(files, kDir, 120, progress_), FileError);
      EXPECT_EQ(memory.openHandles(), 0);
      for (const auto& [key, bytes] : memory.files()) {
        EXPECT_TRUE(key.ends_with("NAME2.NEW") || key.ends_with("NAME2.XXX") || key.ends_with("NAME2.XXY")) << key;
      }
      const std::optional<ByteString> work = memory.GetFile(kDir + "NAME2.NEW");
      if (work) {
        EXPECT_EQ(*work, unsorted);
        SortNameTable(memory, kDir, 120, progress_);
        EXPECT_EQ(memory.GetFile(kDir + "NAME2.NEW"), sorted);
        EXPECT_EQ(memory.files().size(), 1u);
      } else {
        EXPECT_EQ(memory.GetFile(kDir + "NAME2.XXY"), sorted);
      }
    }
  }
}

TEST_F(WorkFileSort, NoNamesTouchNoFileAndShowNoProgress) {
  files_.SetFile(kDir + "NAME2.DAT", ByteString(21, ' '));
  const auto before = files_.files();
  FaultyFileServices logged(files_);
  SortNameTable(logged, kDir, 0, progress_);
  EXPECT_EQ(logged.operations(), 0);
  EXPECT_EQ(files_.files(), before);
  EXPECT_TRUE(progress_.steps.empty());
}

// The merges move about N * N / 50 records by design, 1024 to a transfer,
// and nothing more may grow with the square of N: per merge a few opens and
// closes and the pieces of a last, partial block (up to 10, each opened,
// written and closed); the work file is read record by record, N reads in
// the first pass and N in the last.
TEST_F(WorkFileSort, LargestTable) {
  const std::int64_t n = 32767;
  Load(RandomNames(static_cast<int>(n), 37));
  FaultyFileServices counted(files_);
  counted.SetLogging(false);
  const auto started = std::chrono::steady_clock::now();
  Sort(counted);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::cout << "work-file sort of 32767 names through memory files: " << took.count() << " s, "
            << counted.operations() << " file operations\n";
  EXPECT_LE(counted.operations(), n * n / (50 * 1024) + (n / 50 + 1) * (3 * 10 + 10) + 2 * n + 100);
  CheckSorted();
}

}  // namespace
}  // namespace k4
