// KESTRL4A and KESTRL4B as built, each in an 80 by 25 tmux pane on a real
// database directory reached as drive C: the backup warning, the location
// menu, the browser, one merge, Esc, and the files afterwards; and the
// warning refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"
#include "tmuxtest/pane.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::DatabaseSpec;
using testkit::NameSpec;
using tmux::Binary;
using tmux::Pane;
using tmux::Quote;
using tmux::Slurp;

// One program on drive C, its standard error kept in the work directory.
std::string OnDriveC(const std::string& program, const std::string& driveC, const std::string& work,
                     const std::string& arguments = "") {
  return "export LANG=C.UTF-8 KESTRL4_MOUSE=0 KESTRL4_DRIVE_C=" + Quote(driveC) + "\n" + Quote(program) + " " +
         arguments + " 2> " + Quote(work + "/err");
}

std::string ErrorOutput(const Pane& pane) { return Slurp(pane.Path("err")); }

// Sorted Black(7) Brown(3) Green(6) Jones(2) Smith(1) Smythe(4) White(5);
// Smythe has 7 uses, Smith 3, Jones 3.
DatabaseSpec Database() {
  DatabaseSpec db;
  db.names = {{"SMITH", 3, 4}, {"JONES", 0, 0}, {"BROWN", 7, 0}, {"SMYTHE", 0, 5},
              {"WHITE", 0, 0}, {"GREEN", 2, 6}, {"BLACK", 1, 1}};
  const auto person = [](std::map<int, std::int16_t> slots, char status = ' ') {
    testkit::IndividualSpec p;
    p.slots = std::move(slots);
    p.status = status;
    return p;
  };
  const auto couple = [](std::map<int, std::int16_t> slots) {
    testkit::MarriageSpec c;
    c.slots = std::move(slots);
    return c;
  };
  db.individuals = {person({{1, 4}}), person({{5, 4}}), person({{12, 4}}), person({{24, 4}}),
                    person({{2, 4}}), person({{1, 1}}), person({{24, 1}}), person({{1, 4}, {2, 1}}, 'D'),
                    person({{1, 2}, {2, 2}})};
  db.marriages = {couple({{1, 4}}), couple({{5, 4}}), couple({{5, 1}}), couple({{1, 2}})};
  return db;
}

// What the merge of Smythe into Smith leaves: every live 4 is a 1, and the
// names in the standard capitalisation with the links of the new tree
// (root Smith at position 5: 5 -> 3 and 6, 3 -> 2 and 4, 2 -> 1, and 7
// under 6 by the last-entry step).
DatabaseSpec AfterMerge(std::uint8_t fill) {
  DatabaseSpec db = Database();
  for (auto& p : db.individuals)
    if (p.status != 'D')
      for (auto& [slot, number] : p.slots)
        if (number == 4) number = 1;
  for (auto& c : db.marriages)
    for (auto& [slot, number] : c.slots)
      if (number == 4) number = 1;
  db.names = {{"Smith", 6, 4}, {"Jones", 0, 0}, {"Brown", 7, 0}, {"Smythe", 0, 5},
              {"White", 0, 0}, {"Green", 3, 2}, {"Black", 0, 0}};
  db.nameFill = fill;
  return db;
}

std::map<std::string, Bytes> FilesIn(const std::string& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = testkit::ReadHostFile(e.path().string());
  return out;
}

struct Case {
  const char* program;
  std::uint8_t fill;
  bool keepsOld;
};

class RealProgram : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!tmux::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    binary_ = Binary(GetParam().program);
    ASSERT_TRUE(fs::exists(binary_)) << binary_ << " is not built";
    data_ = drive_.path() + "/TVR/DATA";
    fs::create_directories(data_);
    testkit::WriteDatabase(Database(), data_);
  }
  testkit::TempDir drive_, work_;
  std::string binary_, data_;
};

