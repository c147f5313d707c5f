// The edit popup and each edit outcome, end to end: what the popup shows,
// the "Number: " countdown and the progress rows of the reference rewrite,
// the browser page afterwards and the records rewritten.
#include <gtest/gtest.h>

#include "driver/browser.h"
#include "platform/fatal.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using testkit::DatabaseSpec;
using namespace keys;

// Keys that bring the highlight from the first cell to a sorted position: one Down less than the
// position, so To(1) is empty and To(7) is six Downs. It counts from the first cell, so the
// highlight has to be there when these keys are taken.
std::vector<int> To(int position) { return std::vector<int>(position - 1, kDown); }

class Edit : public testing::TestWithParam<Program> {
 protected:
  // Built from the test's parameter, so each test has a run of its own and nothing carries over
  // from one edit to the next.
  ProgramRun run{GetParam()};
  void SetUp() override { run.Database(SevenNameDatabase()); }
  // Keys after F1: move to a position, then the rest.
  void Script(int position, std::initializer_list<int> then) {
    // The keys are queued before Run is called, and in this order: F1 leads to the browser, and
    // the moves mean nothing until it is open. No Esc is added, so Run comes back false, still
    // waiting for a key, with the screen left to be read.
    run.keys().Key(kF1);
    for (int k : To(position)) run.keys().Key(k);
    for (int k : then) run.keys().Key(k);
  }
  // A browser cell is 20 columns wide. Expected texts are therefore built with RowOf and cut to
  // the same 20 characters, so the padding blanks are compared too.
  std::string Cell(int row) const { return run.Shown().Text(row).substr(0, 20); }
  // Counts writes to the two reference files. Writes to the name file are left out, so 0 means
  // that no individual or marriage was rewritten.
  int RecordWrites() const {
    int n = 0;
    for (const auto& e : run.files.log())
      if (e.op == "WriteRecord" && (e.name.find("INDIV2") != std::string::npos || e.name.find("MARR2") != std::string::npos))
        ++n;
    return n;
  }
  bool isA() const { return GetParam() == Program::kA; }
};

// The expected popup page is the browser page with the box laid over rows 10 to 15, columns 25 to
// 55. Comparing all 25 rows also shows that nothing outside the box was changed.
TEST_P(Edit, PopupWhileTypingTheNewText) {
  Script(6, {kEnter, 'S', 'm', 'i'});
  ASSERT_FALSE(run.Run());  // the line editor waits
  const PageShot popup = run.Shown();
  const PageShot browser = Shoot(run.video(), 0);
  EXPECT_EQ(popup.page, 1);
  const std::string label = isA() ? "New Name: " : "";
  // Pads to the 29 columns between the borders: a blank, the text, then the rest. "Old Name:
  // Smythe" has 16 characters and gets 12 blanks after it. A text of more than 28 characters would
  // make the subtraction wrap round.
  const auto inside = [](const std::string& text) { return " " + text + std::string(28 - text.size(), ' '); };
  const std::vector<std::string> box = {
      "\xDA" + std::string(29, '\xC4') + "\xBF",
      "\xB3" + inside("Old Name: Smythe") + "\xB3",
      "\xB3" + inside("Number:    7") + "\xB3",
      "\xB3" + inside("") + "\xB3",
      "\xB3" + inside(label + "Smi") + "\xB3",
      "\xC0" + std::string(29, '\xC4') + "\xD9"};
  for (int row = 1; row <= 25; ++row) {
    std::string text = browser.Text(row), attrs = browser.Attrs(row);
    if (row >= 10 && row <= 15) {
      text.replace(24, 31, box[row - 10]);
      std::string a(31, kFrame);
      // The top and bottom rows are frame throughout. In the four rows between, only the first and
      // last of the 31 columns keep the frame attribute.
      if (row > 10 && row < 15) a.replace(1, 29, std::string(29, kNormal));
      attrs.replace(24, 31, a);
    }
    EXPECT_EQ(popup.Text(row), text) << "row " << row;
    EXPECT_EQ(popup.Attrs(row), attrs) << "row " << row;
  }
  EXPECT_EQ(run.video().activePage(), 1);
  EXPECT_EQ(run.video().cursorRow(), 14);
  // Typing starts at column 37 behind the ten-character label, which begins at column 27, or at 27
  // where there is no label. Three letters on, the cursor stands at 40 or 30.
  EXPECT_EQ(run.video().cursorCol(), (isA() ? 37 : 27) + 3);
}

