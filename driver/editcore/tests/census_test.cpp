// The name load and the two counting passes.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"

namespace k4::test {
namespace {

using Log = std::vector<std::string>;
using Uses = std::vector<std::int16_t>;

// Name numbers start at 1 and the vector at 0, so element 0 holds the uses of name 1. The read
// goes through the NameTable interface, which lets the same expectation serve both stores.
std::vector<std::int16_t> UsesOf(NameTable& table) {
  std::vector<std::int16_t> uses;
  for (int k = 1; k <= table.size(); ++k) uses.push_back(table.ReadNameEntry(k).uses);
  return uses;
}

// --- LoadNames ---------------------------------------------------------------

TEST(LoadNames, FillsEachPositionWithItsCapitalisedNameAndNumber) {
  auto memory = MakeMemoryFileServices();
  const std::string seventeen = "ABCDEFGHIJKLMNOPQ";
  // Each name tests one rule of the text: mixed capitals after Mc, a name that fills all 17 bytes
  // with no terminator, a field of NULs that gives an empty name, text that ends at the first NUL
  // whatever follows it, and small letters in the file that still come out capitalised.
  PutDatabase(*memory,
              {"MCDONALD", RawName(seventeen), RawName(std::string(17, '\0')),
               RawName(std::string("SMITH\0JUNK", 10)), "o'brien"},
              {}, {});
  MemoryNameTable table(5);

  const OpenNameFile nameFile = OpenNameFileForLoad(*memory, kDir);
  EXPECT_EQ(nameFile.count, 5);
  const ByteString file = *memory->GetFile(kDir + "NAME2.DAT");
  EXPECT_TRUE(std::equal(nameFile.header.begin(), nameFile.header.end(), file.begin()));
  EXPECT_EQ(memory->openHandles(), 1) << "the name file stays open for the load";

  // A null progress pointer is allowed and loads quietly. LoadNames takes over the handle opened
  // above and closes it, which the next check confirms.
  LoadNames(*memory, nameFile, table, nullptr);
  EXPECT_EQ(memory->openHandles(), 0);
  const std::vector<std::string> expected = {"McDonald", "Abcdefghijklmnopq", "", "Smith", "O'Brien"};
  for (int k = 1; k <= 5; ++k) {
    // The second field is the use count, still 0 after a load, and the third is the name's number,
    // which equals its position until something sorts the table.
    EXPECT_EQ(table.ReadNameEntry(k), (NameEntry{expected[k - 1], 0, static_cast<std::int16_t>(k), 0, 0}))
        << "position " << k;
  }
}

TEST(LoadNames, WorkFileTableGetsTheSameEntries) {
  auto memory = MakeMemoryFileServices();
  PutDatabase(*memory, {"JONES", "DE LA CRUZ", "ISLE OF MAN"}, {}, {});
  WorkFileNameTable table(*memory, kDir, 3);
  // The particles keep their small letters even at the start of a name, as in "de La Cruz", so
  // capitalising is not just a matter of raising the first letter of each word.
  LoadNames(*memory, OpenNameFileForLoad(*memory, kDir), table, nullptr);
  EXPECT_EQ(table.ReadNameEntry(1), (NameEntry{"Jones", 0, 1, 0, 0}));
  EXPECT_EQ(table.ReadNameEntry(2), (NameEntry{"de La Cruz", 0, 2, 0, 0}));
  EXPECT_EQ(table.ReadNameEntry(3), (NameEntry{"Isle of Man", 0, 3, 0, 0}));
  EXPECT_EQ(memory->openHandles(), 0);
}

TEST(LoadNames, TellsEachStepBeforeItsNameIsRead) {
  auto memory = MakeMemoryFileServices();
  PutDatabase(*memory, {"A", "B", "C"}, {}, {});
  std::vector<std::string> log;
  ObservedFiles files(*memory, log);
  LoggedSteps steps(log, "step");
  MemoryNameTable table(3);
  LoadNames(files, OpenNameFileForLoad(files, kDir), table, &steps);
  // The first 21-byte read is the header, done by OpenNameFileForLoad. After that each step comes
  // before its read, and there is no second open because the load continues on the same handle.
  EXPECT_EQ(log, (Log{"open-bytes NAME2.DAT", "bytes NAME2.DAT 21", "step 1/3",
                               "bytes NAME2.DAT 21", "step 2/3", "bytes NAME2.DAT 21", "step 3/3",
                               "bytes NAME2.DAT 21"}));
}

TEST(LoadNames, NameCountZeroReadsNothingAfterTheHeader) {
  auto memory = MakeMemoryFileServices();
  PutDatabase(*memory, {}, {}, {});
  std::vector<std::string> log;
  ObservedFiles files(*memory, log);
  LoggedSteps steps(log, "step");
  MemoryNameTable table(0);
  const OpenNameFile nameFile = OpenNameFileForLoad(files, kDir);
  EXPECT_EQ(nameFile.count, 0);
  // The sink is given but not called, since there is no name to step through. The load must still
  // close the handle, which is why openHandles is checked even here.
  LoadNames(files, nameFile, table, &steps);
  EXPECT_EQ(log, (Log{"open-bytes NAME2.DAT", "bytes NAME2.DAT 21"}));
  EXPECT_EQ(memory->openHandles(), 0);
}

TEST(LoadNames, NameFileShorterThanItsCountEndsTheRunAtTheMissingName) {
  auto memory = MakeMemoryFileServices();
  testkit::DatabaseSpec db;
  db.names = {"ADAMS", "BAKER"};
  // The header claims one name more than the file holds. Opening accepts that, as the refusal
  // covers headers that count too few, so the shortfall shows up when the third name is read.
  db.nameFile.countText = " 3";
  testkit::WriteDatabase(db, *memory, kDir);
  std::vector<std::string> log;
  LoggedSteps steps(log, "step");
  MemoryNameTable table(3);
  const OpenNameFile nameFile = OpenNameFileForLoad(*memory, kDir);
  EXPECT_THROW(LoadNames(*memory, nameFile, table, &steps), FileError);
  // The third step is logged although its read fails, because the step is told first.
  EXPECT_EQ(log, (Log{"step 1/3", "step 2/3", "step 3/3"}));
  EXPECT_EQ(table.ReadNameEntry(2).text, "Baker") << "names before the end stay loaded";
}

TEST(LoadNames, PartialLastRecordIsAnError) {
  auto memory = MakeMemoryFileServices();
  testkit::DatabaseSpec db;
  db.names = {"ADAMS", "BAKER"};
  // The header and two names take 3 * 21 = 63 bytes. Cut to 62, the file lacks the last byte of
  // name 2, and a short read must not pass as a whole name.
  db.nameFile.cutTo = 3 * 21 - 1;
  testkit::WriteDatabase(db, *memory, kDir);
  MemoryNameTable table(2);
  // This call stands outside EXPECT_THROW: the header counts 2 names and the file does not hold
  // more, so the open must succeed and the error must come from the load.
  const OpenNameFile nameFile = OpenNameFileForLoad(*memory, kDir);
  EXPECT_THROW(LoadNames(*memory, nameFile, table, nullptr), FileError);
}

// A header that counts fewer names than the file holds (0, blank, negative
// or just too few) would have the names past its count dropped from the new
// name file: the load is refused before any name is read, naming the count
// and the names held. A count that matches, or a file that holds only part
// of a record past it, loads.
TEST(OpenNameFileForLoad, AHeaderThatCountsFewerNamesThanTheFileHoldsIsRefused) {
  struct Case {
    const char* countText;
    int extraBytes;        // past the five whole records
    const char* refusal;   // null: loads
  };
  // Five names and the header make 126 bytes. With 20 more the file has 146, which is still six
  // whole 21-byte records, so it holds 5 names: " 5" loads and " 4" is refused with the same
  // message as without the extra bytes. A blank count is read as 0.
  const Case cases[] = {
      {"0", 0, "the header counts 0 names, but the file holds 5"},
      {"", 0, "the header counts 0 names, but the file holds 5"},
      {"-3", 0, "the header counts -3 names, but the file holds 5"},
      {" 4", 0, "the header counts 4 names, but the file holds 5"},
      {" 4", 20, "the header counts 4 names, but the file holds 5"},
      {" 5", 0, nullptr},
      {" 5", 20, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.countText + "' +" + std::to_string(c.extraBytes));
    auto memory = MakeMemoryFileServices();
    testkit::DatabaseSpec db;
    db.names = {"ADAMS", "BAKER", "CARTER", "DAVIS", "EVANS"};
    db.nameFile.countText = c.countText;
    testkit::WriteDatabase(db, *memory, kDir);
    // The extra bytes are appended after the database is written, so the header and the five names
    // stay as the spec made them.
    ByteString bytes = *memory->GetFile(kDir + "NAME2.DAT");
    bytes.insert(bytes.end(), static_cast<std::size_t>(c.extraBytes), 'x');
    memory->SetFile(kDir + "NAME2.DAT", bytes);
    std::vector<std::string> log;
    ObservedFiles files(*memory, log);
    if (c.refusal == nullptr) {
      const OpenNameFile nameFile = OpenNameFileForLoad(files, kDir);
      EXPECT_EQ(nameFile.count, 5);
      // On success the caller owns the open handle. LoadNames would close it, but it is not run
      // here, so the test does so itself.
      memory->Close(nameFile.handle);
      continue;
    }
    try {
      OpenNameFileForLoad(files, kDir);
      // Reached if the open does not throw. The failure is noted without ending the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "loaded";
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), "load");
      EXPECT_EQ(e.dosName(), kDir + "NAME2.DAT");
      EXPECT_EQ(e.reason(), std::string(c.refusal) + "; the names past the count would be lost, so nothing has been "
                                                     "changed");
    }
    // The refusal rests on the header and on a count of held names that needs no further logged
    // read. The handle must be closed before the throw, as the caller gets none to close.
    EXPECT_EQ(log, (Log{"open-bytes NAME2.DAT", "bytes NAME2.DAT 21"})) << "no name read";
    EXPECT_EQ(memory->openHandles(), 0);
  }
}

