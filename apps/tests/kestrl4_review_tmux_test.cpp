// kestrl4 review as built, in an 80 by 25 tmux pane, run from a shell that
// notes the terminal's modes before and after it: a review decided group by
// group and applied, its files against those apply makes of the same
// merges; a review stopped with Ctrl-C, taken up again and left; and one
// saved for later, taken up again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "tmuxtest/pane.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using tmux::Binary;
using tmux::Pane;
using tmux::Quote;
using tmux::Slurp;

// Three groups, each name used once but Petersen (twice), every use in
// slot 1 of a person but the given names' and the place's:
//   1. Van Dyke (#1): #4 the same text in other letters, #6 Vandyke without
//      the blank, #9 Vandyek two letters swapped; 3 uses would move.
//   2. St John (#5): #8 St. John with a full stop, #11 St Jhon two letters
//      swapped; 2 uses.
//   3. Petersen (#2): #10 Petersem a key's neighbour struck; 1 use.
// Of two names of one text and use the first is the target. Each spelling
// is no known name beside a known one, a slip the rules weigh high. John,
// Mary and London are like nothing.
testkit::DatabaseSpec Database() {
  testkit::DatabaseSpec db;
  db.names = {"VAN DYKE", "PETERSEN", "JOHN",    "Van Dyke", "ST JOHN",  "VANDYKE",
              "MARY",     "ST. JOHN", "VANDYEK", "PETERSEM", "ST JHON",  "LONDON"};
  const auto person = [](std::map<int, std::int16_t> slots) {
    testkit::IndividualSpec p;
    p.slots = std::move(slots);
    return p;
  };
  const auto couple = [](std::map<int, std::int16_t> slots) {
    testkit::MarriageSpec c;
    c.slots = std::move(slots);
    return c;
  };
  db.individuals = {person({{1, 1}, {2, 3}}), person({{1, 2}, {2, 7}}), person({{1, 2}, {2, 3}}),
                    person({{1, 4}, {2, 7}}), person({{1, 5}, {2, 3}}), person({{1, 6}}),
                    person({{1, 8}, {2, 7}}), person({{1, 9}}),         person({{1, 10}, {2, 3}}),
                    person({{1, 11}})};
  db.marriages = {couple({{1, 12}}), couple({{1, 12}})};
  return db;
}

// The database's own files: everything in the directory but the tool's.
std::map<std::string, Bytes> DatabaseFilesIn(const std::string& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.rfind("kestrl4-", 0) != 0) out[name] = testkit::ReadHostFile(e.path().string());
  }
  return out;
}

// File by file, so that a difference names the file rather than showing
// every byte of both.
void ExpectSameFiles(const std::map<std::string, Bytes>& actual, const std::map<std::string, Bytes>& expected) {
  std::set<std::string> actualNames, expectedNames;
  for (const auto& [name, bytes] : actual) actualNames.insert(name);
  for (const auto& [name, bytes] : expected) expectedNames.insert(name);
  EXPECT_EQ(actualNames, expectedNames);
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    EXPECT_TRUE(found == actual.end() || found->second == bytes) << name << " differs";
  }
}

// The tool's own files and folders in the directory, the backups each as
// "kestrl4-backup-*".
std::multiset<std::string> ToolEntriesIn(const std::string& dir) {
  std::multiset<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("kestrl4-", 0) == 0) out.insert(name.rfind("kestrl4-backup-", 0) == 0 ? "kestrl4-backup-*" : name);
  }
  return out;
}

// The lines of a file of rows (edits or pairs) but its comments.
std::vector<std::string> RowsIn(const std::string& path) {
  std::vector<std::string> rows;
  std::istringstream lines(Slurp(path));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  }
  return rows;
}

// The pairs of an ignore file, each as the set of its two names.
std::vector<std::set<std::string>> PairsIn(const std::string& path) {
  std::vector<std::set<std::string>> pairs;
  for (const std::string& row : RowsIn(path)) {
    const std::size_t comma = row.find(',');
    pairs.push_back({row.substr(0, comma), comma == std::string::npos ? "" : row.substr(comma + 1)});
  }
  return pairs;
}

