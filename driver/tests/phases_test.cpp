// The phases of a whole run in their order, each in its phase window at its
// place, the start-up reads in each program's order, the progress left on
// the phase pages, the beep and the end.
#include <gtest/gtest.h>

#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using testkit::DatabaseSpec;

DatabaseSpec ThreeNames() {
  DatabaseSpec db;
  db.names = {"SMITH", "JONES", "BROWN"};
  db.individuals = {Person({{1, 1}, {2, 2}}), Person({{1, 3}})};
  db.marriages = {Couple({{1, 1}})};
  return db;
}

struct Phase {
  std::string message;
  int left;
};

// The framed one-line window of a phase on rows 21 to 23, as drawn over
// `under`: single line frame in 14 on 1, the message in 15 on 1.
void ExpectPhaseWindow(const PageShot& page, const PageShot& under, const Phase& phase) {
  const int width = static_cast<int>(phase.message.size()) + 4;
  const int l = phase.left - 1;
  std::string top = under.Text(21), mid = under.Text(22), bottom = under.Text(23);
  top.replace(l, width, "\xDA" + std::string(width - 2, '\xC4') + "\xBF");
  mid.replace(l, width, "\xB3 " + phase.message + " \xB3");
  bottom.replace(l, width, "\xC0" + std::string(width - 2, '\xC4') + "\xD9");
  EXPECT_EQ(page.Text(21), top) << phase.message;
  EXPECT_EQ(page.Text(22), mid) << phase.message;
  EXPECT_EQ(page.Text(23), bottom) << phase.message;
  std::string midAttrs = under.Attrs(22);
  midAttrs.replace(l, width, std::string(width, 0x1F));
  midAttrs[l] = midAttrs[l + width - 1] = 0x1E;
  EXPECT_EQ(page.Attrs(21).substr(l, width), std::string(width, 0x1E)) << phase.message;
  EXPECT_EQ(page.Attrs(22), midAttrs) << phase.message;
  EXPECT_EQ(page.Attrs(23).substr(l, width), std::string(width, 0x1E)) << phase.message;
}

class Phases : public testing::TestWithParam<Program> {};

TEST_P(Phases, EveryPhaseWindowOpensOnceInOrderAtItsPlace) {
  ProgramRun run(GetParam());
  run.Database(ThreeNames());
  PageSwitchRecorder pages(run.video(), &run.console.speaker);
  run.Watch(pages);
  run.keys().Key(keys::kF1).Key(keys::kEsc);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.status, 0);

  const std::vector<Phase> expected = {
      {"Gathering information", 28},
      {"Search each individual and count the names", 17},
      {"Search the marriages and count the names", 18},
      {"Alphabetizing the names", 27},
      {"Alphabetizing the names", 27},
      {"Developing new left and right links", 21},
      {"Writing the new NAME2.DAT file", 23}};
  // Every window goes up from page 0 to page 1 and comes down again.
  ASSERT_EQ(pages.switches.size(), 2 * expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const auto& up = pages.switches[2 * k];
    const auto& down = pages.switches[2 * k + 1];
    EXPECT_EQ(up.shown.page, 1);
    EXPECT_EQ(down.shown.page, 0);
    ExpectPhaseWindow(up.shown, up.left, expected[k]);
  }
  // The title screen lies under the start-up windows; the closing windows
  // lie over the page cleared in the normal colours after the browser.
  EXPECT_EQ(pages.switches[0].left.Text(1), std::string(80, '\xB2'));
  EXPECT_EQ(pages.switches[8].left.Text(1), RowOf({}));
  EXPECT_EQ(pages.switches[8].left.Attrs(1), std::string(80, kNormal));

  // The end: page 0 cleared in the plain colours.
  const PageShot end = run.Shown();
  EXPECT_EQ(end.page, 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(end.Text(row), RowOf({}));
    EXPECT_EQ(end.Attrs(row), std::string(80, kPlain));
  }
}

TEST_P(Phases, CountingPassesLeaveTheirProgressRowsBlankedInNormalColours) {
  ProgramRun run(GetParam());
  run.Database(ThreeNames());
  PageSwitchRecorder pages(run.video());
  run.Watch(pages);
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());
  ASSERT_GE(pages.switches.size(), 6u);
  for (int k : {3, 5}) {  // the individual and the marriage window coming down
    const PageShot& left = pages.switches[k].left;
    for (int row : {24, 25}) {
      EXPECT_EQ(left.Text(row), RowOf({}));
      EXPECT_EQ(left.Attrs(row), std::string(75, kNormal) + std::string(5, kPlain)) << k << " " << row;
    }
  }
}

const std::string kScale = "   %  1                       50                     100";
const std::string kFullBar = "  100 " + std::string(50, '\xDF');