TEST(OpenNameFileForLoad, MissingOrHeaderlessFileIsAnError) {
  auto memory = MakeMemoryFileServices();
  EXPECT_THROW(OpenNameFileForLoad(*memory, kDir), FileError);
  // One byte short of the 21-byte header. The first call above covers the case of no file at all.
  memory->SetFile(kDir + "NAME2.DAT", ByteString(20, ' '));
  EXPECT_THROW(OpenNameFileForLoad(*memory, kDir), FileError);
}

// --- Counting passes -----------------------------------------------------------

// Four names; every rule of the count appears once at least.
struct CountingFixture {
  std::unique_ptr<MemoryFileServices> memory = MakeMemoryFileServices();
  CountingFixture() {
    // Each record is a status followed by {slot, name number} pairs. The numbers 0, -1, 5, 32767
    // and -32768 fall outside 1 to 4 and must be passed over. Individuals give names 1 to 4 the
    // uses 1, 2, 1, 2; the marriages add 1, 1, 0, 2.
    PutDatabase(*memory, {"ADAMS", "BAKER", "CARTER", "DAVIS"},
                    {
                        {' ', {{1, 1}, {2, 2}, {24, 2}}},                   // name 2 twice
                        {'D', {{1, 1}, {2, 1}, {13, 3}}},                   // deleted: nothing
                        {'d', {{5, 0}, {6, 3}, {7, -1}, {8, 5}, {22, 4}}},  // small d counts
                        {'X', {{23, 4}, {9, 32767}, {10, -32768}}},
                    },
                    {
                        {' ', {{1, 1}, {2, 4}, {3, 4}, {4, 0}, {5, -3}}},
                        {'D', {{2, 2}, {5, 2}}},
                        {'d', {{5, 2}}},
                    });
  }
};