TEST_P(Edit, MergeCountsDownAndMovesEveryReference) {
  // Watches the 12 columns that hold "Number: " and a four-character count. The watchers have to
  // be attached before Run, since the steps they record are overdrawn by the time it returns.
  RowWatcher number(run.video(), 12, 27, 12);
  RowWatcher label(run.video(), 23, 1, 22);
  RowWatcher bar(run.video(), 25, 1, 56);
  PageSwitchRecorder pages(run.video());
  run.Watch(number);
  run.Watch(label);
  run.Watch(bar);
  run.Watch(pages);
  Script(6, {kEnter});
  run.keys().Type("smith").Key(kEnter);
  ASSERT_FALSE(run.Run());

  std::vector<std::string> counts;
  // Other text passes through the same columns, so only entries that begin with the label are
  // taken as counts.
  for (const auto& s : number.seen)
    if (s.rfind("Number: ", 0) == 0) counts.push_back(s.substr(8));
  EXPECT_EQ(counts, (std::vector<std::string>{"   7", "   6", "   5", "   4", "   3", "   2", "   1", "   0"}));

  // Row 23 names the file being searched; row 25 shows each step: all ten
  // individuals, then blanked, then marriages up to the third.
  std::vector<std::string> labels;
  for (const auto& s : label.seen)
    if (s.rfind("Checking", 0) == 0) labels.push_back(s);
  EXPECT_EQ(labels, (std::vector<std::string>{"Checking INDIVD2.DAT  ", "Checking MARR2.DAT    "}));
  std::vector<std::string> steps;
  // From the last first step: the census passes drew the same kind of rows.
  const std::string first = "   10 " + std::string(5, '\xDF') + std::string(45, ' ');
  // Searches from the end, because the census drew the same first step earlier. The marriage pass
  // cannot match: with five records its first step is 20 percent, not 10.
  const auto last = std::find(bar.seen.rbegin(), bar.seen.rend(), first);
  ASSERT_NE(last, bar.seen.rend());
  // base() of a reverse iterator points one past the element found, so prev is needed to land on
  // the step itself before walking forward.
  const auto at = std::prev(last.base());
  // Fourteen steps are ten individuals, one blanked row and three marriages. Whatever is drawn in
  // the row later is not compared.
  for (auto it = at; it != bar.seen.end() && steps.size() < 14; ++it) steps.push_back(*it);
  std::vector<std::string> expectedSteps;
  // Gives the 56 characters of the watched row: six for the percentage and its blank, 50 for the
  // bar. One block stands for 2 percent, so 20 percent is 10 blocks.
  const auto step = [](int percent, int blocks) {
    char p[8];
    std::snprintf(p, sizeof p, "%5d ", percent);
    return std::string(p) + std::string(blocks, '\xDF') + std::string(50 - blocks, ' ');
  };
  for (int i = 1; i <= 10; ++i) expectedSteps.push_back(step(10 * i, 5 * i));
  expectedSteps.push_back(std::string(56, ' '));
  for (int m = 1; m <= 3; ++m) expectedSteps.push_back(step(20 * m, 10 * m));
  EXPECT_EQ(steps, expectedSteps);

  // The browser again, the same page, the highlight on the edited name.
  const PageShot page = run.Shown();
  EXPECT_EQ(page.page, 0);
  // Smith had 3 uses and takes over the 7 of Smythe. The merged name stays on the page with 0 uses
  // and its old text.
  EXPECT_EQ(Cell(5), RowOf({{1, "Smith 10 "}}).substr(0, 20));
  EXPECT_EQ(Cell(6), RowOf({{1, "Smythe 0 "}}).substr(0, 20));
  EXPECT_EQ(page.Attrs(6).substr(0, 9), std::string(9, kHighlight));
  EXPECT_EQ(page.Attrs(1)[0], kNormal);
  EXPECT_EQ(page.Text(22).substr(4, 4), "Use ");

  // The records: every live slot of 4 now holds 1; the deleted one is kept.
  const auto expected = testkit::BuildDatabaseBytes(Rewritten(SevenNameDatabase(), 4, 1));
  EXPECT_EQ(run.File("INDIV2.DAT"), expected.individuals);
  EXPECT_EQ(run.File("MARR2.DAT"), expected.marriages);
  EXPECT_EQ(RecordWrites(), 7);  // one write per changed record

  // The popup as it came down: the last progress step drawn was marriage 3
  // of 5, where the rewrite stopped with every use found.
  const auto closing = std::find_if(pages.switches.rbegin(), pages.switches.rend(),
                                    [](const auto& sw) { return sw.left.page == 1; });
  // The switch found is the last one that left page 1. Its "left" shot holds the popup as it stood
  // at that moment, which the browser page shown afterwards no longer tells.
  ASSERT_NE(closing, pages.switches.rend());
  const PageShot& popup = closing->left;
  EXPECT_EQ(popup.Text(12).substr(26, 12), "Number:    0");
  EXPECT_EQ(popup.Text(23), RowOf({{1, "Checking MARR2.DAT    "}}));
  EXPECT_EQ(popup.Attrs(23), std::string(22, kPlain) + std::string(58, kNormal));
  EXPECT_EQ(popup.Text(24), RowOf({{1, "   %  1                       50                     100"}}));
  EXPECT_EQ(popup.Attrs(24), std::string(56, kPlain) + std::string(24, kNormal));
  EXPECT_EQ(popup.Text(25), RowOf({{1, "   60 " + std::string(30, '\xDF')}}));
  // The plain attribute ends with the bar: 6 columns of percentage and 30 blocks make 36. The part
  // of the bar not yet reached keeps the normal attribute.
  EXPECT_EQ(popup.Attrs(25), std::string(36, kPlain) + std::string(44, kNormal));
}

