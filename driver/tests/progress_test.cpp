// The progress display on rows 24 and 25 and its clearing.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver/screens.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

// Draws progress on a simulated console, then compares the page's text, attributes and cursor with
// worked-out values. Each test gets a fresh console, but within a test drawings pile up on page 0
// until it is cleared. Colours are set before drawing because the display uses those in force.
const std::string kScale = "   %  1                       50                     100";

class ProgressDisplay : public testing::Test {
 protected:
  std::unique_ptr<MemoryFileServices> files = MakeMemoryFileServices();
  TestConsole console;
  // Built from console and files, so it must stay declared after both: members are initialised in
  // declaration order.
  Machine m = console.MachineFor(*files);
  std::string Row(int row) const { return console.video.RowText(0, row); }
  std::string Attrs(int row) const { return console.video.RowAttrs(0, row); }
};

TEST_F(ProgressDisplay, ScaleIsFiftySixCharacters) { EXPECT_EQ(kScale.size(), 56u); }

// Figure and bar are cut to whole numbers separately, so they can disagree: 97 of 97 shows 100 but
// 49 blocks, since 50.0 / 97 * 97 falls just under 50.
TEST_F(ProgressDisplay, PercentageAndBarForEachStep) {
  struct Case {
    double i;
    int n;
    const char* percent;
    int blocks;
  };
  const Case cases[] = {
      {0, 4, "    0 ", 0},   {1, 4, "   25 ", 12}, {2, 4, "   50 ", 25}, {3, 4, "   75 ", 37},
      {4, 4, "  100 ", 50},  {1, 1, "  100 ", 50}, {0, 1, "    0 ", 0},
      // Products that the floating point puts just below a whole number
      // show the lower one.
      {29, 50, "   57 ", 29}, {57, 100, "   56 ", 28}, {97, 97, "  100 ", 49},
      // Half steps, as the file sort draws them.
      {25.5, 51, "   50 ", 25}, {75.5, 101, "   74 ", 37},
      {1, 3, "   33 ", 16},
  };
  for (const Case& c : cases) {
    m.video.SetColours(7, 0);
    ShowProgress(m, c.i, c.n);
    EXPECT_EQ(Row(24), RowOf({{1, kScale}})) << c.i << " of " << c.n;
    EXPECT_EQ(Row(25), RowOf({{1, c.percent + std::string(c.blocks, '\xDF')}})) << c.i << " of " << c.n;
    m.video.SetColours(7, 0);
    // Blocks of a longer bar would otherwise stay: 4 of 4 draws 50, and the later 0 of 1 expects
    // none.
    m.video.ClearPage();
  }
}

// Every step of passes of several lengths: the figure as "%5d " formats it,
// the bar's length, and the cursor just after the bar.
TEST_F(ProgressDisplay, EveryStepOfAPassShowsItsFigureAndLeavesTheCursorAfterTheBar) {
  for (const int n : {1, 3, 7, 50, 99, 101, 333, 32767}) {
    for (int i = 0; i <= n; i += n > 400 ? 97 : 1) {
      m.video.SetColours(7, 0);
      m.video.ClearPage();
      ShowProgress(m, i, n);
      const int percent = static_cast<int>((static_cast<double>(i) / n) * 100.0);
      const int blocks = static_cast<int>((50.0 / n) * i);
      char figure[16];
      std::snprintf(figure, sizeof figure, "%5d ", percent);
      ASSERT_EQ(Row(25), RowOf({{1, figure + std::string(static_cast<std::size_t>(blocks), '\xDF')}}))
          << i << " of " << n;
      ASSERT_EQ(m.video.cursorRow(), 25);
      // The figure takes columns 1 to 6, so the bar starts in column 7.
      ASSERT_EQ(m.video.cursorCol(), 7 + blocks) << i << " of " << n;
    }
  }
}

TEST_F(ProgressDisplay, BarOnlyGrowsAndDrawsInTheColoursInForce) {
  m.video.SetColours(14, 1);
  ShowProgress(m, 3, 4);
  ShowProgress(m, 1, 4);  // nothing is erased first
  // 3 of 4 drew 37 blocks; 1 of 4 redraws the first 12 and the other 25 remain.
  EXPECT_EQ(Row(25), RowOf({{1, "   25 " + std::string(12, '\xDF') + std::string(25, '\xDF')}}));
  EXPECT_EQ(Attrs(25).substr(0, 43), std::string(43, 0x1E));
  EXPECT_EQ(Attrs(24).substr(0, 56), std::string(56, 0x1E));
  EXPECT_EQ(Attrs(24)[56], kPlain);
}

TEST_F(ProgressDisplay, NoStepsDrawsNothing) {
  ShowProgress(m, 0, 0);
  EXPECT_EQ(Row(24), RowOf({}));
  EXPECT_EQ(Row(25), RowOf({}));
}

TEST_F(ProgressDisplay, ClearBlanksSeventyFiveColumnsInNormalColours) {
  m.video.SetColours(7, 0);
  // 1999 characters, one short of the page, so column 80 of row 25 stays blank.
  m.video.Print(std::string(25 * 80 - 1, 'x'));
  ClearProgress(m);
  for (int row : {24, 25}) {
    EXPECT_EQ(Row(row), std::string(75, ' ') + (row == 24 ? "xxxxx" : "xxxx "));
    EXPECT_EQ(Attrs(row).substr(0, 75), std::string(75, kNormal));
    EXPECT_EQ(Attrs(row).substr(75, 4), std::string(4, kPlain));
  }
  EXPECT_EQ(m.video.currentAttr(), kNormal);
}

}  // namespace
}  // namespace k4::drivertest