TEST(CountUses, CountsLiveSlotsInRangeOnly) {
  CountingFixture fx;
  MemoryNameTable table(4);
  // The entries are filled by hand, not loaded, so that the whole of entry 3 can be compared
  // afterwards and a pass that touched its text or number would show.
  for (int k = 1; k <= 4; ++k) table.WriteNameEntry(k, {"N" + std::to_string(k), 0, static_cast<std::int16_t>(k), 0, 0});
  NullProgress quiet;
  CountIndividualUses(*fx.memory, kDir, 4, table, quiet);
  EXPECT_EQ(UsesOf(table), (Uses{1, 2, 1, 2}));
  CountMarriageUses(*fx.memory, kDir, 3, table, quiet);
  // The marriage pass adds to what the individual pass left and does not start again: 1+1, 2+1,
  // 1+0 and 2+2.
  EXPECT_EQ(UsesOf(table), (Uses{2, 3, 1, 4}));
  EXPECT_EQ(table.ReadNameEntry(3), (NameEntry{"N3", 1, 3, 0, 0})) << "only the use count changes";
  EXPECT_EQ(fx.memory->openHandles(), 0);
}

// A table that only notes which name numbers were counted, in order.
class CountedNumbers : public NameTable {
 public:
  // The size is what tells the passes which numbers are in range; with 4 here, the fixture's slot
  // holding 5 must not reach CountNameUse.
  explicit CountedNumbers(int n) : n_(n) {}
  int size() const override { return n_; }
  NameEntry ReadNameEntry(int) override { ADD_FAILURE() << "the count reads no entry"; return {}; }
  void WriteNameEntry(int, const NameEntry&) override { ADD_FAILURE() << "the count writes no entry"; }
  // Takes down any number without checking it, so a number out of range that a pass let through
  // would appear in the list.
  void CountNameUse(int nameNumber) override { counted.push_back(nameNumber); }
  std::vector<int> counted;

