// What a new user of the review runs into, each on the console in memory:
// the highlight kept on the screen, a key for the whole group, Enter on
// nothing ticked, the last name of a group marked different, and the
// summary that is neither cut nor silent about what a run will change.
#include <gtest/gtest.h>

#include "review_console.h"

namespace k4 {
namespace {

using reviewtest::ReviewOnConsole;

constexpr std::uint8_t kHighlight = 0x4E;

// The rows of the group's window whose name is highlighted.
std::vector<int> HighlightedRows(const ReviewOnConsole& r) {
  const VideoAdapter& video = r.console.video;
  std::vector<int> rows;
  for (int row = 2; row < video.rows() - 4; ++row) {
    if (video.At(video.visiblePage(), row, 3).attr == kHighlight) rows.push_back(row);
  }
  return rows;
}

// The text inside the window's frame, its lines joined by single blanks.
std::string WindowText(const ReviewOnConsole& r) {
  std::string text;
  for (const std::string& row : reviewtest::Rows(r.console.video)) {
    if (row.size() < 3 || row[0] != '\xBA') continue;
    std::string inner = row.substr(1, row.size() - 2);
    inner.erase(0, inner.find_first_not_of(' '));
    inner.erase(inner.find_last_not_of(' ') + 1);
    if (!inner.empty()) text += (text.empty() ? "" : " ") + inner;
  }
  return text;
}

TEST(ReviewItems, PgDnAndTheWheelKeepTheHighlightOnANameTheWindowShows) {
  // Nine copies of one place, more lines than the window holds.
  for (const auto& scroll : {std::vector<int>{keys::kPgDn}, std::vector<int>{keys::kPgDn, keys::kPgDn},
                             std::vector<int>{keys::kPgDn, keys::kPgUp}}) {
    ReviewOnConsole r(reviewtest::LongGroupDatabase());
    for (const int key : scroll) r.keys().Key(key);
    r.RunOut();
    EXPECT_EQ(HighlightedRows(r).size(), 1u) << scroll.size();
  }
  ReviewOnConsole wheeled(reviewtest::LongGroupDatabase());
  wheeled.keys().Wheel(5).Idle();
  wheeled.RunOut();
  EXPECT_EQ(HighlightedRows(wheeled).size(), 1u);
  // Space after PgDn ticks a name the window shows, not the one above it.
  ReviewOnConsole r(reviewtest::LongGroupDatabase());
  r.keys().Keys({keys::kPgDn, ' '});
  r.RunOut();
  const std::vector<int> rows = HighlightedRows(r);
  ASSERT_EQ(rows.size(), 1u);
  const std::string line = r.console.video.RowText(r.console.video.visiblePage(), rows[0]);
  EXPECT_NE(line.find("[ ] same"), std::string::npos) << line;  // the copies begin ticked: it was unticked
}

TEST(ReviewItems, StarTicksEveryNameOfTheGroupThenUnticksThemAll) {
  ReviewOnConsole all;
  all.keys().Key('*');
  all.RunOut();
  EXPECT_TRUE(all.Shows("[x] same         #2"));
  EXPECT_TRUE(all.Shows("[x] spacing      #3"));
  EXPECT_TRUE(all.Shows("[x] spelling     #4"));
  EXPECT_TRUE(all.Shows("Every name that can be merged is ticked."));

  ReviewOnConsole none;
  none.keys().Keys({'*', '*'});
  none.RunOut();
  for (const char* name : {"[ ] same         #2", "[ ] spacing      #3", "[ ] spelling     #4"}) {
    EXPECT_TRUE(none.Shows(name)) << name;
  }
  EXPECT_TRUE(none.Shows("Every name is unticked."));
}

TEST(ReviewItems, EnterWithNothingTickedIsASkip) {
  ReviewOnConsole r;
  r.keys().Keys({'*', '*', keys::kEnter});
  r.RunOut();
  ASSERT_EQ(r.review.decisions().size(), 1u);
  EXPECT_EQ(r.review.Choice(0).status, GroupStatus::kSkipped);
  EXPECT_TRUE(r.Shows("Nothing was ticked: group 1 is skipped."));
  EXPECT_TRUE(r.Shows("Group 2: "));
  // Alexnader is not ticked to begin with: A on its group skips it too.
  ReviewOnConsole second;
  second.keys().Keys({'n', 'a'});
  second.RunOut();
  EXPECT_EQ(second.review.Choice(1).status, GroupStatus::kSkipped);
  EXPECT_EQ(second.review.Counts().accepted, 0);
}

TEST(ReviewItems, MarkingTheLastNameOfAGroupDifferentMovesOnToTheNext) {
  ReviewOnConsole r;
  r.keys().Keys({'d', 'd'});
  r.RunOut();
  EXPECT_TRUE(r.Shows("Group 1: "));  // one name left to decide
  ReviewOnConsole last;
  last.keys().Keys({'d', 'd', 'd'});
  last.RunOut();
  EXPECT_TRUE(last.Shows("Group 2: 0 uses would move into Alexander"));
  EXPECT_TRUE(last.Shows("are marked as different names."));
  EXPECT_EQ(last.review.Choice(0).different.size(), 3u);
}

TEST(ReviewItems, TheSummaryIsWrappedNotCutAndSaysWhatARunWillChange) {
  ReviewOnConsole r;
  r.ctx.trial = [] { return reviewtest::TrialOf(32767, 32000); };
  r.keys().Keys({keys::kEnter, 'q'});
  r.RunOut();
  EXPECT_TRUE(r.Shows("Names in use: 32,767 now, 32,000 after the edits (of 32,767 entries in"));
  EXPECT_TRUE(r.Shows("    name file)"));
  // Every name of the small database is stored as no run leaves it: a run
  // rewrites all seven.
  EXPECT_NE(WindowText(r).find("A run of the programs, or apply, writes 7 of the 7 stored names in their own "
                               "capitalisation: EDINBURGH becomes Edinburgh, edinburgh becomes Edinburgh, "),
            std::string::npos)
      << WindowText(r);
  // The dry run names lines of a file not written yet, and says so.
  EXPECT_TRUE(r.Shows("The edits file is not written yet"));
}

}  // namespace
}  // namespace k4