TEST_P(RealProgram, MenuItemThreeBrowserOneMergeEscAndTheFiles) {
  const Bytes original = testkit::ReadHostFile(data_ + "/NAME2.DAT");
  Pane pane(OnDriveC(binary_, drive_.path(), work_.path()), work_.path());
  ASSERT_TRUE(pane.WaitFor("W A R N I N G ! ! !")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Push the F1 key to continue, any other key to abort.")) << pane.Screen();
  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitFor("Where is NAME2.DAT located?")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("3.  C:\\TVR\\DATA")) << pane.Screen();
  pane.Literal("3");
  ASSERT_TRUE(pane.WaitFor("and <Home> and <End> to go to the beginning and end of names.")) << pane.Screen();

  // The first page: every name with its uses, in key order, down column 1.
  std::istringstream lines(pane.Screen());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  ASSERT_GE(rows.size(), 24u);
  const std::vector<std::string> expected = {"Black 0", "Brown 0", "Green 0", "Jones 3", "Smith 3", "Smythe 7", "White 0"};
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(rows[k], expected[k]) << pane.Screen();
  EXPECT_EQ(rows[7], "");

  pane.Keys({"Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(pane.WaitFor("Old Name: Smythe")) << pane.Screen();
  pane.Literal("smith");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Smith 10")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Smythe 0")) << pane.Screen();
  pane.Keys({"Escape"});
  const std::optional<int> status = pane.WaitForExit();
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 0) << ErrorOutput(pane);
  EXPECT_EQ(ErrorOutput(pane), "");

  const testkit::DatabaseBytes after = testkit::BuildDatabaseBytes(AfterMerge(GetParam().fill));
  const auto files = FilesIn(data_);
  std::map<std::string, Bytes> want = {{"NAME2.DAT", after.names},
                                       {"INDIV2.DAT", after.individuals},
                                       {"MARR2.DAT", after.marriages},
                                       {"KESTRL4.LCK", {}}};  // the lock's file stays, empty
  if (GetParam().keepsOld) want["NAME2.OLD"] = original;
  EXPECT_EQ(files, want);
}

TEST_P(RealProgram, BackupWarningRefusedTouchesNothing) {
  const auto before = FilesIn(data_);
  Pane pane(OnDriveC(binary_, drive_.path(), work_.path()), work_.path());
  ASSERT_TRUE(pane.WaitFor("HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?")) << pane.Screen();
  pane.Literal("n");
  const std::optional<int> status = pane.WaitForExit();
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(ErrorOutput(pane), "");
  EXPECT_EQ(FilesIn(data_), before);
}

// The menu's third entry with no variable for drive C: what is missing and
// how to give it comes first, then the file that could not be reached;
// status 1 and nothing touched.
TEST_P(RealProgram, MenuItemThreeWithoutADriveVariableSaysSoFirst) {
  const auto before = FilesIn(data_);
  Pane pane("export LANG=C.UTF-8 KESTRL4_MOUSE=0\nunset KESTRL4_DRIVE_C\n" + Quote(binary_) + " 2> " +
                Quote(work_.path() + "/err"),
            work_.path());
  ASSERT_TRUE(pane.WaitFor("Push the F1 key to continue, any other key to abort.")) << pane.Screen();
  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitFor("3.  C:\\TVR\\DATA")) << pane.Screen();
  pane.Literal("3");
  const std::optional<int> status = pane.WaitForExit();
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 1);
  const std::string err = ErrorOutput(pane);
  EXPECT_EQ(err.rfind("error: drive C: has no host directory (set KESTRL4_DRIVE_C to the directory that holds its "
                      "files); nothing has been changed; cannot ",
                      0),
            0u)
      << err;
  EXPECT_NE(err.find(" C:\\TVR\\DATA\\"), std::string::npos) << err;
  EXPECT_EQ(FilesIn(data_), before);
}

// An argument that starts with a dash is no directory: the usage and
// status 2 at once, before the backup warning, and nothing touched.
TEST_P(RealProgram, AStrayOptionIsRefusedBeforeTheWarning) {
  const auto before = FilesIn(data_);
  Pane pane(OnDriveC(binary_, drive_.path(), work_.path(), "--bogus"), work_.path());
  const std::optional<int> status = pane.WaitForExit(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 2);
  const std::string program = GetParam().program;
  EXPECT_EQ(ErrorOutput(pane), program + ": unknown option --bogus\nUsage: " + program +
                                    " [DIRECTORY]\nTry '" + program + " --help' for more information.\n");
  EXPECT_EQ(pane.Screen().find("W A R N I N G"), std::string::npos);
  EXPECT_EQ(FilesIn(data_), before);
}