 private:
  int n_;
};

TEST(CountUses, VisitsSlotsInSlotOrderAndCountsOnlyThroughCountNameUse) {
  CountingFixture fx;
  CountedNumbers table(4);
  NullProgress quiet;
  CountIndividualUses(*fx.memory, kDir, 4, table, quiet);
  // Record 1 gives 1, 2, 2 from slots 1, 2 and 24; record 3 gives 3, 4 from slots 6 and 22; record
  // 4 gives the last 4 from slot 23. The deleted record 2 leaves no trace.
  EXPECT_EQ(table.counted, (std::vector<int>{1, 2, 2, 3, 4, 4}));
  // Emptied so that the next list shows the marriage pass alone.
  table.counted.clear();
  CountMarriageUses(*fx.memory, kDir, 3, table, quiet);
  EXPECT_EQ(table.counted, (std::vector<int>{1, 4, 4, 2}));
}

// The work file table keeps its entries on disk, so this checks that its CountNameUse adds up
// across both passes to the same totals as the memory table.
TEST(CountUses, WorkFileTableCountsTheSame) {
  CountingFixture fx;
  WorkFileNameTable table(*fx.memory, kDir, 4);
  for (int k = 1; k <= 4; ++k) table.WriteNameEntry(k, {"N", 0, static_cast<std::int16_t>(k), 0, 0});
  NullProgress quiet;
  CountIndividualUses(*fx.memory, kDir, 4, table, quiet);
  CountMarriageUses(*fx.memory, kDir, 3, table, quiet);
  EXPECT_EQ(UsesOf(table), (Uses{2, 3, 1, 4}));
}

TEST(CountUses, SmallerTableLeavesSlotsAboveItsSizeUncounted) {
  CountingFixture fx;
  MemoryNameTable table(2);
  NullProgress quiet;
  CountIndividualUses(*fx.memory, kDir, 4, table, quiet);
  CountMarriageUses(*fx.memory, kDir, 3, table, quiet);
  // Names 3 and 4 are in the records but above the table's size, so they are treated like any
  // number out of range, while names 1 and 2 keep their full totals from both files.
  EXPECT_EQ(UsesOf(table), (Uses{2, 3}));
}

TEST(CountUses, NameCountZeroCountsNothing) {
  CountingFixture fx;
  MemoryNameTable table(0);
  std::vector<std::string> log;
  LoggedSteps steps(log, "step");
  CountIndividualUses(*fx.memory, kDir, 4, table, steps);
  CountMarriageUses(*fx.memory, kDir, 3, table, steps);
  // Four individuals and three marriages make the 7 steps. An empty table puts every slot out of
  // range but does not cut the passes short.
  EXPECT_EQ(log.size(), 7u) << "every record is still read with its step";
}

