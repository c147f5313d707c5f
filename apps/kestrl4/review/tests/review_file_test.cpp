// The review file: decisions saved and taken up again as they were, and a
// file that does not fit the review (other files, damaged by hand, none)
// taken as none of it.
#include "review/review_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "review_fixture.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// Each test gets a fixture of its own, so its folder holds no review file until the test writes
// one.
class ReviewFileTest : public testing::Test {
 protected:
  ReviewFileTest()
      : files_(reviewtest::SmallDatabase()),
        snapshot_(TakeSnapshot(files_)),
        dir_(temp_.path()),
        path_(temp_.file(kReviewFileName)) {}
  // The search and the review get the same pairs, as a review later judges other targets by the
  // pairs it holds. The result has no decisions yet.
  Review Make(const IgnoredPairs& ignored = {}) {
    return Review(snapshot_, FindSimilarNames(snapshot_, ignored), ignored);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // test reads it.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  // Members are initialised in this order: the snapshot is taken from files_, and both paths come
  // from temp_, so those must stand first.
  testkit::TempDir temp_;
  DatabaseFiles files_;
  Snapshot snapshot_;
  fs::path dir_;
  std::string path_;
};

TEST_F(ReviewFileTest, DecisionsComeBackInTheirOrderWithTheGroupShown) {
  Review review = Make();
  // The first decision differs from the initial choice in every part: target #4 instead of #1, its
  // own ticks, a mark and a status. A field lost in the file would show in the comparison below.
  GroupChoice first = review.Retargeted(0, review.Choice(0), 4);
  first.merged = {1, 2};
  first.different[3] = 1;
  first.status = GroupStatus::kAccepted;
  review.Decide(0, first);
  GroupChoice second = review.Choice(1);
  second.status = GroupStatus::kSkipped;
  review.Decide(1, second);
  // Group 1 is decided twice, so the list must keep both entries and not just the latest state.
  second.status = GroupStatus::kAccepted;
  review.Decide(1, second);
  const std::string fingerprint = ReviewFingerprint(files_, "KESTRL4A");
  SaveReview(path_, fingerprint, review, 1);
  // No file with the added ending may be left beside the review once the save is done.
  EXPECT_FALSE(fs::exists(path_ + ".new"));

  SavedReview saved;
  ASSERT_EQ(ReadReviewFile(path_, fingerprint, snapshot_.namesPresent, saved), ReviewFileState::kFits);
  EXPECT_EQ(saved.ignored, review.ignored());
  // Replay works on a review without decisions, built from the same snapshot, so what it holds
  // afterwards came from the file.
  Review again = Make();
  const ResumedReview resumed = Replay(saved, again);
  EXPECT_EQ(resumed.shownGroup, 1);
  EXPECT_EQ(resumed.dropped, 0);
  ASSERT_EQ(again.decisions().size(), review.decisions().size());
  for (std::size_t k = 0; k < review.decisions().size(); ++k) {
    EXPECT_EQ(again.decisions()[k].group, review.decisions()[k].group);
    EXPECT_EQ(again.decisions()[k].choice, review.decisions()[k].choice);
  }
  // The history too: undo goes back through the same states.
  EXPECT_EQ(again.Undo(), 1);
  // The decisions were on groups 0, 1, 1; without the last one, group 1 falls back to its earlier
  // skip.
  EXPECT_EQ(again.Choice(1).status, GroupStatus::kSkipped);
}

TEST_F(ReviewFileTest, TheFingerprintTellsEveryInputApart) {
  const std::string base = ReviewFingerprint(files_, "KESTRL4A");
  EXPECT_EQ(base, ReviewFingerprint(files_, "KESTRL4A"));
  EXPECT_NE(base, ReviewFingerprint(files_, "KESTRL4B"));
  // Each file is altered in two ways: a flipped bit keeps the length and changes the content, an
  // added zero byte keeps the content and changes the length.
  for (FileBytes DatabaseFiles::*file : {&DatabaseFiles::names, &DatabaseFiles::individuals, &DatabaseFiles::marriages}) {
    DatabaseFiles changed = files_;
    (changed.*file).back() ^= 1;
    EXPECT_NE(base, ReviewFingerprint(changed, "KESTRL4A"));
    changed = files_;
    (changed.*file).push_back(0);
    EXPECT_NE(base, ReviewFingerprint(changed, "KESTRL4A"));
  }
  // A byte moved from one file to the next is another database.
  DatabaseFiles moved = files_;
  // The names and the individuals read one after the other give the same bytes as before; only the
  // boundary has moved. The byte has to be copied before pop_back removes it.
  moved.individuals.insert(moved.individuals.begin(), moved.names.back());
  moved.names.pop_back();
  EXPECT_NE(base, ReviewFingerprint(moved, "KESTRL4A"));
}

// A review keeps the pairs it began with: its groups are found again the
// same however the ignore file has grown since.
TEST_F(ReviewFileTest, AReviewTakesUpTheGroupsItBeganWith) {
  // Keeping #5 and #6 apart dissolves Alexander's group, which leaves only Edinburgh's.
  Review review = Make({{5, 6}});
  ASSERT_EQ(review.size(), 1);
  const std::string fingerprint = ReviewFingerprint(files_, "KESTRL4A");
  SaveReview(path_, fingerprint, review, 0);
  SavedReview saved;
  ASSERT_EQ(ReadReviewFile(path_, fingerprint, snapshot_.namesPresent, saved), ReviewFileState::kFits);
  EXPECT_EQ(saved.ignored, (IgnoredPairs{{5, 6}}));
}

TEST_F(ReviewFileTest, AFileThatDoesNotFitIsTakenAsNoneOfIt) {
  const std::string fingerprint = ReviewFingerprint(files_, "KESTRL4A");
  const int names = snapshot_.namesPresent;
  SavedReview saved;
  // A missing file is told apart from one that does not fit, which gives kStale below.
  EXPECT_EQ(ReadReviewFile(path_, fingerprint, names, saved), ReviewFileState::kNone);

  // A decision that fits. Groups count from 1 here in the file but from 0 in Choice, so this one
  // ends up in Choice(0).
  const std::string decision = R"({"group":1,"status":"accepted","target":1,"merged":[2],"different":[]})";
  // Puts a file together around the given parts, so that a case can spell out just the part that
  // matters to it.
  const auto file = [&](const std::string& print, const std::string& decisions, const std::string& ignored = "") {
    return R"({"kestrl4-review":1,"fingerprint":")" + print + R"(","ignored":[)" + ignored +
           R"(],"shown":1,"decisions":[)" + decisions + "]}";
  };
  // The database has names #1 to #7, so 8, 0, -3 and 99 all fall outside, in the target, the
  // merges, the marks and the ignored pairs in turn. One bad number makes the whole file stale,
  // even beside a decision that fits, as in the case of the ignored pair.
  const struct {
    const char* why;
    std::string text;
  } stale[] = {
      {"another database", file("0123456789abcdef", decision)},
      {"not JSON", "{\"kestrl4-review\":1,"},
      {"another version", R"({"kestrl4-review":2,"fingerprint":")" + fingerprint + R"(","shown":1,"decisions":[]})"},
      {"a target that is no name", file(fingerprint, R"({"group":1,"status":"accepted","target":8,"merged":[],"different":[]})")},
      {"a merge of no name", file(fingerprint, R"({"group":1,"status":"accepted","target":1,"merged":[0],"different":[]})")},
      {"a mark of no name", file(fingerprint, R"({"group":5,"status":"open","target":5,"merged":[],"different":[[6,-3]]})")},
      {"an ignored pair of no name", file(fingerprint, decision, "[1,99]")},
      {"a number that is text", file(fingerprint, R"({"group":1,"status":"accepted","target":"1","merged":[],"different":[]})")},
      {"no decisions", R"({"kestrl4-review":1,"fingerprint":")" + fingerprint + R"(","ignored":[],"shown":1})"},
      {"no ignored pairs", R"({"kestrl4-review":1,"fingerprint":")" + fingerprint + R"(","shown":1,"decisions":[]})"},
  };
  for (const auto& c : stale) {
    Write(c.text);
    SavedReview read;
    // A value no file here holds, so that a reader filling in the result before it has checked
    // everything would be caught.
    read.shownTarget = -7;
    EXPECT_EQ(ReadReviewFile(path_, fingerprint, names, read), ReviewFileState::kStale) << c.why;
    EXPECT_EQ(read.shownTarget, -7) << c.why;  // nothing taken
  }

  // Decisions about a group the review lacks, or names outside their
  // group, are left out; the rest are made again.
  Write(file(fingerprint, R"({"group":4,"status":"skipped","target":4,"merged":[],"different":[]},)"
                          R"({"group":1,"status":"accepted","target":5,"merged":[],"different":[]},)"
                          R"({"group":1,"status":"accepted","target":1,"merged":[6],"different":[]},)"
                          R"({"group":5,"status":"open","target":5,"merged":[],"different":[[6,1]]},)" +
                          decision));
  // All these numbers are names of the database, so the file itself fits; whether they belong to
  // the group is settled only in Replay.
  ASSERT_EQ(ReadReviewFile(path_, fingerprint, names, saved), ReviewFileState::kFits);
  Review review = Make();
  const ResumedReview resumed = Replay(saved, review);
  // Dropped are the decision on group 4, the target #5 and the merge of #6 in Edinburgh's group,
  // and the mark that pairs #6 with #1 across two groups.
  EXPECT_EQ(resumed.dropped, 4);
  ASSERT_EQ(review.decisions().size(), 1u);
  // The initial choice would tick #2 and #3, so {2} alone shows that the decision came from the
  // file.
  EXPECT_EQ(review.Choice(0).merged, (std::set<int>{2}));
}

TEST_F(ReviewFileTest, AFailedSaveNamesTheFile) {
  Review review = Make();
  // The parent folder does not exist, so the file cannot be created there.
  const std::string inside = (dir_ / "no-such-folder" / kReviewFileName).string();
  try {
    SaveReview(inside, "x", review, 0);
    FAIL() << "saved into a folder that is not there";
  } catch (const FileError& e) {
    // The folder's name is looked for because the message must let the user see which path failed.
    EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace k4