// A database directory the user may not write is refused once it is
// chosen: a message naming what cannot be written, status 1, and nothing
// changed; the browser never opens.
TEST_P(RealProgram, AReadOnlyDatabaseIsRefusedBeforeTheBrowser) {
  if (::geteuid() == 0) GTEST_SKIP() << "the modes of the files do not bind root";
  const auto before = FilesIn(data_);
  fs::permissions(data_, fs::perms::owner_read | fs::perms::owner_exec);
  Pane pane(OnDriveC(binary_, drive_.path(), work_.path(), Quote("C:\\TVR\\DATA")), work_.path());
  const bool warned = pane.WaitFor("HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?");
  pane.Keys({"F1"});
  const std::optional<int> status = pane.WaitForExit();
  fs::permissions(data_, fs::perms::owner_all);
  ASSERT_TRUE(warned);
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(ErrorOutput(pane), "error: cannot create C:\\TVR\\DATA\\NAME2.NEW (" + data_ +
                                    "/NAME2.NEW): Permission denied; nothing has been changed\n");
  EXPECT_EQ(FilesIn(data_), before);
}

// Keys that give no character still answer the warning: Alt with a letter
// (ESC and the letter), Alt with a digit, and the keypad's centre key.
TEST_P(RealProgram, BackupWarningRefusedByAltAndTheKeypadCentre) {
  const auto before = FilesIn(data_);
  for (const std::string key : {"M-x", "M-1", "KP5"}) {
    testkit::TempDir work;
    Pane pane(OnDriveC(binary_, drive_.path(), work.path()), work.path());
    ASSERT_TRUE(pane.WaitFor("HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?")) << pane.Screen();
    pane.Keys({key});
    const std::optional<int> status = pane.WaitForExit(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << key << " left the program waiting:\n" << pane.Screen();
    EXPECT_EQ(*status, 0) << key;
    EXPECT_EQ(ErrorOutput(pane), "") << key;
  }
  EXPECT_EQ(FilesIn(data_), before);
}

// Over a slow link the bytes of an arrow key come apart: Down sent as ESC
// and, 60 ms later, "[B" still moves the highlight (Enter then edits the
// second name) instead of ending the browser with Esc.
TEST_P(RealProgram, AnArrowKeyWhoseBytesComeApartIsOneKey) {
  Pane pane(OnDriveC(binary_, drive_.path(), work_.path(), Quote("C:\\TVR\\DATA")), work_.path());
  ASSERT_TRUE(pane.WaitFor("HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?")) << pane.Screen();
  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitFor("and <Home> and <End> to go to the beginning and end of names.")) << pane.Screen();
  pane.Bytes("1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  pane.Bytes("5b 42");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Old Name: Brown")) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("and <Home> and <End> to go to the beginning and end of names.")) << pane.Screen();
  pane.Keys({"Escape"});
  const std::optional<int> status = pane.WaitForExit();
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 0) << ErrorOutput(pane);
}

// Of two directories that differ only in case, the one the command line
// names is the one edited, though the program uses the name in capitals.
TEST_P(RealProgram, OfTwoDirectoriesThatDifferInCaseTheOneNamedIsEdited) {
  const std::string lower = drive_.path() + "/TVR/data";
  fs::create_directories(lower);
  testkit::WriteDatabase(Database(), lower);
  const auto upperBefore = FilesIn(data_), lowerBefore = FilesIn(lower);
  Pane pane(OnDriveC(binary_, drive_.path(), work_.path(), Quote("c:\\tvr\\data")), work_.path());
  ASSERT_TRUE(pane.WaitFor("HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?")) << pane.Screen();
  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitFor("and <Home> and <End> to go to the beginning and end of names.")) << pane.Screen();
  pane.Keys({"Escape"});
  const std::optional<int> status = pane.WaitForExit();
  ASSERT_TRUE(status.has_value()) << pane.Screen();
  EXPECT_EQ(*status, 0) << ErrorOutput(pane);
  EXPECT_EQ(FilesIn(data_), upperBefore);
  EXPECT_NE(FilesIn(lower), lowerBefore);
  EXPECT_EQ(fs::exists(lower + "/NAME2.OLD"), GetParam().keepsOld);
}

INSTANTIATE_TEST_SUITE_P(Programs, RealProgram,
                         testing::Values(Case{"kestrl4a", ' ', true}, Case{"kestrl4b", 0, false}),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
}  // namespace k4