// The first line of the screen that holds `text`, or empty.
std::string LineWith(const std::string& screen, const std::string& text) {
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) return line;
  }
  return "";
}

class ReviewOnTheTerminal : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!tmux::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    binary_ = Binary("kestrl4");
    ASSERT_TRUE(fs::exists(binary_)) << binary_ << " is not built";
    testkit::WriteDatabase(Database(), data_.path());
    original_ = DatabaseFilesIn(data_.path());
  }

  // A shell in the pane that keeps the terminal's modes before and after
  // the review, and the review's exit status as its own.
  std::string Script(const testkit::TempDir& work) const {
    return "export LANG=C.UTF-8 KESTRL4_MOUSE=0\n"
           "stty -g > " + Quote(work.file("stty-before")) + "\n" +
           Quote(binary_) + " review " + Quote(data_.path()) + " --variant " + GetParam() + " 2> " +
           Quote(work.file("err")) + "\n"
           "status=$?\n"
           "stty -g > " + Quote(work.file("stty-after")) + "\n"
           "(exit $status)";
  }

  static void ExpectTerminalGivenBack(const testkit::TempDir& work) {
    const std::string before = Slurp(work.file("stty-before"));
    EXPECT_NE(before, "");
    EXPECT_EQ(Slurp(work.file("stty-after")), before);
    EXPECT_EQ(Slurp(work.file("err")), "");
  }

  // From the summary: the menu, the item its letter chooses, and the
  // review's exit status; none when the menu or the end does not come.
  static std::optional<int> Choose(Pane& pane, const std::string& letter,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    pane.Keys({"Enter"});
    if (!pane.WaitFor("What now?")) return std::nullopt;
    pane.Keys({letter});
    return pane.WaitForExit(timeout);
  }

  std::string Program() const { return GetParam() == std::string("b") ? "KESTRL4B" : "KESTRL4A"; }

  testkit::TempDir data_;
  std::string binary_;
  std::map<std::string, Bytes> original_;
};

