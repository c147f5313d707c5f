// An adapter made to the terminal's size, on the real terminal: every cell
// of it shown, and the wait of a terminal too small for it.
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace k4::tmuxtest {
namespace {

SessionOptions Filled(int rows, int columns, std::vector<std::string> environment = {}) {
  SessionOptions o;
  o.rows = rows;
  o.columns = columns;
  o.arguments = {"--fill"};
  o.environment = std::move(environment);
  return o;
}

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The frame termcheck draws on the outermost cells of a rows by columns
// adapter, at the top left of the pane.
void ExpectFrame(const std::string& screen, int rows, int columns) {
  const std::vector<std::string> lines = Lines(screen);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(rows)) << screen;
  const std::string edge = "+" + std::string(static_cast<std::size_t>(columns - 2), '-') + "+";
  EXPECT_EQ(lines[0], edge) << screen;
  EXPECT_EQ(lines[static_cast<std::size_t>(rows - 1)], edge) << screen;
  for (int row = 2; row < rows; ++row) {
    const std::string& line = lines[static_cast<std::size_t>(row - 1)];
    ASSERT_EQ(line.size(), static_cast<std::size_t>(columns)) << "row " << row << "\n" << screen;
    EXPECT_EQ(line.front(), '|') << row;
    EXPECT_EQ(line.back(), '|') << row;
  }
  for (std::size_t row = static_cast<std::size_t>(rows); row < lines.size(); ++row) {
    EXPECT_EQ(lines[row], "") << "below the adapter, row " << row + 1;
  }
}

TEST(TermcheckFill, TheAdapterTakesTheTerminalSizeAndWaitsWhenItShrinks) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(Filled(30, 100));
  ASSERT_TRUE(s.WaitFor("30 rows by 100 columns")) << s.Screen();
  ExpectFrame(s.Screen(), 30, 100);

  s.Tmux("resize-window -t t -x 99 -y 30");
  ASSERT_TRUE(s.WaitFor("this program needs at least 100 columns and 30 rows")) << s.Screen();
  EXPECT_NE(s.Screen().find("99 columns and 30 rows"), std::string::npos);
  s.Literal("q");  // not for the program, which cannot be seen
  s.Tmux("resize-window -t t -x 100 -y 29");
  ASSERT_TRUE(s.WaitFor("100 columns and 29 rows")) << s.Screen();

  // Larger again: the adapter keeps its size, at the top left.
  s.Tmux("resize-window -t t -x 120 -y 40");
  ASSERT_TRUE(s.WaitFor("30 rows by 100 columns")) << s.Screen();
  ExpectFrame(s.Screen(), 30, 100);

  s.Tmux("resize-window -t t -x 100 -y 25");
  ASSERT_TRUE(s.WaitFor("press Ctrl-C to leave")) << s.Screen();
  s.Keys({"C-c"});
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_NE(s.ErrorOutput().find("smaller than 100 by 30"), std::string::npos) << s.ErrorOutput();
  EXPECT_EQ(s.ModesAfter(), s.ModesBefore());
}

TEST(TermcheckFill, SizeComesFromTheEnvironmentWhenSetAndIsNeverBelow80By25) {
  SKIP_WITHOUT_TMUX();
  {
    TmuxSession s(Filled(40, 132, {"LINES=27", "COLUMNS=90"}));
    ASSERT_TRUE(s.WaitFor("27 rows by 90 columns")) << s.Screen();
    ExpectFrame(s.Screen(), 27, 90);
    s.Literal("q");
    EXPECT_EQ(s.WaitForExit(), 0);
  }
  {
    TmuxSession s(Filled(20, 70));
    ASSERT_TRUE(s.WaitFor("this program needs at least 80 columns and 25 rows")) << s.Screen();
    s.Tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(s.WaitFor("25 rows by 80 columns")) << s.Screen();
    ExpectFrame(s.Screen(), 25, 80);
    s.Literal("q");
    EXPECT_EQ(s.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace k4::tmuxtest
