/*
 * Puts two implementations of NameTable through the same tests, one keeping its entries in arrays
 * and one in the work file NAME2.NEW, and then checks what is particular to each. The typed
 * fixture gets its table from a store's Make and owns both; entries are addressed from 1 up to
 * size(). The work file tests also look at the stored bytes through the memory file services and
 * make sure that no handle stays open. The last test repeats the work file's path on a real host
 * directory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "platform/fatal.h"
#include "platform/memory_files.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using testkit::Bytes;

// Ends in a backslash because file names are appended to it directly.
const std::string kDir = "C:\\TVR\\DATA\\";

// Each store behind the same interface, with what it needs kept alive.
struct MemoryStore {
  std::unique_ptr<NameTable> Make(int n) { return std::make_unique<MemoryNameTable>(n); }
};
// The table reads and writes through this store's files, so the store has to live longer than the
// tables it makes.
struct WorkFileStore {
  MemoryFileServices files;
  std::unique_ptr<NameTable> Make(int n) { return std::make_unique<WorkFileNameTable>(files, kDir, n); }
};

template <typename Store>
class NameTableTest : public ::testing::Test {
 protected:
  // A second call replaces the first table and destroys it, so a reference from an earlier call
  // must not be used again.
  NameTable& Create(int n) {
    table = store.Make(n);
    return *table;
  }
  // What the census leaves: entry k is name k, unused and unlinked.
  NameTable& Loaded(const std::vector<std::string>& names) {
    NameTable& t = Create(static_cast<int>(names.size()));
    for (std::size_t k = 1; k <= names.size(); ++k) {
      // The numbers stand for uses, number, left and right in that order: entry 2 is written with
      // 0 uses, number 2 and both links 0.
      t.WriteNameEntry(static_cast<int>(k), {names[k - 1], 0, static_cast<std::int16_t>(k), 0, 0});
    }
    return t;
  }
  // Declared before the table so that it is destroyed after it; in the other order a work file
  // table would outlive its files.
  Store store;
  std::unique_ptr<NameTable> table;
};

using Stores = ::testing::Types<MemoryStore, WorkFileStore>;
TYPED_TEST_SUITE(NameTableTest, Stores);

TYPED_TEST(NameTableTest, KeepsAllFiveFieldsOfEveryEntry) {
  // The this-> is needed because the fixture is a template base class, whose members are not found
  // by their bare names.
  NameTable& table = this->Create(6);
  EXPECT_EQ(table.size(), 6);
  const std::vector<NameEntry> entries = {
      {"ABCDEFGHIJKLMNOPQ", 32767, 1, -1, -32768},  // 17 bytes: no room for a NUL
      {"Smith", 0, 2, 0, 0},
      {"", 5, 3, 1, 2},
      {"\x8E" "rger \xFF\x80", 258, 4, 256, 255},
      {"de la Cruz", -1, 5, 6, 4},
      {"O'Brien's", 1, 6, 0, 3},
  };
  // Writing from the last entry down means the first write lands at position 6 of a table that
  // holds nothing yet, and the later ones must not disturb it.
  for (int k = 6; k >= 1; --k) table.WriteNameEntry(k, entries[static_cast<std::size_t>(k - 1)]);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(table.ReadNameEntry(k), entries[static_cast<std::size_t>(k - 1)]) << k;
}

TYPED_TEST(NameTableTest, WritingAnEntryLeavesItsNeighboursAlone) {
  NameTable& table = this->Loaded({"Adams", "Brown", "Clark"});
  const NameEntry changed{"Browne", 12, 2, 3, 1};
  table.WriteNameEntry(2, changed);
  EXPECT_EQ(table.ReadNameEntry(1), (NameEntry{"Adams", 0, 1, 0, 0}));
  EXPECT_EQ(table.ReadNameEntry(2), changed);
  EXPECT_EQ(table.ReadNameEntry(3), (NameEntry{"Clark", 0, 3, 0, 0}));
  table.WriteNameEntry(2, {"B", 0, 2, 0, 0});  // a shorter name leaves nothing of the longer one
  EXPECT_EQ(table.ReadNameEntry(2), (NameEntry{"B", 0, 2, 0, 0}));
}

TYPED_TEST(NameTableTest, AfterLoadingEntryKIsNameKUnusedAndUnlinked) {
  const std::vector<std::string> names = {"Smith", "Jones", "", "ABCDEFGHIJKLMNOPQ", "Mac"};
  NameTable& table = this->Loaded(names);
  for (int k = 1; k <= 5; ++k) {
    const NameEntry e = table.ReadNameEntry(k);
    EXPECT_EQ(e.text, names[static_cast<std::size_t>(k - 1)]);
    EXPECT_EQ(e.number, k);
    EXPECT_EQ(e.uses, 0);
    EXPECT_EQ(e.left, 0);
    EXPECT_EQ(e.right, 0);
  }
}

TYPED_TEST(NameTableTest, CountingAUseRaisesOnlyThatEntrysCount) {
  NameTable& table = this->Loaded({"Smith", "Jones", "Brown"});
  table.WriteNameEntry(2, {"Jones", 0, 2, 3, 1});  // links must survive the counting
  // Three calls take entry 2 from 0 to 3 uses while its links 3 and 1 stay. Entry 1 is never
  // counted, which shows that a count does not reach a neighbour.
  for (int i = 0; i < 3; ++i) table.CountNameUse(2);
  table.CountNameUse(3);
  EXPECT_EQ(table.ReadNameEntry(1), (NameEntry{"Smith", 0, 1, 0, 0}));
  EXPECT_EQ(table.ReadNameEntry(2), (NameEntry{"Jones", 3, 2, 3, 1}));
  EXPECT_EQ(table.ReadNameEntry(3), (NameEntry{"Brown", 1, 3, 0, 0}));
}

TYPED_TEST(NameTableTest, CountsOnFromAStoredCount) {
  NameTable& table = this->Create(1);
  // One below the largest 16-bit number, so the count ends at exactly 32767. It also shows that
  // counting adds to what is stored and does not start again from 0.
  table.WriteNameEntry(1, {"Smith", 32766, 1, 0, 0});
  table.CountNameUse(1);
  EXPECT_EQ(table.ReadNameEntry(1).uses, 32767);
}

// A damaged header may count fewer than no names: that table is empty too,
// so that every loop over positions 1 to N, and the browser's test for no
// names, see 0.
TYPED_TEST(NameTableTest, ANameCountOfZeroOrBelowGivesAnEmptyTable) {
  for (const int n : {0, -1, -3, -32768}) EXPECT_EQ(this->Create(n).size(), 0) << n;
}

// ---------------------------------------------------------------- the memory store

TEST(MemoryNameTable, HoldsFiveArraysWithAnUnusedElementZero) {
  // Three names need four elements, because entry k is kept at index k and index 0 is left unused.
  MemoryNameTable table(3);
  for (std::size_t size : {table.uses.size(), table.numbers.size(), table.lefts.size(), table.rights.size(),
                           table.texts.size()}) {
    EXPECT_EQ(size, 4u);
  }
  table.WriteNameEntry(3, {"Smith", 4, 3, 1, 2});
  EXPECT_EQ(table.texts[3], "Smith");
  EXPECT_EQ(table.uses[3], 4);
  EXPECT_EQ(table.numbers[3], 3);
  EXPECT_EQ(table.lefts[3], 1);
  EXPECT_EQ(table.rights[3], 2);
  table.CountNameUse(3);
  EXPECT_EQ(table.uses[3], 5);
  // The in-memory sort exchanges array elements; reads must see the arrays.
  std::swap(table.texts[1], table.texts[3]);
  EXPECT_EQ(table.ReadNameEntry(1).text, "Smith");
}

// ---------------------------------------------------------------- the work file

class WorkFile : public ::testing::Test {
 protected:
  // Throws if the file does not exist, so a test that forgets to write fails with the file's name.
  Bytes FileBytes() { return testkit::MemoryFile(files, kDir + "NAME2.NEW"); }
  MemoryFileServices files;
  WorkFileNameTable table{files, kDir, 3};
};

TEST_F(WorkFile, ComesIntoBeingWithTheFirstWrite) {
  EXPECT_FALSE(files.Exists(kDir + "NAME2.NEW"));
  table.WriteNameEntry(1, {"Smith", 0, 1, 0, 0});
  EXPECT_TRUE(files.Exists(kDir + "NAME2.NEW"));
  // One entry is 17 bytes of name and four 2-byte integers, 25 in all.
  EXPECT_EQ(FileBytes().size(), 25u);
  EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(WorkFile, HoldsEachEntryAsATwentyFiveByteRecord) {
  table.WriteNameEntry(1, {"Smith", 3, 1, 0x0102, -1});
  table.WriteNameEntry(2, {"ABCDEFGHIJKLMNOPQ", -32768, 2, 256, 32767});
  table.WriteNameEntry(3, {"", 0, 3, 0, 0});
  Bytes expected = testkit::ToBytes("Smith");
  expected.resize(17, 0);  // the 5 bytes and 12 NULs
  // The integers follow the name as uses, number, left, right, low byte first: 3 is 3, 0; 0x0102
  // is 2, 1; and -1 is 255, 255. In the second record -32768 becomes 0, 128.
  for (int b : {3, 0, 1, 0, 2, 1, 255, 255}) expected.push_back(static_cast<std::uint8_t>(b));
  const Bytes second = testkit::ToBytes("ABCDEFGHIJKLMNOPQ");
  expected.insert(expected.end(), second.begin(), second.end());
  for (int b : {0, 128, 2, 0, 0, 1, 255, 127}) expected.push_back(static_cast<std::uint8_t>(b));
  expected.insert(expected.end(), 17, 0);  // the empty name
  for (int b : {0, 0, 3, 0, 0, 0, 0, 0}) expected.push_back(static_cast<std::uint8_t>(b));
  EXPECT_EQ(FileBytes(), expected);
}

TEST_F(WorkFile, CutsANameToSeventeenBytes) {
  table.WriteNameEntry(1, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 1, 0, 0});
  EXPECT_EQ(table.ReadNameEntry(1).text, "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(FileBytes().size(), 25u);
  // Byte 17 is the low half of the use count, so a 1 there shows that the 18th letter of the name
  // did not spill into it.
  EXPECT_EQ(FileBytes()[17], 1);
}

TEST_F(WorkFile, ReadsANameOnlyFromItsSeventeenByteField) {
  // A name field without NUL followed by counts whose bytes are letters.
  Bytes record = testkit::ToBytes("ABCDEFGHIJKLMNOPQ" "RSTUVWXY");
  files.SetFile(kDir + "NAME2.NEW", record);
  EXPECT_EQ(table.ReadNameEntry(1), (NameEntry{"ABCDEFGHIJKLMNOPQ", 0x5352, 0x5554, 0x5756, 0x5958}));
  // Blanks after the NUL (a name field as KESTRL4A pads it) read the same.
  record = testkit::ToBytes(std::string("Smith\0", 6) + std::string(11, ' ') + std::string(8, '\0'));
  files.SetFile(kDir + "NAME2.NEW", record);
  EXPECT_EQ(table.ReadNameEntry(1).text, "Smith");
}

TEST_F(WorkFile, OverwritesALeftoverFileRecordByRecord) {
  // A work file left by a run that stopped early.
  Bytes leftover;
  for (const char* name : {"OLD1", "OLD2", "OLD3", "OLD4"}) {
    const auto bytes = EncodeWorkRecord({name, 9, 9, 9, 9});
    leftover.insert(leftover.end(), bytes.begin(), bytes.end());
  }
  files.SetFile(kDir + "NAME2.NEW", leftover);
  // The table has 3 entries but the old file has 4 records. Writing entry 2 replaces only its own
  // 25 bytes and does not shorten the file, so OLD1 and OLD4 remain.
  table.WriteNameEntry(2, {"New", 0, 2, 0, 0});
  const auto entries = testkit::WorkEntriesOf(FileBytes());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].text, "OLD1");
  EXPECT_EQ(entries[1], (NameEntry{"New", 0, 2, 0, 0}));
  EXPECT_EQ(entries[3].text, "OLD4");
}

TEST_F(WorkFile, EveryOperationClosesTheFileAgain) {
  table.WriteNameEntry(1, {"Smith", 0, 1, 0, 0});
  EXPECT_EQ(files.openHandles(), 0);
  table.ReadNameEntry(1);
  EXPECT_EQ(files.openHandles(), 0);
  table.CountNameUse(1);
  EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(WorkFile, CodecGivesBackTheEntry) {
  const NameEntry entry{"\x84hler", -2, 300, 7, 8};
  const auto bytes = EncodeWorkRecord(entry);
  EXPECT_EQ(DecodeWorkRecord(bytes), entry);
  // The name is 5 bytes long, so index 5 is its closing NUL and index 16 the last byte of the
  // field.
  EXPECT_EQ(bytes[5], 0);
  EXPECT_EQ(bytes[16], 0);
}

TEST(WorkFileOnHost, StoresEntriesInTheDatabaseDirectory) {
  // Declared first so that the directory is removed last, after the table and the file services
  // are gone.
  testkit::TempDir temp;
  auto files = MakeHostFileServices();
  WorkFileNameTable table(*files, temp.dosDirectory(), 2);
  table.WriteNameEntry(1, {"Smith", 0, 1, 0, 0});
  table.WriteNameEntry(2, {"Jones", 0, 2, 0, 0});
  table.CountNameUse(2);
  table.CountNameUse(2);
  EXPECT_EQ(table.ReadNameEntry(2), (NameEntry{"Jones", 2, 2, 0, 0}));
  // The services are released before the file is read directly, so the check sees what they left
  // on disk. The table must not be used after this point.
  files.reset();
  const auto entries = testkit::WorkEntriesOf(testkit::ReadHostFile(temp.file("NAME2.NEW")));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (NameEntry{"Smith", 0, 1, 0, 0}));
  EXPECT_EQ(entries[1], (NameEntry{"Jones", 2, 2, 0, 0}));
}

}  // namespace
}  // namespace k4