TEST(CountUses, OnlyTheCountedRecordsAreReadEachAfterItsStep) {
  CountingFixture fx;
  std::vector<std::string> log;
  ObservedFiles files(*fx.memory, log);
  LoggedSteps indiv(log, "indiv");
  LoggedSteps marr(log, "marr");
  MemoryNameTable table(4);
  // Counts below the file's records: the pass stops at its count.
  CountIndividualUses(files, kDir, 2, table, indiv);
  CountMarriageUses(files, kDir, 1, table, marr);
  // Step i reads file record i + 1, so the first individual is record 2 of INDIV2.DAT and the
  // first marriage record 2 of MARR2.DAT. A count of 2 therefore ends at file record 3, though the
  // fixture has more.
  EXPECT_EQ(log, (Log{"indiv 1/2", "read INDIV2.DAT 2", "indiv 2/2", "read INDIV2.DAT 3",
                               "marr 1/1", "read MARR2.DAT 2"}));
}

TEST(CountUses, RecordCountZeroShowsNoStepAndReadsNothing) {
  // With neither file present, a pass that opened its file before looking at the count would throw
  // here.
  auto memory = MakeMemoryFileServices();  // no INDIV2.DAT or MARR2.DAT at all
  std::vector<std::string> log;
  LoggedSteps steps(log, "step");
  MemoryNameTable table(3);
  CountIndividualUses(*memory, kDir, 0, table, steps);
  CountMarriageUses(*memory, kDir, 0, table, steps);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(UsesOf(table), (Uses{0, 0, 0}));
}

TEST(CountUses, MissingFileEndsTheRun) {
  auto memory = MakeMemoryFileServices();
  MemoryNameTable table(1);
  NullProgress quiet;
  // One record is asked for, so the pass has to go to the file; compare the count of zero above,
  // where a missing file does no harm.
  EXPECT_THROW(CountIndividualUses(*memory, kDir, 1, table, quiet), FileError);
  EXPECT_THROW(CountMarriageUses(*memory, kDir, 1, table, quiet), FileError);
}

// --- The split by file and slot -------------------------------------------------

// Three names: name 2 in individual slots 1 and 24 and in marriage slot 3 of
// two marriages; a deleted record of each file; slots holding 0, -1 and
// N + 1 = 4 beside them.
struct SplitFixture {
  std::unique_ptr<MemoryFileServices> memory = MakeMemoryFileServices();
  SplitFixture() {
    // The deleted records use slots and names that would show if counted: the second individual
    // would add slot 3 to name 3, and the second marriage would add slot 1 to it. Name 2 sits in
    // marriage slot 3 twice, which tells the use count (2) apart from the slot mask (one bit).
    PutDatabase(*memory, {"ADAMS", "BAKER", "CARTER"},
                {
                    {' ', {{1, 2}, {24, 2}, {5, 0}, {6, -1}, {7, 4}}},
                    {'D', {{1, 1}, {3, 3}, {24, 3}}},
                    {'d', {{10, 3}, {24, 1}}},
                },
                {
                    {' ', {{1, -1}, {3, 2}, {5, 4}}},
                    {'D', {{3, 1}, {1, 3}}},
                    {' ', {{3, 2}, {4, 3}}},
                });
  }
};

// Slot s is bit s - 1, so Slot(1) is 1 and Slot(24) is 0x800000. Slots start at 1; a 0 would make
// the shift negative.
constexpr std::uint32_t Slot(int s) { return std::uint32_t{1} << (s - 1); }

// What the rules give for the split fixture, name by name (element 0 unused).
const std::vector<NameUseSplit> kSplitFixtureUses = {
    {},
    {.individualUses = 1, .marriageUses = 0, .individualSlots = Slot(24), .marriageSlots = 0},
    {.individualUses = 2, .marriageUses = 2, .individualSlots = Slot(1) | Slot(24), .marriageSlots = Slot(3)},
    {.individualUses = 1, .marriageUses = 1, .individualSlots = Slot(10), .marriageSlots = Slot(4)},
};