TEST_P(Edit, DeleteShowsItsNoticeAndEmptiesEverySlot) {
  RowWatcher number(run.video(), 12, 27, 12);
  PageSwitchRecorder pages(run.video());
  run.Watch(number);
  run.Watch(pages);
  Script(4, {kCtrlF10});
  ASSERT_FALSE(run.Run());

  std::vector<std::string> counts;
  for (const auto& s : number.seen)
    if (s.rfind("Number: ", 0) == 0) counts.push_back(s.substr(8));
  // Here one redraw can cover several uses, 5 to 3 to 0, whereas the merge above shows each number
  // on the way down.
  EXPECT_EQ(counts, (std::vector<std::string>{"   5", "   3", "   0"}));
  EXPECT_EQ(Cell(4), RowOf({{1, "Jones 0 "}}).substr(0, 20));
  // Jones is name number 2 in the files, though it stands at sorted position 4. Rewriting 2 to 0
  // is what empties the slots.
  const auto expected = testkit::BuildDatabaseBytes(Rewritten(SevenNameDatabase(), 2, 0));
  EXPECT_EQ(run.File("INDIV2.DAT"), expected.individuals);
  EXPECT_EQ(run.File("MARR2.DAT"), expected.marriages);

  const PageShot& popup = pages.switches.back().left;
  ASSERT_EQ(popup.page, 1);
  // The notice takes the place where the new text would be typed, so its column depends on the
  // label just as the cursor's does.
  const int at = isA() ? 37 : 27;
  const std::string row14 = popup.Text(14);
  if (isA()) {
    EXPECT_EQ(row14.substr(26, 10), "New Name: ");
  }
  EXPECT_EQ(row14.substr(at - 1, 13), "Deleting name");
  EXPECT_EQ(popup.Attrs(14).substr(at - 1, 13), std::string(13, static_cast<char>(0x97)));
  EXPECT_EQ(popup.Attrs(14)[at - 1 + 13], kNormal);
  // Jones was found in marriage 4; the last step drawn was marriage 5 of 5.
  EXPECT_EQ(popup.Text(25), RowOf({{1, "  100 " + std::string(50, '\xDF')}}));
}

TEST_P(Edit, DeletingANameWithNoUsesDrawsOneStepPerPassAndReadsNoRecord) {
  PageSwitchRecorder pages(run.video());
  run.Watch(pages);
  Script(7, {kCtrlF10});
  ASSERT_FALSE(run.Run());
  // Only the census read the records: 10 individuals and 5 marriages.
  int reads = 0;
  // Reads of the name file are left out by its name, so the sum covers individuals and marriages
  // alone.
  for (const auto& e : run.files.log())
    if (e.op == "ReadRecord" && e.name.find("NAME2") == std::string::npos) ++reads;
  EXPECT_EQ(reads, 15);
  EXPECT_EQ(RecordWrites(), 0);
  const PageShot& popup = pages.switches.back().left;
  EXPECT_EQ(popup.Text(23), RowOf({{1, "Checking MARR2.DAT    "}}));
  EXPECT_EQ(popup.Text(25), RowOf({{1, "   20 " + std::string(10, '\xDF')}}));  // marriage 1 of 5
  EXPECT_EQ(Cell(7), RowOf({{1, "White 0 "}}).substr(0, 20));
}

