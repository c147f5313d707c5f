// The review's screens on the console in memory: the first screen as
// golden rows, and scripted keys and mouse events, with the decisions they
// leave and the end they choose.
#include "review/screen.h"

#include <gtest/gtest.h>

#include "review_console.h"

namespace k4 {
namespace {

using reviewtest::kCtrlC;
using reviewtest::ReviewOnConsole;

TEST(ReviewScreen, TheFirstScreenShowsTheGroupItsRecordsAndTheKeys) {
  ReviewOnConsole r;
  const std::vector<std::string> golden = {
      "\xC9" + std::string(17, '\xCD') + " Group 1: 2 uses would move into Edinburgh " + std::string(18, '\xCD') + "\xBB",
      "\xBA     target       #1  Edinburgh             4  ind 6" + std::string(26, ' ') + "\xBA",
      // The window has room for every record of the target.
      "\xBA         ind 1: slot 6; Smith (1), Alexander (2)" + std::string(30, ' ') + "\xBA",
      "\xBA         ind 2: slot 6; Smith (1), Alexander (2)" + std::string(30, ' ') + "\xBA",
      "\xBA         ind 3: slot 6; Smith (1), Alexander (2)" + std::string(30, ' ') + "\xBA",
      "\xBA         ind 4: slot 6; Smith (1), Alexnader (2)" + std::string(30, ' ') + "\xBA",
      "\xBA [x] same         #2  Edinburgh             1  ind 6" + std::string(26, ' ') + "\xBA",
      "\xBA         ind 5: slot 6; Smith (1), Alexander (2)" + std::string(30, ' ') + "\xBA",
      "\xBA [x] spacing      #3  Edin Burgh            1  ind 6" + std::string(26, ' ') + "\xBA",
      "\xBA         score 97: blanks and punctuation only" + std::string(32, ' ') + "\xBA",
      "\xBA         ind 6: slot 6; Smith (1), Alexander (2)" + std::string(30, ' ') + "\xBA",
      "\xBA [ ] spelling     #4  Edinbrugh             1  ind 6" + std::string(26, ' ') + "\xBA",
      // A swap (2.5), a fifth of the uses (1) and nine letters (0.5): 4 of
      // the score's scale, where 3 is 50.
      "\xBA         score 73: a slip: two letters swapped; 1 use beside 5 in the same    \xBA",
      "\xBA           role" + std::string(63, ' ') + "\xBA",
      "\xBA         ind 7: slot 6; Smith (1)" + std::string(45, ' ') + "\xBA",
      "\xBA" + std::string(78, ' ') + "\xBA",
      "\xBA" + std::string(78, ' ') + "\xBA",
      "\xBA" + std::string(78, ' ') + "\xBA",
      "\xBA" + std::string(78, ' ') + "\xBA",
      "\xBA" + std::string(78, ' ') + "\xBA",
      "\xC8" + std::string(36, '\xCD') + " open " + std::string(36, '\xCD') + "\xBC",
      " Group 1 of 2 \xB3 0 accepted, 0 skipped, 0 different \xB3 0 uses would move",
      " Enter accept  Space tick  T target  D different  S skip  B back  N next  U undo",
      " \x18\x19 highlight  * all  PgUp PgDn scroll  / find  ? help  Q finish  ^C stop",
      "",
  };
  EXPECT_EQ(r.RunOut(), golden);
  // The programs' colours: the frame yellow on blue, the target yellow, the
  // highlighted name (the first variant) yellow on red, the rest grey on blue.
  const VideoAdapter& video = r.console.video;
  const int page = video.visiblePage();
  EXPECT_EQ(video.At(page, 1, 1).attr, 0x1E);
  EXPECT_EQ(video.At(page, 2, 3).attr, 0x1E);
  EXPECT_EQ(video.At(page, 3, 3).attr, 0x17);
  EXPECT_EQ(video.At(page, 7, 3).attr, 0x4E);
  EXPECT_EQ(video.At(page, 9, 3).attr, 0x1F);
  EXPECT_EQ(r.saved, (std::vector<int>{0}));  // the group shown is kept at once
}


// A group decided with one name unticked, the next skipped with one
// ticked, then finishing and applying: the decisions are those made, in
// order, and the edits are tried once.
TEST(ReviewScreen, KeysDecideEachGroupAndTheMenuEndsTheReview) {
  ReviewOnConsole r;
  r.keys()
      .Keys({keys::kDown, ' ', keys::kEnter})  // Edin Burgh unticked, the group accepted
      .Keys({' ', 's'})                        // Alexnader ticked, the group skipped
      .Keys({'q', keys::kEnter, 'A'});
  EXPECT_EQ(r.Run(), ReviewEnd::kApply);
  ASSERT_EQ(r.review.decisions().size(), 2u);
  EXPECT_EQ(r.review.Choice(0).status, GroupStatus::kAccepted);
  EXPECT_EQ(r.review.Choice(0).merged, (std::set<int>{2}));
  EXPECT_EQ(r.review.Choice(1).status, GroupStatus::kSkipped);
  EXPECT_EQ(r.review.Choice(1).merged, (std::set<int>{6}));
  EXPECT_EQ(r.trials, 1);
  EXPECT_EQ(r.saved, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(r.ctx.shownGroup, 1);
}

TEST(ReviewScreen, TheEndShowsTheSummaryAndTheDryRunThenTheChoices) {
  ReviewOnConsole r;
  r.keys().Keys({keys::kEnter, 'q'});
  r.RunOut();
  EXPECT_TRUE(r.Shows("Groups: 2; 1 accepted, 0 skipped, 1 not decided"));
  EXPECT_TRUE(r.Shows("Merges: 2   Deletes: none   Uses that move: 2"));
  EXPECT_TRUE(r.Shows("Names in use: 7 now, 6 after the edits (of 7 entries in the name file)"));
  EXPECT_TRUE(r.Shows("Dry run as KESTRL4A: nothing is written."));
  EXPECT_TRUE(r.Shows("line 3: a merge"));

  ReviewOnConsole menu;
  menu.keys().Keys({keys::kEnter, 'q', keys::kEnter});
  menu.RunOut();
  for (const char* item : {"Apply the edits now", "Save the edits file", "Leave without writing", "Back to the review"}) {
    EXPECT_TRUE(menu.Shows(item)) << item;
  }

  // Nothing accepted: nothing to apply or save, only leaving or going back.
  ReviewOnConsole none;
  none.keys().Keys({'q', keys::kEnter});
  none.RunOut();
  EXPECT_FALSE(none.Shows("Apply the edits now"));
  EXPECT_FALSE(none.Shows("Save the edits file"));
  EXPECT_TRUE(none.Shows("Leave without writing"));

  // Back from the menu and from the summary to the review, which goes on.
  ReviewOnConsole back;
  back.keys().Keys({'q', keys::kEnter, 'B', 'q', keys::kEsc, 's', 'q', keys::kEnter, 'L'});
  EXPECT_EQ(back.Run(), ReviewEnd::kLeave);
  EXPECT_EQ(back.review.Choice(0).status, GroupStatus::kSkipped);
}

TEST(ReviewScreen, UndoTakesBackTheLastDecisionAndShowsItsGroup) {
  ReviewOnConsole r;
  r.keys().Keys({keys::kEnter, 'u'});
  r.RunOut();
  EXPECT_TRUE(r.review.decisions().empty());
  EXPECT_TRUE(r.Shows("Group 1: 2 uses would move into Edinburgh"));
  EXPECT_TRUE(r.Shows("The last decision is undone: group 1 is open again."));

  ReviewOnConsole nothing;
  nothing.keys().Key('u');
  nothing.RunOut();
  EXPECT_TRUE(nothing.Shows("There is no decision left to undo."));
}

TEST(ReviewScreen, ADifferentNameLeavesTheGroupAndAnotherTargetTakesItsPlace) {
  ReviewOnConsole marked;
  marked.keys().Keys({keys::kDown, keys::kDown, 'd'});  // Edinbrugh
  marked.RunOut();
  ASSERT_EQ(marked.review.decisions().size(), 1u);
  EXPECT_EQ(marked.review.Different(), (IgnoredPairs{{1, 4}}));
  EXPECT_FALSE(marked.Shows("#4  Edinbrugh"));
  EXPECT_TRUE(marked.Shows("Edinbrugh and Edinburgh are marked as different names."));
  EXPECT_TRUE(marked.Shows("0 accepted, 0 skipped, 1 different"));

  ReviewOnConsole target;
  target.keys().Keys({keys::kDown, keys::kDown, 't'});
  target.RunOut();
  EXPECT_TRUE(target.review.decisions().empty());  // not decided until accepted
  EXPECT_TRUE(target.Shows("Group 1: 0 uses would move into Edinbrugh "));
  EXPECT_TRUE(target.Shows("    target       #4  Edinbrugh"));
  EXPECT_TRUE(target.Shows("[ ] spelling     #1  Edinburgh"));
  EXPECT_TRUE(target.Shows("open, changed: Enter accepts it so"));
}

TEST(ReviewScreen, AClickTicksTheNameItFallsOnAndTheWheelScrolls) {
  ReviewOnConsole r;
  r.ClickAt(12, 30);  // Edinbrugh's line
  r.ClickAt(8, 30);   // a record under edinburgh: that name is unticked
  r.RunOut();
  EXPECT_TRUE(r.Shows("[x] spelling     #4  Edinbrugh"));
  EXPECT_TRUE(r.Shows("[ ] same         #2  Edinburgh"));
  EXPECT_TRUE(r.Shows("Group 1: 2 uses would move into Edinburgh"));

  // Nine copies of one place, four lines each: the wheel moves the window
  // down three lines a step, no further than the last line.
  ReviewOnConsole still(reviewtest::LongGroupDatabase());
  const std::vector<std::string> top = still.RunOut();
  ReviewOnConsole wheeled(reviewtest::LongGroupDatabase());
  wheeled.keys().Wheel(1).Idle();
  const std::vector<std::string> down = wheeled.RunOut();
  for (int row = 2; row + 3 <= 20; ++row) EXPECT_EQ(down[row - 1], top[row + 2]) << row;
  ReviewOnConsole far(reviewtest::LongGroupDatabase());
  far.keys().Wheel(40).Idle();
  const std::vector<std::string> bottom = far.RunOut();
  EXPECT_NE(bottom[19].find("and 1 more"), std::string::npos) << bottom[19];
  EXPECT_EQ(bottom[20].substr(0, 1), "\xC8");
}

TEST(ReviewScreen, FindShowsTheGroupOfANameAndHelpListsEveryKey) {
  ReviewOnConsole found;
  found.keys().Key('/').Type("xand").Key(keys::kEnter);
  found.RunOut();
  EXPECT_TRUE(found.Shows("Group 2: 0 uses would move into Alexander"));

  ReviewOnConsole missing;
  missing.keys().Key('/').Type("zz").Key(keys::kEnter);
  missing.RunOut();
  EXPECT_TRUE(missing.Shows("No group has a name holding \"zz\"."));
  EXPECT_EQ(missing.console.speaker.beeps(), 1);

  ReviewOnConsole help;
  help.keys().Key('?');
  help.RunOut();
  for (const std::string& line : ReviewKeyHelp()) EXPECT_TRUE(help.Shows(line)) << line;
}

TEST(ReviewScreen, CtrlCStopsAtOnceWhereverItIs) {
  for (const std::vector<int>& script : {std::vector<int>{kCtrlC}, std::vector<int>{'n', kCtrlC},
                                         std::vector<int>{keys::kEnter, 'q', kCtrlC}, std::vector<int>{'n', '?', kCtrlC}}) {
    ReviewOnConsole r;
    for (const int key : script) r.keys().Key(key);
    EXPECT_EQ(r.Run(), ReviewEnd::kInterrupted);
    EXPECT_EQ(r.ctx.shownGroup, script.size() == 1 ? 0 : 1);
  }
}

TEST(ReviewScreen, ADatabaseWithoutGroupsSaysSoAndLeaves) {
  testkit::DatabaseSpec db;
  db.names = {"SMITH", "JONES"};
  db.individuals = {reviewtest::Person({{1, 1}}), reviewtest::Person({{1, 2}})};
  ReviewOnConsole r(reviewtest::FilesOf(db));
  r.keys().Keys({keys::kEnter, ' ', 't', 'd', 'u', 'q', keys::kEnter, 'L'});
  EXPECT_EQ(r.Run(), ReviewEnd::kLeave);
  EXPECT_TRUE(r.review.decisions().empty());
}

// A larger terminal is used as it comes: the window to its edges, the
// status and the keys on its last rows, the records in its width.
TEST(ReviewScreen, ALargerScreenIsFilled) {
  ReviewOnConsole r(reviewtest::SmallDatabase(), 34, 110);
  const std::vector<std::string> rows = r.RunOut();
  ASSERT_EQ(rows.size(), 34u);
  EXPECT_EQ(rows[0].front(), '\xC9');
  EXPECT_EQ(rows[0].size(), 110u);
  EXPECT_EQ(rows[0].back(), '\xBB');
  EXPECT_EQ(rows[29].substr(0, 1), "\xC8");  // the frame's foot, four rows from the bottom
  EXPECT_EQ(rows[30].rfind(" Group 1 of 2 ", 0), 0u);
  EXPECT_EQ(rows[31].rfind(" Enter accept", 0), 0u);
  EXPECT_EQ(rows[32].rfind(" \x18\x19 highlight", 0), 0u);
  EXPECT_EQ(rows[1].size(), 110u);
  EXPECT_EQ(rows[1].back(), '\xBA');

  // The terminal's own cell decides which name a click falls on, wherever
  // the driver's pointer is.
  ReviewOnConsole wide(reviewtest::SmallDatabase(), 34, 110);
  wide.console.mouse.SetTerminalCell(12, 100);
  wide.keys().Buttons(true, false).Buttons(false, false).Idle();
  wide.RunOut();
  EXPECT_TRUE(wide.Shows("[x] spelling     #4  Edinbrugh"));
}
}  // namespace
}  // namespace k4