void ExpectSplit(const std::vector<NameUseSplit>& split, const std::vector<NameUseSplit>& expected) {
  // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves this helper
  // but not the test that called it.
  ASSERT_EQ(split.size(), expected.size());
  for (std::size_t k = 0; k < split.size(); ++k) {
    SCOPED_TRACE("name " + std::to_string(k));
    EXPECT_EQ(split[k].individualUses, expected[k].individualUses);
    EXPECT_EQ(split[k].marriageUses, expected[k].marriageUses);
    EXPECT_EQ(split[k].individualSlots, expected[k].individualSlots);
    EXPECT_EQ(split[k].marriageSlots, expected[k].marriageSlots);
  }
}

TEST(CountUses, SplitsEachCountedUseByFileAndSlot) {
  SplitFixture fx;
  MemoryNameTable table(3);
  NullProgress quiet;
  std::vector<NameUseSplit> split;  // grown by the first pass
  CountIndividualUses(*fx.memory, kDir, 3, table, quiet, &split);
  // Three names need four elements, as the vector is indexed by name number and element 0 stays
  // unused.
  ASSERT_EQ(split.size(), 4u);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(split[static_cast<std::size_t>(k)].marriageUses, 0) << "name " << k << " after the individuals";
    EXPECT_EQ(split[static_cast<std::size_t>(k)].individualUses, table.ReadNameEntry(k).uses) << "name " << k;
  }
  CountMarriageUses(*fx.memory, kDir, 3, table, quiet, &split);
  // The second pass adds to the vector the first one filled, so the individual figures must still
  // be there. Name 2 ends with 2 + 2 = 4 uses, matching the table.
  ExpectSplit(split, kSplitFixtureUses);
  EXPECT_EQ(UsesOf(table), (Uses{1, 4, 2}));
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(split[static_cast<std::size_t>(k)].uses(), table.ReadNameEntry(k).uses) << "name " << k;
  }
}

TEST(CountUses, SplitOfTheCountingFixtureAgreesWithTheTable) {
  CountingFixture fx;
  MemoryNameTable table(4);
  NullProgress quiet;
  std::vector<NameUseSplit> split;
  CountIndividualUses(*fx.memory, kDir, 4, table, quiet, &split);
  CountMarriageUses(*fx.memory, kDir, 3, table, quiet, &split);
  // In each row come the individual uses, the marriage uses and the two slot masks. Name 4, for
  // example, has two uses from individual slots 22 and 23 and two from slots 2 and 3 of one
  // marriage.
  ExpectSplit(split, {{},
                      {1, 1, Slot(1), Slot(1)},
                      {2, 1, Slot(2) | Slot(24), Slot(5)},
                      {1, 0, Slot(6), 0},
                      {2, 2, Slot(22) | Slot(23), Slot(2) | Slot(3)}});
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(split[static_cast<std::size_t>(k)].uses(), table.ReadNameEntry(k).uses);
}

TEST(CountUses, SplitCountsPastTheTablesLimit) {
  // 1700 individuals with name 1 in all 24 slots: 40800 uses, more than a
  // use count of the table holds.
  const int records = 1700;
  // Table use counts are 16-bit and end at 32767, below the 24 * 1700 = 40800 reached here. The
  // test therefore checks the split alone and does not compare it with the table.
  auto memory = MakeMemoryFileServices();
  Rec full;
  for (int s = 1; s <= 24; ++s) full.slots[s] = 1;
  PutDatabase(*memory, {"ADAMS"}, std::vector<Rec>(records, full), {{' ', {{1, 1}}}});
  MemoryNameTable table(1);
  NullProgress quiet;
  std::vector<NameUseSplit> split;
  CountIndividualUses(*memory, kDir, records, table, quiet, &split);
  CountMarriageUses(*memory, kDir, 1, table, quiet, &split);
  EXPECT_EQ(split[1].individualUses, 24 * records);
  EXPECT_EQ(split[1].marriageUses, 1);
  EXPECT_EQ(split[1].uses(), 24 * records + 1);
  // All 24 low bits are set, one for each slot. Repeating a slot over 1700 records sets the same
  // bit again and does not carry into the next.
  EXPECT_EQ(split[1].individualSlots, 0xFFFFFFu);
  EXPECT_EQ(split[1].marriageSlots, Slot(1));
}

// --- RunCensus -----------------------------------------------------------------

