// The census as the browser shows it: every name with the uses counted over
// the live individuals and marriages, after the first sort.
#include <gtest/gtest.h>

#include "driver/browser.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using testkit::DatabaseSpec;
using testkit::NameSpec;

// Name numbers: 1 DAVIS, 2 BAKER, 3 ADAMS, 4 CLARK, 5 a 17-byte field with
// no NUL, 6 a field of 17 NULs (the empty name).
DatabaseSpec CensusDatabase() {
  DatabaseSpec db;
  db.names = {"DAVIS", "BAKER", "ADAMS", "CLARK",
              NameSpec::RawField(testkit::ToBytes("WXYZWXYZWXYZWXYZW")), NameSpec::RawField(Bytes(17, 0))};
  db.individuals = {
      Person({{1, 3}, {2, 3}, {3, 2}}),             // Adams twice, Baker
      Person({{1, 4}, {2, 1}}, 'D'),                // deleted: nothing
      Person({{1, 4}}, 'd'),                        // small d counts: Clark
      Person({{1, 0}, {2, 7}, {3, -1}, {24, 1}}),   // only slot 24 names one: Davis
      Person({{1, -32768}, {5, 32767}, {6, 5}}),    // the long name
  };
  db.marriages = {
      Couple({{1, 2}, {5, 2}}),  // Baker twice
      Couple({{1, 3}}, 'D'),     // deleted
      Couple({{3, 1}}, 'd'),     // Davis
      Couple({{2, 9}, {4, 6}}),  // out of range; the empty name
  };
  return db;
}

class Census : public testing::TestWithParam<Program> {};

TEST_P(Census, BrowserShowsEachNameWithItsUsesInKeyOrder) {
  ProgramRun run(GetParam());
  run.Database(CensusDatabase());
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());  // the browser waits for a key
  const PageShot page = run.Shown();
  EXPECT_EQ(page.page, 0);
  const std::vector<std::string> cells = {" 1 ", "Adams 2 ", "Baker 3 ", "Clark 1 ", "Davis 2 ",
                                          "Wxyzwxyzwxyzwxyzw 1 "};
  for (int row = 1; row <= 20; ++row) {
    const std::string text = row <= 6 ? cells[row - 1] : "";
    EXPECT_EQ(page.Text(row), RowOf({{1, text}})) << "row " << row;
    std::string attrs(80, kNormal);
    if (row == 1) attrs.replace(0, text.size(), std::string(text.size(), kHighlight));
    EXPECT_EQ(page.Attrs(row), attrs) << "row " << row;
  }
  EXPECT_EQ(page.Text(21), RowOf({}));
  EXPECT_EQ(page.Text(22), RowOf({{5, "Use <PageUp>, <PageDown> to view names, \x18 \x19 \x1A \x1B to high light names,"}}));
  EXPECT_EQ(page.Text(23), RowOf({{10, "<Esc> to quit, <Ctrl-F10> to delete the highlighted name,"}}));
  EXPECT_EQ(page.Text(24), RowOf({{8, "and <Home> and <End> to go to the beginning and end of names."}}));
  EXPECT_EQ(page.Text(25), RowOf({}));
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(page.Attrs(row), std::string(80, kNormal));
}

TEST_P(Census, CountingReadsEachRecordOnceAndWritesNothing) {
  ProgramRun run(GetParam());
  run.Database(CensusDatabase());
  const Bytes individuals = run.File("INDIV2.DAT"), marriages = run.File("MARR2.DAT");
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());
  int reads = 0;
  for (const auto& e : run.files.On("INDIV2.DAT")) {
    EXPECT_NE(e.op, "WriteRecord");
    reads += e.op == "ReadRecord";
  }
  EXPECT_EQ(reads, 5);
  reads = 0;
  for (const auto& e : run.files.On("MARR2.DAT")) {
    EXPECT_NE(e.op, "WriteRecord");
    reads += e.op == "ReadRecord";
  }
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(run.File("INDIV2.DAT"), individuals);
  EXPECT_EQ(run.File("MARR2.DAT"), marriages);
}

TEST_P(Census, NoIndividualsAndNoMarriagesCountsNothing) {
  ProgramRun run(GetParam());
  DatabaseSpec db;
  db.names = {"ONE", "TWO"};
  run.Database(db);
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());
  EXPECT_EQ(run.Shown().Text(1), RowOf({{1, "One 0 "}}));
  EXPECT_EQ(run.Shown().Text(2), RowOf({{1, "Two 0 "}}));
}

INSTANTIATE_TEST_SUITE_P(Programs, Census, testing::Values(Program::kA, Program::kB), ParamName);

TEST(CellText, NameThenTheCountAsBasicPrintsIt) {
  struct Case {
    const char* text;
    int uses;
    const char* cell;
  };
  const Case cases[] = {{"Smith", 0, "Smith 0 "},
                        {"Smith", 12345, "Smith 12345 "},
                        {"Smith", -7, "Smith-7 "},
                        {"", 3, " 3 "},
                        {"X", -32768, "X-32768 "}};
  for (const Case& c : cases) {
    NameEntry e;
    e.text = c.text;
    e.uses = static_cast<std::int16_t>(c.uses);
    EXPECT_EQ(CellText(e), c.cell);
  }
}

}  // namespace
}  // namespace k4::drivertest