// One edit and its result: go to the position, press Enter, type the text, press Enter. With seven
// names the page has one column, so a position is also a row number.
struct Outcome {
  const char* name;
  int position;
  const char* typed;
  std::vector<std::pair<int, std::string>> cells;  // browser rows afterwards
};
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class EditOutcomes : public testing::TestWithParam<std::tuple<Program, Outcome>> {};

// None of these texts matches another name, so no reference has to move and both reference files
// must stay byte for byte the same.
TEST_P(EditOutcomes, ChangeOnlyTheTableAndShowOnTheSamePage) {
  const auto [program, o] = GetParam();
  ProgramRun run(program);
  run.Database(SevenNameDatabase());
  // A copy taken before the run, to compare with afterwards. The map is looked up through Key,
  // because its keys are not the plain path.
  const auto before = run.memory->files();
  run.keys().Key(kF1);
  for (int k : To(o.position)) run.keys().Key(k);
  run.keys().Key(kEnter).Type(o.typed).Key(kEnter);
  ASSERT_FALSE(run.Run());
  const PageShot page = run.Shown();
  for (const auto& [row, cell] : o.cells) EXPECT_EQ(page.Text(row), RowOf({{1, cell}})) << "row " << row;
  EXPECT_EQ(page.Attrs(o.position)[0], kHighlight);
  EXPECT_EQ(run.memory->GetFile(kDir + "INDIV2.DAT"), before.at(MemoryFileServices::Key(kDir + "INDIV2.DAT")));
  EXPECT_EQ(run.memory->GetFile(kDir + "MARR2.DAT"), before.at(MemoryFileServices::Key(kDir + "MARR2.DAT")));
}