// Both variants, by the store they keep the table in.
struct VariantCase {
  const char* name;
  // A maker rather than a ready variant, so each use starts with a fresh one that holds no table
  // from an earlier run.
  std::unique_ptr<NameFileVariant> (*make)();
  // Tells the tests whether NAME2.NEW is expected and which order of reads applies.
  bool workFile;
};
// The order matters: ReadsTheCountsInTheVariantsOrder picks the memory variant as element 0 and
// the work file variant as element 1.
const VariantCase kVariants[] = {{"memory", MakeMemoryVariant, false}, {"work file", MakeWorkFileVariant, true}};

TEST(RunCensus, LoadsAndCountsAWholeDatabaseInEitherStore) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    CountingFixture fx;
    // Too long and holding an old value on purpose. RunCensus must leave five elements for four
    // names, and name 2 must end with 2 individual uses, not 5 + 2 = 7.
    std::vector<NameUseSplit> split(9);  // replaced, not added to
    split[2].individualUses = 5;
    CensusOptions options;
    options.split = &split;
    MemoryFileServices& memory = *fx.memory;
    // The variant owns the table that census.table points to, so it is kept in a variable that
    // outlives the reads below.
    const auto variant = v.make();
    const Census census = RunCensus(memory, kDir, *variant, options);
    EXPECT_EQ(census.nameCount, 4);
    EXPECT_EQ(census.individualCount, 4);
    EXPECT_EQ(census.marriageCount, 3);
    const ByteString name = *memory.GetFile(kDir + "NAME2.DAT");
    EXPECT_TRUE(std::equal(census.header.begin(), census.header.end(), name.begin()));
    ASSERT_NE(census.table, nullptr);
    ASSERT_EQ(census.table->size(), 4);
    EXPECT_EQ(UsesOf(*census.table), (Uses{2, 3, 1, 4}));
    EXPECT_EQ(census.table->ReadNameEntry(3), (NameEntry{"Carter", 1, 3, 0, 0}));
    ASSERT_EQ(split.size(), 5u);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(split[static_cast<std::size_t>(k)].uses(), census.table->ReadNameEntry(k).uses) << "name " << k;
    }
    EXPECT_EQ(split[2].individualUses, 2);
    EXPECT_EQ(split[4].marriageSlots, Slot(2) | Slot(3));
    EXPECT_EQ(memory.openHandles(), 0);
    // After a work file census NAME2.NEW stays on disk, since it is the table itself; the memory
    // variant leaves no such file.
    EXPECT_EQ(memory.Exists(kDir + "NAME2.NEW"), v.workFile);
  }
}

