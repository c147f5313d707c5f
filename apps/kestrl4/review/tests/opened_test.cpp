// A review on a database in a directory: the edits and the marks saved,
// the review taken up again from its file, and the edits applied with
// exactly apply's result, or refused when the files changed meanwhile.
#include "review/opened.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "review_fixture.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  const testkit::Bytes bytes = testkit::ReadHostFile(path.string());
  return std::string(bytes.begin(), bytes.end());
}

class OpenedReviewTest : public testing::Test {
 protected:
  OpenedReviewTest() : root_(temp_.path()) {
    fs::create_directory(root_ / "db");
    testkit::WriteDatabase(reviewtest::SmallDatabaseSpec(), (root_ / "db").string());
  }
  ReviewOptions Options() const {
    ReviewOptions options;
    options.directory = (root_ / "db").string();
    return options;
  }
  // Edinburgh's copy and Edinbrugh merged, Alexnader marked as not Alexander.
  static void Decide(Review& review) {
    GroupChoice first = review.Choice(0);
    first.merged = {2, 4};
    first.status = GroupStatus::kAccepted;
    review.Decide(0, first);
    GroupChoice second = review.Choice(1);
    second.different[6] = 5;
    review.Decide(1, second);
  }
  testkit::TempDir temp_;
  fs::path root_;
};

TEST_F(OpenedReviewTest, SavedEditsAndMarksAreTakenUpAgainWithTheSameGroups) {
  {
    OpenedReview opened(Options());
    Decide(opened.context().review);
    opened.context().saved(1);
    std::ostringstream out;
    opened.SaveEditsAndMarks(out);
    EXPECT_NE(out.str().find("Added 1 pair of different names"), std::string::npos) << out.str();
  }
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(Slurp(root_ / "db" / "kestrl4-review-edits.csv"), problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].name + ">" + edits[0].target, "#2>#1");
  EXPECT_EQ(edits[1].name + ">" + edits[1].target, "#4>#1");
  const std::string ignore = Slurp(root_ / "db" / "kestrl4-ignore.csv");
  EXPECT_NE(ignore.find("\nAlexander,Alexnader\n"), std::string::npos) << ignore;

  // The ignore file now keeps Alexander's group apart, but the review goes
  // on with the groups it began with.
  OpenedReview again(Options());
  Review& review = again.context().review;
  EXPECT_EQ(review.size(), 2);
  EXPECT_EQ(review.decisions().size(), 2u);
  EXPECT_EQ(again.context().shownGroup, 1);
  EXPECT_EQ(again.context().notice, "Taken up again: 2 decisions.");
  std::ostringstream out;
  again.SaveEditsAndMarks(out);
  EXPECT_EQ(Slurp(root_ / "db" / "kestrl4-ignore.csv"), ignore);  // the pair is not written twice

  // A new review finds its groups with the marks.
  ReviewOptions fresh = Options();
  fresh.fresh = true;
  OpenedReview anew(fresh);
  EXPECT_EQ(anew.context().review.size(), 1);
  EXPECT_TRUE(anew.context().review.decisions().empty());
  EXPECT_TRUE(fs::exists(root_ / "db" / "kestrl4-review.json.old"));
}

TEST_F(OpenedReviewTest, AppliedEditsLeaveTheFilesApplyLeaves) {
  fs::create_directory(root_ / "by-apply");
  testkit::WriteDatabase(reviewtest::SmallDatabaseSpec(), (root_ / "by-apply").string());
  std::ofstream(root_ / "edits.csv") << "merge,#2,#1\nmerge,#4,#1\n";
  std::ostringstream applied;
  const std::vector<std::string> arguments = {(root_ / "by-apply").string(), (root_ / "edits.csv").string(),
                                              "--no-backup", "--quiet"};
  ASSERT_EQ(RunCommand("apply", arguments, applied), 0) << applied.str();

  OpenedReview opened(Options());
  Decide(opened.context().review);
  opened.context().saved(0);
  std::ostringstream out;
  opened.SaveEditsAndMarks(out);
  ASSERT_EQ(opened.Apply(out), 0) << out.str();
  for (const char* file : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    EXPECT_EQ(Slurp(root_ / "db" / file), Slurp(root_ / "by-apply" / file)) << file;
  }
  EXPECT_FALSE(fs::exists(root_ / "db" / "kestrl4-review.json"));
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(root_ / "db")) {
    if (entry.path().filename().string().rfind("kestrl4-backup-", 0) == 0) ++backups;
  }
  EXPECT_EQ(backups, 1);
}

TEST_F(OpenedReviewTest, FilesChangedSinceTheReviewBeganAreLeftAlone) {
  OpenedReview opened(Options());
  Decide(opened.context().review);
  // Another program adds a record meanwhile.
  std::string individuals = Slurp(root_ / "db" / "INDIV2.DAT");
  individuals.back() ^= 1;
  std::ofstream(root_ / "db" / "INDIV2.DAT", std::ios::binary) << individuals;
  const std::string names = Slurp(root_ / "db" / "NAME2.DAT");
  std::ostringstream out;
  try {
    opened.Apply(out);
    FAIL() << "applied to changed files";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), 1);
    EXPECT_NE(std::string(end.what()).find("has changed since the review began"), std::string::npos) << end.what();
  }
  EXPECT_EQ(Slurp(root_ / "db" / "NAME2.DAT"), names);
  EXPECT_EQ(Slurp(root_ / "db" / "INDIV2.DAT"), individuals);
}

// A database the review may not write (a read-only mount, which binds root
// too), with the edits and the ignore file elsewhere: the review starts,
// keeps its decisions beside the edits file and is taken up again from
// there. Run in a child process with a mount namespace of its own.
TEST_F(OpenedReviewTest, OnAReadOnlyDatabaseTheReviewIsKeptBesideItsEdits) {
  const fs::path db = root_ / "db", elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  const auto before = Slurp(db / "NAME2.DAT") + Slurp(db / "INDIV2.DAT");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(db.c_str(), db.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, db.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      ::_exit(77);
    }
    ReviewOptions options = Options();
    options.editsFile = (elsewhere / "edits.csv").string();
    options.ignoreFile = (elsewhere / "ignore.csv").string();
    try {
      {
        OpenedReview opened(options);
        Decide(opened.context().review);
        opened.context().saved(1);
        std::ostringstream out;
        opened.SaveEditsAndMarks(out);
      }
      OpenedReview again(options);
      ::_exit(again.context().review.decisions().size() == 2 && again.context().shownGroup == 1 ? 0 : 2);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      ::_exit(1);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no read-only bind mount can be made here (unshare, mount)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the review could not start, save or be taken up again";
  EXPECT_TRUE(fs::exists(elsewhere / "kestrl4-review.json"));
  EXPECT_TRUE(fs::exists(elsewhere / "edits.csv"));
  EXPECT_FALSE(fs::exists(db / "kestrl4-review.json"));
  EXPECT_EQ(Slurp(db / "NAME2.DAT") + Slurp(db / "INDIV2.DAT"), before);
}

}  // namespace
}  // namespace k4
