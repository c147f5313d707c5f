// The review file: decisions saved and taken up again as they were, and a
// file that does not fit the review (other files, damaged by hand, none)
// taken as none of it.
#include "review/review_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "review_fixture.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

class ReviewFileTest : public testing::Test {
 protected:
  ReviewFileTest() : files_(reviewtest::SmallDatabase()), snapshot_(TakeSnapshot(files_)) {
    dir_ = fs::temp_directory_path() / ("kestrl4-review-file-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / kReviewFileName).string();
  }
  ~ReviewFileTest() override { fs::remove_all(dir_); }
  Review Make() { return Review(snapshot_, FindSimilarNames(snapshot_), {}); }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  DatabaseFiles files_;
  Snapshot snapshot_;
  fs::path dir_;
  std::string path_;
};

TEST_F(ReviewFileTest, DecisionsComeBackInTheirOrderWithTheGroupShown) {
  Review review = Make();
  GroupChoice first = review.Retargeted(0, review.Choice(0), 4);
  first.merged = {1, 2};
  first.different[3] = 1;
  first.status = GroupStatus::kAccepted;
  review.Decide(0, first);
  GroupChoice second = review.Choice(1);
  second.status = GroupStatus::kSkipped;
  review.Decide(1, second);
  second.status = GroupStatus::kAccepted;
  review.Decide(1, second);
  const std::string fingerprint = ReviewFingerprint(files_, "", "KESTRL4A");
  SaveReview(path_, fingerprint, review, 1);
  EXPECT_FALSE(fs::exists(path_ + ".new"));

  Review again = Make();
  ResumedReview resumed;
  ASSERT_EQ(LoadReview(path_, fingerprint, again, resumed), ReviewFileState::kResumed);
  EXPECT_EQ(resumed.shownGroup, 1);
  EXPECT_EQ(resumed.dropped, 0);
  ASSERT_EQ(again.decisions().size(), review.decisions().size());
  for (std::size_t k = 0; k < review.decisions().size(); ++k) {
    EXPECT_EQ(again.decisions()[k].group, review.decisions()[k].group);
    EXPECT_EQ(again.decisions()[k].choice, review.decisions()[k].choice);
  }
  // The history too: undo goes back through the same states.
  EXPECT_EQ(again.Undo(), 1);
  EXPECT_EQ(again.Choice(1).status, GroupStatus::kSkipped);
}

TEST_F(ReviewFileTest, TheFingerprintTellsEveryInputApart) {
  const std::string base = ReviewFingerprint(files_, "", "KESTRL4A");
  EXPECT_EQ(base, ReviewFingerprint(files_, "", "KESTRL4A"));
  EXPECT_NE(base, ReviewFingerprint(files_, "", "KESTRL4B"));
  EXPECT_NE(base, ReviewFingerprint(files_, "Smith,Smyth\n", "KESTRL4A"));
  for (FileBytes DatabaseFiles::*file : {&DatabaseFiles::names, &DatabaseFiles::individuals, &DatabaseFiles::marriages}) {
    DatabaseFiles changed = files_;
    (changed.*file).back() ^= 1;
    EXPECT_NE(base, ReviewFingerprint(changed, "", "KESTRL4A"));
    changed = files_;
    (changed.*file).push_back(0);
    EXPECT_NE(base, ReviewFingerprint(changed, "", "KESTRL4A"));
  }
  // A byte moved from one file to the next is another database.
  DatabaseFiles moved = files_;
  moved.individuals.insert(moved.individuals.begin(), moved.names.back());
  moved.names.pop_back();
  EXPECT_NE(base, ReviewFingerprint(moved, "", "KESTRL4A"));
}

TEST_F(ReviewFileTest, AFileThatDoesNotFitIsTakenAsNoneOfIt) {
  const std::string fingerprint = ReviewFingerprint(files_, "", "KESTRL4A");
  Review review = Make();
  ResumedReview resumed;
  EXPECT_EQ(LoadReview(path_, fingerprint, review, resumed), ReviewFileState::kNone);

  const std::string decision = R"({"group":1,"status":"accepted","target":1,"merged":[2],"different":[]})";
  const auto file = [&](const std::string& print, const std::string& decisions) {
    return R"({"kestrl4-review":1,"fingerprint":")" + print + R"(","shown":1,"decisions":[)" + decisions + "]}";
  };
  const struct {
    const char* why;
    std::string text;
  } stale[] = {
      {"another database", file("0123456789abcdef", decision)},
      {"not JSON", "{\"kestrl4-review\":1,"},
      {"another version", R"({"kestrl4-review":2,"fingerprint":")" + fingerprint + R"(","shown":1,"decisions":[]})"},
      {"a target outside the group", file(fingerprint, R"({"group":1,"status":"accepted","target":7,"merged":[],"different":[]})")},
      {"a merge of a name outside the group", file(fingerprint, R"({"group":1,"status":"accepted","target":1,"merged":[5],"different":[]})")},
      {"a mark outside the group", file(fingerprint, R"({"group":5,"status":"open","target":5,"merged":[],"different":[[6,1]]})")},
      {"a number that is text", file(fingerprint, R"({"group":1,"status":"accepted","target":"1","merged":[],"different":[]})")},
      {"no decisions", R"({"kestrl4-review":1,"fingerprint":")" + fingerprint + R"(","shown":1})"},
  };
  for (const auto& c : stale) {
    Write(c.text);
    Review fresh = Make();
    ResumedReview r;
    EXPECT_EQ(LoadReview(path_, fingerprint, fresh, r), ReviewFileState::kStale) << c.why;
    EXPECT_TRUE(fresh.decisions().empty()) << c.why;
  }

  // A decision about a group the review no longer has is dropped, the rest kept.
  Write(file(fingerprint, R"({"group":4,"status":"skipped","target":4,"merged":[],"different":[]},)" + decision));
  Review fresh = Make();
  ResumedReview r;
  ASSERT_EQ(LoadReview(path_, fingerprint, fresh, r), ReviewFileState::kResumed);
  EXPECT_EQ(r.dropped, 1);
  ASSERT_EQ(fresh.decisions().size(), 1u);
  EXPECT_EQ(fresh.Choice(0).merged, (std::set<int>{2}));
}

TEST_F(ReviewFileTest, AFailedSaveNamesTheFile) {
  Review review = Make();
  const std::string inside = (dir_ / "no-such-folder" / kReviewFileName).string();
  try {
    SaveReview(inside, "x", review, 0);
    FAIL() << "saved into a folder that is not there";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace k4