// The memory variant reads the name file first and loads quietly; the work
// file variant reads the record counts first and steps the load.
TEST(RunCensus, ReadsTheCountsInTheVariantsOrder) {
  struct Case {
    const VariantCase& variant;
    std::vector<std::string> opens;
    std::vector<std::string> loadSteps;
  };
  // Both runs are given a load sink, yet the memory variant expects no steps from it: the
  // variant's loadShowsProgress decides whether the load uses it.
  const std::vector<Case> cases = {
      {kVariants[0], {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}, {}},
      {kVariants[1], {"INDIV2.DAT", "MARR2.DAT", "NAME2.DAT"}, {"load 1/4", "load 2/4", "load 3/4", "load 4/4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant.name);
    CountingFixture fx;
    // File events and load steps share one log, and the loops below pick them apart by prefix.
    std::vector<std::string> log;
    ObservedFiles files(*fx.memory, log);
    LoggedSteps load(log, "load");
    CensusOptions options;
    options.load = &load;
    // The variant here is a temporary that is gone after this statement, and its table with it.
    // That is allowed because the returned census is dropped and the log alone is examined.
    RunCensus(files, kDir, *c.variant.make(), options);
    std::vector<std::string> opens;
    // "open-bytes " is 11 characters long, so substr(11) leaves the file name. The opens listed
    // are those that read the headers; the counting passes appear in the log as "read" entries.
    for (const std::string& e : log)
      if (e.rfind("open-bytes ", 0) == 0) opens.push_back(e.substr(11));
    EXPECT_EQ(opens, c.opens);
    std::vector<std::string> steps;
    for (const std::string& e : log)
      if (e.rfind("load ", 0) == 0) steps.push_back(e);
    EXPECT_EQ(steps, c.loadSteps);
  }
}

TEST(StartCensus, LoadsWithoutCountingAndCallsBackOnceTheNamesAreIn) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    CountingFixture fx;
    std::vector<std::string> log;
    ObservedFiles files(*fx.memory, log);
    const auto variant = v.make();
    const Census census = StartCensus(files, kDir, *variant, nullptr, [&] { log.push_back("loaded"); });
    // Copied before the table is looked at, because a work file table reads through the same
    // observed files and could add entries that do not belong to the start.
    const Log started = log;
    EXPECT_EQ(census.individualCount, 4);
    EXPECT_EQ(census.marriageCount, 3);
    // The names are in but no record has been counted, so each use count is still 0.
    EXPECT_EQ(UsesOf(*census.table), (Uses{0, 0, 0, 0}));
    EXPECT_EQ(census.table->ReadNameEntry(4), (NameEntry{"Davis", 0, 4, 0, 0}));

    // The callback must have run exactly once; the iterator found next splits the log into before
    // and after, and would be the end of the log if it had not run.
    ASSERT_EQ(std::count(started.begin(), started.end(), "loaded"), 1);
    const auto loaded = std::find(started.begin(), started.end(), "loaded");
    EXPECT_EQ(std::count(started.begin(), loaded, "bytes NAME2.DAT 21"), 5) << "the header and four names before";
    EXPECT_EQ(std::count(loaded, started.end(), "bytes NAME2.DAT 21"), 0);
    const auto counts = std::find(started.begin(), started.end(), "open-bytes INDIV2.DAT");
    ASSERT_NE(counts, started.end());
    // Both iterators point into the same log, so comparing them compares the order of the events.
    EXPECT_EQ(counts > loaded, !v.workFile) << "the record counts after the names in memory, before in the work file";
    // Opening the files for their record counts is allowed, but reading any individual or marriage
    // record would mean that counting had begun.
    for (const std::string& e : started) {
      EXPECT_TRUE(e.rfind("read INDIV2.DAT", 0) != 0 && e.rfind("read MARR2.DAT", 0) != 0) << e;
    }
  }
}

// Refused before the store is made: no work file, nothing written.
TEST(RunCensus, ANameFileWithNamesPastItsCountChangesNothing) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    auto memory = MakeMemoryFileServices();
    testkit::DatabaseSpec db;
    db.names = {"ADAMS", "BAKER", "CARTER"};
    // The header counts 1 name while the file holds 3, so the load is refused. The work file
    // variant has read the record counts by then, but must not have made NAME2.NEW yet.
    db.nameFile.countText = " 1";
    testkit::WriteDatabase(db, *memory, kDir);
    const ByteString before = *memory->GetFile(kDir + "NAME2.DAT");
    EXPECT_THROW(RunCensus(*memory, kDir, *v.make()), FileError);
    EXPECT_EQ(*memory->GetFile(kDir + "NAME2.DAT"), before);
    EXPECT_FALSE(memory->Exists(kDir + "NAME2.NEW"));
    EXPECT_EQ(memory->openHandles(), 0);
  }
}

TEST(RunCensus, MissingIndividualFileFailsBeforeOrAfterTheLoad) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    auto memory = MakeMemoryFileServices();
    PutDatabase(*memory, {"ADAMS"}, {}, {});
    // The database has no individuals, but the file is still needed because the number of records
    // is read from it.
    memory->Delete(kDir + "INDIV2.DAT");
    std::vector<std::string> log;
    ObservedFiles files(*memory, log);
    EXPECT_THROW(RunCensus(files, kDir, *v.make()), FileError);
    const bool loaded = std::find(log.begin(), log.end(), "open-bytes NAME2.DAT") != log.end();
    // The memory variant opens the name file first and fails afterwards; the work file variant
    // fails on the record counts before it gets to the name file, and so before making a work
    // file.
    EXPECT_EQ(loaded, !v.workFile);
    EXPECT_EQ(memory->Exists(kDir + "NAME2.NEW"), false);
  }
}

}  // namespace
}  // namespace k4::test
