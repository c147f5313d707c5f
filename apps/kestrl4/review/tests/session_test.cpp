// The review's decisions: what a group offers at first, accepting,
// skipping, marking and undoing, another target, and the edits they make,
// which are then made by the programs' own phases.
#include "review/session.h"

#include <gtest/gtest.h>

#include "review_fixture.h"

namespace k4 {
namespace {

class ReviewTest : public testing::Test {
 protected:
  ReviewTest() : files_(reviewtest::SmallDatabase()), snapshot_(TakeSnapshot(files_)) {}
  Review Make(const IgnoredPairs& ignored = {}) { return Review(snapshot_, FindSimilarNames(snapshot_, ignored), ignored); }
  DatabaseFiles files_;
  Snapshot snapshot_;
};

std::vector<int> Numbers(const SimilarGroup& group) {
  std::vector<int> numbers{group.target->number};
  for (const SimilarVariant& v : group.variants) numbers.push_back(v.row->number);
  return numbers;
}

TEST_F(ReviewTest, TheGroupsOfSimilarEachOfferTheirSafeMergesTicked) {
  const Review review = Make();
  ASSERT_EQ(review.size(), 2);
  EXPECT_EQ(Numbers(review.Found(0)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Numbers(review.Found(1)), (std::vector<int>{5, 6}));
  // Same text and spacing ticked; a spelling is as often two names as one.
  EXPECT_EQ(review.Choice(0).merged, (std::set<int>{2, 3}));
  EXPECT_EQ(review.Choice(0).target, 1);
  EXPECT_TRUE(review.Choice(1).merged.empty());
  EXPECT_EQ(review.Choice(0).status, GroupStatus::kOpen);
  EXPECT_EQ(review.Counts().merges, 0);  // nothing is accepted yet
}

TEST_F(ReviewTest, DecisionsAreCountedAndUndoneLastFirst) {
  Review review = Make();
  GroupChoice first = review.Choice(0);
  first.merged.insert(4);
  first.status = GroupStatus::kAccepted;
  review.Decide(0, first);
  GroupChoice second = review.Choice(1);
  second.status = GroupStatus::kSkipped;
  review.Decide(1, second);
  GroupChoice marked = review.Choice(1);
  marked.different[6] = 5;
  review.Decide(1, marked);

  ReviewCounts c = review.Counts();
  EXPECT_EQ(c.accepted, 1);
  EXPECT_EQ(c.skipped, 1);
  EXPECT_EQ(c.different, 1);
  EXPECT_EQ(c.merges, 3);
  EXPECT_EQ(c.movedUses, 3);
  EXPECT_EQ(review.Different(), (IgnoredPairs{{5, 6}}));
  EXPECT_TRUE(review.Arranged(1, review.Choice(1)).variants.empty());  // the marked name leaves the group

  EXPECT_EQ(review.Undo(), 1);
  EXPECT_EQ(review.Choice(1).status, GroupStatus::kSkipped);
  EXPECT_TRUE(review.Different().empty());
  EXPECT_EQ(review.Undo(), 1);
  EXPECT_EQ(review.Choice(1), review.Initial(1));
  EXPECT_EQ(review.Undo(), 0);
  EXPECT_EQ(review.Choice(0), review.Initial(0));
  EXPECT_EQ(review.Undo(), -1);
  EXPECT_EQ(review.Counts().merges, 0);
}

TEST_F(ReviewTest, AnotherTargetJudgesEveryNameAgainstItself) {
  Review review = Make();
  GroupChoice choice = review.Choice(0);
  choice.different[3] = 1;  // Edin Burgh is kept apart from Edinburgh
  choice.status = GroupStatus::kAccepted;
  const GroupChoice moved = review.Retargeted(0, choice, 4);
  EXPECT_EQ(moved.target, 4);
  EXPECT_EQ(moved.status, GroupStatus::kAccepted);
  EXPECT_EQ(moved.different, choice.different);
  const SimilarGroup group = review.Arranged(0, moved);
  EXPECT_EQ(group.target->number, 4);
  // Edinburgh and its copy are two letters swapped from Edinbrugh: spellings, so not
  // ticked; the name marked different stays out.
  ASSERT_EQ(Numbers(group), (std::vector<int>{4, 1, 2}));
  for (const SimilarVariant& v : group.variants) {
    EXPECT_TRUE(v.related);
    EXPECT_EQ(v.likeness.kind, SimilarKind::kSpelling);
  }
  EXPECT_TRUE(moved.merged.empty());
}

TEST_F(ReviewTest, AMarkedPairIsNoLongerJudgedAlike) {
  // The ignore file keeps Edinbrugh apart from Edinburgh; with the copy of
  // Edinburgh as target it still meets the rules.
  const Review review = Make({{1, 4}});
  ASSERT_EQ(Numbers(review.Found(0)), (std::vector<int>{1, 2, 3}));
}

TEST_F(ReviewTest, TheEditsOfAcceptedGroupsMergeExactlyTheTickedNames) {
  Review review = Make();
  GroupChoice first = review.Choice(0);
  first.merged = {2, 4};  // Edin Burgh left out
  first.status = GroupStatus::kAccepted;
  review.Decide(0, first);
  GroupChoice second = review.Choice(1);
  second.merged = {6};
  second.status = GroupStatus::kSkipped;  // skipped: none of it is made
  review.Decide(1, second);

  const std::string text = review.EditsText({}, "# heading\n");
  EXPECT_EQ(text.rfind("# heading\n", 0), 0u);
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(text, problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].name, "#2");  // the name of the target's text first
  EXPECT_EQ(edits[1].name, "#4");
  for (const EditRequest& e : edits) {
    EXPECT_EQ(e.action, EditAction::kMerge);
    EXPECT_EQ(e.target, "#1");
  }

  for (const ProgramChoice program : {ProgramChoice::kA, ProgramChoice::kB}) {
    const auto copy = TrialFiles(files_, kTrialDirectory);
    const EditsRun run = RunEdits(*copy, kTrialDirectory, program, edits, true, nullptr);
    EXPECT_TRUE(run.problems.empty());
    const Snapshot after = TakeSnapshot(ReadDatabaseFiles(*copy, kTrialDirectory));
    std::map<std::string, int> uses;
    for (const NameRow& row : after.names) uses[row.shown] += row.uses();
    EXPECT_EQ(uses["Edinburgh"], 6) << ProgramName(program);
    EXPECT_EQ(uses["Edin Burgh"], 1);
    EXPECT_EQ(uses["Edinbrugh"], 0);
    EXPECT_EQ(uses["Alexnader"], 1);
  }
}

TEST_F(ReviewTest, FindGoesRoundFromTheGroupAfterAndIgnoresCase) {
  const Review review = Make();
  const struct {
    const char* text;
    int from, found;
  } cases[] = {
      {"burg", 1, 0}, {"BURG", 0, 0}, {"xand", 0, 1}, {"Alexnader", 1, 1}, {"smith", 0, -1}, {"", 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(review.Find(c.text, c.from), c.found) << c.text << " from " << c.from;
}

}  // namespace
}  // namespace k4