// The texts are typed exactly as they should appear, since the edit keeps their letter case. In
// the last case 17 letters are typed and the Q is dropped. A renamed name keeps its row and its
// uses.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditOutcomes,
    testing::Combine(
        testing::Values(Program::kA, Program::kB),
        testing::Values(
            Outcome{"CaseCorrection", 5, "smith", {{5, "smith 3 "}, {6, "Smythe 7 "}}},
            Outcome{"RenameInPlace", 4, "Johnson", {{3, "Green 1 "}, {4, "Johnson 5 "}, {5, "Smith 3 "}}},
            Outcome{"RenameLastAfterAll", 7, "Zed", {{7, "Zed 0 "}}},
            Outcome{"RenameFirstBeforeAll", 1, "Aaron", {{1, "Aaron 1 "}, {2, "Brown 0 "}}},
            Outcome{"EmptyTextOnTheFirstNoChange", 1, "", {{1, "Black 1 "}}},
            Outcome{"EmptyTextNoChange", 2, "", {{1, "Black 1 "}, {2, "Brown 0 "}}},
            Outcome{"TrailingBlanksGo", 4, "Jonas  ", {{4, "Jonas 5 "}}},
            Outcome{"SixteenCharactersAtMost", 4, "ABCDEFGHIJKLMNOPQ", {{4, "ABCDEFGHIJKLMNOP 5 "}}})),
    [](const auto& info) {
      // Google Test needs these names to be unique and made of letters, digits and underscores, so
      // a new case needs a name of that kind.
      return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Green, name number 6, has one use and goes into Brown, number 3, which had none. The typed
// capitals still find Brown, and its text stays as it was.
TEST_P(Edit, MergeIntoANameWithNoUsesGivesItTheUses) {
  Script(3, {kEnter});
  run.keys().Type("BROWN").Key(kEnter);
  ASSERT_FALSE(run.Run());
  EXPECT_EQ(Cell(2), RowOf({{1, "Brown 1 "}}).substr(0, 20));
  EXPECT_EQ(Cell(3), RowOf({{1, "Green 0 "}}).substr(0, 20));
  EXPECT_EQ(run.File("INDIV2.DAT"), testkit::BuildDatabaseBytes(Rewritten(SevenNameDatabase(), 6, 3)).individuals);
}

TEST_P(Edit, AfterARenameOutOfOrderAnEqualNameBeyondTheStopIsNotFound) {
  // Black becomes Zed at position 1; then White, at the end, typed as Zed
  // scans forward from the end, finds nothing and is renamed too.
  Script(1, {kEnter});
  run.keys().Type("Zed").Key(kEnter);
  for (int k : To(7)) run.keys().Key(k);
  run.keys().Key(kEnter).Type("Zed").Key(kEnter);
  ASSERT_FALSE(run.Run());
  // White has no uses, so a merge would write no record either. Row 7 decides it: a merged name
  // would still read White, as Smythe keeps its text above.
  EXPECT_EQ(Cell(1), RowOf({{1, "Zed 1 "}}).substr(0, 20));
  EXPECT_EQ(Cell(7), RowOf({{1, "Zed 0 "}}).substr(0, 20));
  EXPECT_EQ(RecordWrites(), 0);
}

// The Down and Up between the edits cancel out only if the first edit left the highlight on row 5.
// From row 1 the second text would be typed over Black instead.
TEST_P(Edit, TwoEditsInARowKeepTheHighlightEachTime) {
  Script(5, {kEnter});
  run.keys().Type("SMITH").Key(kEnter).Key(kDown).Key(kUp).Key(kEnter).Type("Smith").Key(kEnter);
  ASSERT_FALSE(run.Run());
  EXPECT_EQ(Cell(5), RowOf({{1, "Smith 3 "}}).substr(0, 20));
  EXPECT_EQ(run.Shown().Attrs(5)[0], kHighlight);
}

INSTANTIATE_TEST_SUITE_P(Programs, Edit, testing::Values(Program::kA, Program::kB), ParamName);

TEST(EditSameText, ACaseCorrectionNeverMergesWithAnEqualNeighbour) {
  for (Program p : {Program::kA, Program::kB}) {
    ProgramRun run(p);
    DatabaseSpec db;
    db.names = {"SMITH", "SMITH"};
    db.individuals = {Person({{1, 1}, {2, 2}, {3, 2}})};
    run.Database(db);
    run.keys().Key(kF1).Key(kEnter).Type("SMITH").Key(kEnter);
    ASSERT_FALSE(run.Run());
    const std::string first = run.Shown().Text(1).substr(0, 9);
    // The use count is not compared, so the test does not depend on which of the two equal names
    // sorts first. Capitals in row 1 and small letters in row 2 show that one entry alone was
    // changed.
    EXPECT_EQ(first.substr(0, 6), "SMITH ") << ProgramName(p);
    EXPECT_EQ(run.Shown().Text(2).substr(0, 6), "Smith ") << ProgramName(p);
    // The slots hold both name numbers, 1 and 2. A merge would have turned one into the other, so
    // unchanged bytes rule it out.
    EXPECT_EQ(run.File("INDIV2.DAT"), testkit::BuildDatabaseBytes(db).individuals);
  }
}

// Calls EditName directly, without a whole run, so that the screen can be put on page 7 first,
// where no further page is left for the popup.
TEST(EditNoPageLeft, EndsTheRunOnPageZeroBeforeAnythingChanges) {
  auto memory = MakeMemoryFileServices();
  TestConsole console;
  Machine m = console.MachineFor(*memory);
  MemoryNameTable table(1);
  table.WriteNameEntry(1, NameEntry{"Smith", 4, 1, 0, 0});
  BrowserContext ctx{m, EditContext{*memory, kDir, 0, 0, table}, "New Name: "};
  console.video.SetActivePage(7);
  console.video.SetVisiblePage(7);
  console.video.SetCursor(3, 1);
  const PageShot page7 = Shoot(console.video, 7);
  for (int key : {kEnter, kCtrlF10}) {
    try {
      EditName(ctx, key, 1);
      // Reached only if EditName returns. The expected way out is the exception, caught below.
      FAIL() << "the edit went on";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(std::string(end.what()), "Error: Windows - not enough video pages");
    }
    EXPECT_EQ(console.video.visiblePage(), 0);
    EXPECT_EQ(console.video.activePage(), 0);
    EXPECT_EQ(console.video.RowText(0, 1).substr(0, 39), "Error: Windows - not enough video pages");
    EXPECT_EQ(table.ReadNameEntry(1), (NameEntry{"Smith", 4, 1, 0, 0}));
    EXPECT_TRUE(memory->files().empty());
    // No poll of the keyboard means that the run ended before the popup could ask for anything.
    EXPECT_EQ(console.keyboard.polls(), 0);
    // The error has moved both pages to 0, so they are set back to 7 for the second key to meet
    // the same state.
    console.video.SetActivePage(7);
    console.video.SetVisiblePage(7);
  }
  EXPECT_EQ(Shoot(console.video, 7).text, page7.text);
}

}  // namespace
}  // namespace k4::drivertest