TEST_P(ReviewOnTheTerminal, DecidedGroupByGroupAndAppliedAsApplyMakesTheSameMerges) {
  testkit::TempDir work;
  std::optional<int> status;
  {
    Pane pane(Script(work), work.path());
    // Group 1 as first shown: the same text and the spacing ticked, the
    // spelling left to the user.
    ASSERT_TRUE(pane.WaitForAll({"Group 1: 2 uses would move into Van Dyke", "Group 1 of 3",
                                 "0 accepted, 0 skipped, 0 different"}))
        << pane.Screen();
    std::string screen = pane.Screen();
    EXPECT_NE(LineWith(screen, "#4  Van Dyke").find("[x] same"), std::string::npos) << screen;
    EXPECT_NE(LineWith(screen, "#6  Vandyke").find("[x] spacing"), std::string::npos) << screen;
    EXPECT_NE(LineWith(screen, "#9  Vandyek").find("[ ] spelling"), std::string::npos) << screen;

    // Vandyke unticked, Vandyek ticked, the group accepted so.
    pane.Keys({"Down", "Space", "Down", "Space"});
    ASSERT_TRUE(pane.WaitForAll({"[ ] spacing", "[x] spelling", "changed: Enter accepts it so"})) << pane.Screen();
    EXPECT_NE(pane.Screen().find("Group 1: 2 uses would move into Van Dyke"), std::string::npos) << pane.Screen();
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForAll({"Group 2: 1 use would move into St John", "Group 2 of 3",
                                 "1 accepted, 0 skipped, 0 different", "2 uses would move"}))
        << pane.Screen();

    // Group 2 accepted, the acceptance undone, and the group skipped.
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForAll({"Group 3 of 3", "2 accepted, 0 skipped"})) << pane.Screen();
    pane.Keys({"U"});
    ASSERT_TRUE(pane.WaitForAll({"group 2 is open again", "Group 2 of 3", "1 accepted, 0 skipped"})) << pane.Screen();
    pane.Keys({"S"});
    ASSERT_TRUE(pane.WaitForAll({"Group 3: 0 uses would move into Petersen", "1 accepted, 1 skipped, 0 different"}))
        << pane.Screen();

    // Petersem, highlighted first, marked as another name than Petersen.
    pane.Keys({"D"});
    ASSERT_TRUE(pane.WaitForAll({"Petersem and Petersen are marked as different names.",
                                 "1 accepted, 1 skipped, 1 different", "2 uses would move"}))
        << pane.Screen();

    pane.Keys({"Q"});
    ASSERT_TRUE(pane.WaitForAll({"Enter what now", "Groups: 3; 1 accepted, 1 skipped, 1 not decided",
                                 "Pairs marked as different names: 1", "Names in use: 12 now, 10 after the edits",
                                 "Dry run as " + Program()}))
        << pane.Screen();
    EXPECT_NE(pane.Screen().find("Merges: 2 "), std::string::npos) << pane.Screen();
    status = Choose(pane, "A", std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << pane.Screen();
    const std::string report = pane.Scrollback();
    EXPECT_NE(report.find("Added 1 pair of different names to"), std::string::npos) << report;
    EXPECT_NE(report.find("Backed up the database to"), std::string::npos) << report;
    EXPECT_NE(report.find("Wrote the database as " + Program() + " leaves it."), std::string::npos) << report;
    EXPECT_NE(report.find("Check after writing: every name slot in range, the tree sound."), std::string::npos)
        << report;
  }
  EXPECT_EQ(*status, 0);
  ExpectTerminalGivenBack(work);

  // The merges decided, as a user would write them for apply: the copy of
  // Van Dyke's text (which apply takes through a text of its own) and
  // Vandyek; not Vandyke, not group 2's, not Petersem.
  testkit::TempDir fresh;
  testkit::WriteDatabase(Database(), fresh.path());
  std::ofstream(work.file("edits.csv")) << "merge,#4,#1\nmerge,#9,#1\n";
  ASSERT_EQ(std::system((Quote(binary_) + " apply " + Quote(fresh.path()) + " " + Quote(work.file("edits.csv")) +
                         " --no-backup --quiet --variant " + GetParam() + " > /dev/null")
                            .c_str()),
            0);
  const auto files = DatabaseFilesIn(data_.path());
  ExpectSameFiles(files, DatabaseFilesIn(fresh.path()));
  ASSERT_EQ(files.count("INDIV2.DAT"), 1u);
  // Each person's surname as the merges leave it: the copy of Van Dyke's
  // text and Vandyek now Van Dyke, the others as they were.
  const Bytes& people = files.at("INDIV2.DAT");
  const std::vector<std::pair<int, std::int16_t>> surnames = {{1, 1}, {2, 2}, {4, 1}, {5, 5}, {6, 6},
                                                              {7, 8}, {8, 1}, {9, 10}, {10, 11}};
  for (const auto& [person, name] : surnames) {
    EXPECT_EQ(testkit::IndividualSlots(people, person)[0], name) << "person " << person;
  }

  // The marked pair by its names; the edits and one backup of what was
  // there before beside the database; the review done with.
  EXPECT_EQ(PairsIn(data_.file("kestrl4-ignore.csv")), (std::vector<std::set<std::string>>{{"Petersen", "Petersem"}}));
  EXPECT_EQ(ToolEntriesIn(data_.path()),
            (std::multiset<std::string>{"kestrl4-backup-*", "kestrl4-ignore.csv", "kestrl4-review-edits.csv"}));
  for (const auto& e : fs::directory_iterator(data_.path())) {
    if (!e.is_directory()) continue;
    for (const auto& [name, bytes] : original_) {
      EXPECT_TRUE(testkit::ReadHostFile((e.path() / name).string()) == bytes) << e.path() << " " << name;
    }
  }
}