TEST(LoadProgress, KestrelBShowsOneStepPerNameKestrelANone) {
  for (Program p : {Program::kA, Program::kB}) {
    ProgramRun run(p);
    run.Database(ThreeNames());
    PageSwitchRecorder pages(run.video());
    run.Watch(pages);
    run.keys().Key(keys::kF1);
    ASSERT_FALSE(run.Run());
    const PageShot& gathering = pages.switches[1].left;
    if (p == Program::kB) {
      EXPECT_EQ(gathering.Text(24), RowOf({{1, kScale}}));
      EXPECT_EQ(gathering.Text(25), RowOf({{1, kFullBar}}));
      EXPECT_EQ(gathering.Attrs(25), std::string(80, kPlain));
    } else {
      EXPECT_EQ(gathering.Text(24), RowOf({}));
      EXPECT_EQ(gathering.Text(25), RowOf({}));
    }
  }
}

TEST(SortProgress, KestrelBDrawsItsSortInTheColoursInForce) {
  ProgramRun run(Program::kB);
  run.Database(ThreeNames());
  PageSwitchRecorder pages(run.video());
  run.Watch(pages);
  run.keys().Key(keys::kF1).Key(keys::kEsc);
  ASSERT_TRUE(run.Run());
  // The first sort's window as it comes down: the last step, N of N, drawn
  // in the frame colours the window left in force.
  const PageShot& sorting = pages.switches[7].left;
  EXPECT_EQ(sorting.Text(24), RowOf({{1, kScale}}));
  EXPECT_EQ(sorting.Text(25), RowOf({{1, kFullBar}}));
  EXPECT_EQ(sorting.Attrs(25).substr(0, 56), std::string(56, 0x1E));
  // The final write blanks both rows, 75 columns, in those colours too.
  const PageShot& writing = pages.switches[13].left;
  for (int row : {24, 25}) {
    EXPECT_EQ(writing.Text(row), RowOf({}));
    EXPECT_EQ(writing.Attrs(row).substr(0, 75), std::string(75, 0x1E));
  }
}

TEST(SortProgress, KestrelAShowsNone) {
  ProgramRun run(Program::kA);
  run.Database(ThreeNames());
  PageSwitchRecorder pages(run.video());
  run.Watch(pages);
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());
  const PageShot& sorting = pages.switches[7].left;
  EXPECT_EQ(sorting.Text(24), RowOf({}));
  EXPECT_EQ(sorting.Text(25), RowOf({}));
}

// Which file each start-up read went to, and on which page.
std::vector<std::string> StartupReads(const ProgramRun& run) {
  std::vector<std::string> out;
  for (const auto& e : run.files.log()) {
    if (e.op != "OpenBytes") continue;
    out.push_back(e.name.substr(kDir.size()) + "@" + std::to_string(e.page));
  }
  return out;
}

TEST(StartupReads, KestrelAReadsTheNamesInsideTheWindowAndTheCountsAfterIt) {
  ProgramRun run(Program::kA);
  run.Database(ThreeNames());
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());
  EXPECT_EQ(StartupReads(run),
            (std::vector<std::string>{"NAME2.DAT@1", "INDIV2.DAT@0", "MARR2.DAT@0"}));
  EXPECT_FALSE(run.Has("NAME2.NEW"));
}

TEST(StartupReads, KestrelBReadsTheCountsFirstAllInsideTheWindow) {
  ProgramRun run(Program::kB);
  run.Database(ThreeNames());
  run.keys().Key(keys::kF1);
  ASSERT_FALSE(run.Run());
  EXPECT_EQ(StartupReads(run),
            (std::vector<std::string>{"INDIV2.DAT@1", "MARR2.DAT@1", "NAME2.DAT@1"}));
  EXPECT_TRUE(run.Has("NAME2.NEW"));  // the work file
}

TEST(Beep, KestrelBBeepsOnceAfterTheFirstSortKestrelANever) {
  for (Program p : {Program::kA, Program::kB}) {
    ProgramRun run(p);
    run.Database(ThreeNames());
    PageSwitchRecorder pages(run.video(), &run.console.speaker);
    run.Watch(pages);
    run.keys().Key(keys::kF1).Key(keys::kEsc);
    ASSERT_TRUE(run.Run());
    const int expected = p == Program::kB ? 1 : 0;
    ASSERT_EQ(pages.switches.size(), 14u);
    EXPECT_EQ(pages.switches[7].beeps, 0);         // the first sort's window coming down
    EXPECT_EQ(pages.switches[8].beeps, expected);  // the second sort's going up
    EXPECT_EQ(run.console.speaker.beeps(), expected);
    EXPECT_TRUE(run.console.speaker.tones().empty());
  }
}

TEST_P(Phases, AFileMissingEndsTheRunWithTheFileError) {
  ProgramRun run(GetParam());
  DatabaseSpec db = ThreeNames();
  run.Database(db);
  run.memory->Delete(kDir + "MARR2.DAT");
  run.keys().Key(keys::kF1);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.message.find("MARR2.DAT"), std::string::npos) << run.message;
}

INSTANTIATE_TEST_SUITE_P(Programs, Phases, testing::Values(Program::kA, Program::kB), ParamName);

}  // namespace
}  // namespace k4::drivertest