TEST_P(ReviewOnTheTerminal, StoppedWithCtrlCTakenUpAgainAndLeftWritesNothing) {
  testkit::TempDir work;
  {
    Pane pane(Script(work), work.path());
    ASSERT_TRUE(pane.WaitFor("Group 1 of 3")) << pane.Screen();
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForAll({"Group 2 of 3", "1 accepted, 0 skipped, 0 different"})) << pane.Screen();
    pane.Keys({"C-c"});
    const std::optional<int> status = pane.WaitForExit();
    ASSERT_TRUE(status.has_value()) << pane.Screen();
    EXPECT_EQ(*status, 130);
    EXPECT_NE(pane.Scrollback().find("Nothing was written to the database."), std::string::npos) << pane.Scrollback();
  }
  ExpectTerminalGivenBack(work);
  ExpectSameFiles(DatabaseFilesIn(data_.path()), original_);
  EXPECT_EQ(ToolEntriesIn(data_.path()), std::multiset<std::string>{"kestrl4-review.json"});

  {
    Pane pane(Script(work), work.path());
    ASSERT_TRUE(pane.WaitForAll({"Taken up again: 1 decision.", "Group 2 of 3",
                                 "1 accepted, 0 skipped, 0 different"}))
        << pane.Screen();
    pane.Keys({"Q"});
    ASSERT_TRUE(pane.WaitForAll({"Enter what now", "Groups: 3; 1 accepted, 0 skipped, 2 not decided"}))
        << pane.Screen();
    const std::optional<int> status = Choose(pane, "L");
    ASSERT_TRUE(status.has_value()) << pane.Screen();
    EXPECT_EQ(*status, 0);
    EXPECT_NE(pane.Scrollback().find("Nothing was written to the database."), std::string::npos) << pane.Scrollback();
  }
  ExpectTerminalGivenBack(work);
  ExpectSameFiles(DatabaseFilesIn(data_.path()), original_);
  EXPECT_EQ(ToolEntriesIn(data_.path()), std::multiset<std::string>{"kestrl4-review.json"});
}

// The marks saved for later are in the ignore file the review was made
// with, and the review is still taken up again, with the groups it began
// with: the mark that now keeps Petersen's group apart is one of its own
// decisions.
TEST_P(ReviewOnTheTerminal, SavedWithAMarkIsTakenUpAgain) {
  testkit::TempDir work;
  {
    Pane pane(Script(work), work.path());
    ASSERT_TRUE(pane.WaitFor("Group 1 of 3")) << pane.Screen();
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitFor("Group 2 of 3")) << pane.Screen();
    pane.Keys({"S"});
    ASSERT_TRUE(pane.WaitForAll({"Group 3 of 3", "1 accepted, 1 skipped, 0 different"})) << pane.Screen();
    pane.Keys({"D"});
    ASSERT_TRUE(pane.WaitFor("1 accepted, 1 skipped, 1 different")) << pane.Screen();
    pane.Keys({"Q"});
    ASSERT_TRUE(pane.WaitFor("Enter what now")) << pane.Screen();
    const std::optional<int> status = Choose(pane, "S");
    ASSERT_TRUE(status.has_value()) << pane.Screen();
    EXPECT_EQ(*status, 0);
  }
  ExpectTerminalGivenBack(work);
  ExpectSameFiles(DatabaseFilesIn(data_.path()), original_);
  // Group 1 as first shown: the copy of the target's text, then the spacing.
  EXPECT_EQ(RowsIn(data_.file("kestrl4-review-edits.csv")), (std::vector<std::string>{"merge,#4,#1", "merge,#6,#1"}));
  EXPECT_EQ(PairsIn(data_.file("kestrl4-ignore.csv")), (std::vector<std::set<std::string>>{{"Petersen", "Petersem"}}));

  {
    Pane pane(Script(work), work.path());
    ASSERT_TRUE(pane.WaitForAll({"Group 3 of 3", "1 accepted, 1 skipped, 1 different", "Taken up again: 3 decisions."}))
        << pane.Screen();
    pane.Keys({"Q"});
    ASSERT_TRUE(pane.WaitFor("Enter what now")) << pane.Screen();
    const std::optional<int> status = Choose(pane, "L");
    ASSERT_TRUE(status.has_value()) << pane.Screen();
    EXPECT_EQ(*status, 0);
  }
  ExpectTerminalGivenBack(work);
  ExpectSameFiles(DatabaseFilesIn(data_.path()), original_);
  EXPECT_EQ(ToolEntriesIn(data_.path()),
            (std::multiset<std::string>{"kestrl4-ignore.csv", "kestrl4-review-edits.csv", "kestrl4-review.json"}));
}

INSTANTIATE_TEST_SUITE_P(Variants, ReviewOnTheTerminal, testing::Values("a", "b"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace k4
