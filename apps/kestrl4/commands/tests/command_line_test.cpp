// The command line as a new user meets it, through the binary: a directory
// that is not there or holds no database, help for one command, what a
// mistake points to, the rows of an edits file that do nothing and those
// written so that they cannot mean what they seem to.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/testkit.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

testkit::IndividualSpec Person(std::map<int, std::int16_t> slots) { return {.slots = std::move(slots)}; }

// Names: 1 SMITH, 2 SMYTH, 3 JONES, 4 BROWN, 5 UNUSED (no record uses it).
testkit::DatabaseSpec SmallDatabase() {
  testkit::DatabaseSpec db;
  db.names = {"SMITH", "SMYTH", "JONES", "BROWN", "UNUSED"};
  db.individuals = {Person({{1, 1}, {2, 3}}), Person({{1, 2}}), Person({{1, 4}}), Person({{1, 3}})};
  return db;
}

class CommandLine : public testing::Test {
 protected:
  CommandLine() : root_(temp_.path()), db_(root_ / "db") {
    fs::create_directory(db_);
    testkit::WriteDatabase(SmallDatabase(), db_.string());
    fs::create_directory(root_ / "empty");
  }
  // Runs kestrl4 with the arguments (a shell line); the exit status, with
  // what it printed in out_ and err_.
  int Run(const std::string& arguments, const std::string& environment = "") {
    const fs::path out = root_ / "out", err = root_ / "err";
    const std::string command = environment + (environment.empty() ? "" : " ") + std::string(KESTRL4_TOOL) + " " +
                                arguments + " >" + out.string() + " 2>" + err.string() + " </dev/null";
    const int status = std::system(command.c_str());
    const testkit::Bytes o = testkit::ReadHostFile(out.string()), e = testkit::ReadHostFile(err.string());
    out_.assign(o.begin(), o.end());
    err_.assign(e.begin(), e.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Edits(const std::string& text) {
    std::ofstream(root_ / "edits.csv") << text;
    return (root_ / "edits.csv").string();
  }
  std::map<std::string, testkit::Bytes> Files(const fs::path& dir) const {
    std::map<std::string, testkit::Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file()) files[entry.path().string()] = testkit::ReadHostFile(entry.path().string());
    }
    return files;
  }

  testkit::TempDir temp_;
  fs::path root_, db_;
  std::string out_, err_;
};

// The lines of text that begin with `start`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST_F(CommandLine, ADirectoryThatIsNotThereOrHoldsNoDatabaseIsOneMessageWithStatusOne) {
  const std::string edits = Edits("delete,#1,\n");
  const std::string nowhere = (root_ / "nowhere").string(), empty = (root_ / "empty").string();
  const struct {
    std::string command;  // DIR stands for the directory
    bool needsDatabase;   // restore needs only the directory: it can put back a database that is gone
  } commands[] = {
      {"list DIR", true},          {"check DIR", true},         {"similar DIR --format csv", true},
      {"uses DIR Smith", true},    {"review DIR", true},        {"apply DIR " + edits + " --dry-run", true},
      {"backup DIR", true},        {"restore DIR --latest", false},
  };
  for (const auto& c : commands) {
    for (const bool there : {false, true}) {
      if (there && !c.needsDatabase) continue;
      std::string arguments = c.command;
      const std::string& dir = there ? empty : nowhere;
      arguments.replace(arguments.find("DIR"), 3, dir);
      EXPECT_EQ(Run(arguments), 1) << arguments;
      EXPECT_EQ(err_, "kestrl4: error: no database in " + dir + ": " +
                          (there ? "it holds none of NAME2.DAT, INDIV2.DAT and MARR2.DAT" : "there is no such directory") +
                          "\n")
          << arguments;
      EXPECT_EQ(out_, "") << arguments;
    }
  }
  EXPECT_TRUE(fs::is_empty(root_ / "empty"));  // no backup folder made either
  EXPECT_FALSE(fs::exists(nowhere));
  // One file gone beside the others is a damaged database: the file is named.
  fs::remove(db_ / "MARR2.DAT");
  EXPECT_EQ(Run("list " + db_.string()), 1);
  EXPECT_EQ(err_, "kestrl4: error: cannot stat " + (db_ / "MARR2.DAT").string() + ": No such file or directory\n");
}

TEST_F(CommandLine, HelpForACommandAndMistakesThatPointToIt) {
  for (const char* command : {"demo", "list", "check", "similar", "uses", "review", "apply", "backup", "restore"}) {
    ASSERT_EQ(Run(std::string(command) + " --help"), 0) << command;
    const std::string help = out_;
    ASSERT_EQ(Run(std::string("help ") + command), 0) << command;
    EXPECT_EQ(out_, help) << command;
    // Both take a DOS name as well as a host directory.
    EXPECT_EQ(help.find("host directory DIR"), std::string::npos) << command;
    EXPECT_EQ(Run(std::string(command) + " --bogus"), 2) << command;
    EXPECT_EQ(err_, std::string("kestrl4: ") + command + ": unknown option '--bogus'\nTry 'kestrl4 " + command +
                        " --help'.\n");
  }
  EXPECT_EQ(Run("help frob"), 2);
  EXPECT_EQ(err_, "kestrl4: help: unknown command 'frob'\nTry 'kestrl4 --help'.\n");
  EXPECT_EQ(Run("frob"), 2);
  EXPECT_EQ(err_, "kestrl4: unknown command 'frob'\nTry 'kestrl4 --help'.\n");
  // A value outside an option's choices is refused before the directory
  // is looked at.
  EXPECT_EQ(Run("list " + (root_ / "nowhere").string() + " --format xml"), 2);
  EXPECT_EQ(err_, "kestrl4: --format takes one of text, csv, json, not 'xml'\nTry 'kestrl4 list --help'.\n");
}

TEST_F(CommandLine, RowsThatDoNothingAreMadeWithAWarningInTheDryRunAndTheRun) {
  std::ofstream(db_ / "kestrl4-ignore.csv") << "Brown,Jones\n";
  const std::string edits = Edits(
      "delete,Unused,\n"      // 1: no record uses it
      "delete,Smyth,\n"       // 2
      "delete,Smyth,\n"       // 3: deleted just before
      "merge,Smith,Jones\n"   // 4
      "merge,Smith,Jones\n"   // 5: merged just before
      "merge,Brown,Jones\n"   // 6: marked as different names
      "edit,Jones,\n"         // 7: an empty text changes nothing
      "edit,Jones,Jones\n");  // 8: nor does the text it shows
  const std::vector<std::string> warnings = {
      "warning: line 1: no record uses Unused (#5) (deleted or merged before?): the delete does nothing",
      "warning: line 3: no record uses Smyth (#2) (deleted or merged before?): the delete does nothing",
      "warning: line 5: no record uses Smith (#1) (merged before?): the merge moves nothing",
      "warning: line 6: Brown (#4) and Jones (#3) are marked as different names",
      "warning: line 7: an empty new text leaves Jones (#3) as it is: the edit does nothing",
      "warning: line 8: Jones (#3) shows that text already: the edit does nothing",
  };
  const auto before = Files(db_);
  ASSERT_EQ(Run("apply " + db_.string() + " " + edits + " --dry-run"), 0) << err_;
  EXPECT_EQ(LinesStarting(out_, "warning: "), warnings) << out_;
  EXPECT_EQ(LinesStarting(out_, "line ").size(), 8u) << out_;  // each edit still made
  EXPECT_EQ(Files(db_), before);
  ASSERT_EQ(Run("apply " + db_.string() + " " + edits + " --no-backup"), 0) << err_;
  EXPECT_EQ(LinesStarting(out_, "warning: "), warnings) << out_;
  EXPECT_NE(out_.find("line 6: Brown (#4) -> \"Jones\": merge into Jones (#3), 1 reference moves"), std::string::npos)
      << out_;
}

TEST_F(CommandLine, BlanksOutsideQuotesAndANameWithACommaAreRefusedWithHowToQuote) {
  const auto before = Files(db_);
  const struct {
    std::string row;
    std::string problem;
  } cases[] = {
      {"  merge ,Smith,Smyth", "'  merge ' is no action: edit, merge or delete, written with no blanks around it"},
      {"merge, Smith,Smyth", "' Smith' has blanks around it: remove them, or quote the field (\" Smith\") when they "
                             "belong to the text"},
      {"merge,Smith,Smyth ", "'Smyth ' has blanks around it"},
      {"edit,Smith, Smithe", "' Smithe' has blanks around it"},
      {"merge,Smith, John,Smyth", "a line has three fields (action,name,new), not 4; a name that holds a comma is "
                                  "quoted: \"Smith, John\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("apply " + db_.string() + " " + Edits(c.row + "\n") + " --dry-run"), 2) << c.row;
    EXPECT_NE(err_.find("line 1: " + c.problem), std::string::npos) << c.row << ": " << err_;
  }
  // Inside quotes the blanks belong to the field; at the end of a new text
  // they go, as the editor drops them.
  ASSERT_EQ(Run("apply " + db_.string() + " " + Edits("edit,Smith,\"  Smithe\"\nedit,Jones,Johns  \n") + " --dry-run"),
            0)
      << err_;
  EXPECT_NE(out_.find("line 1: Smith (#1) -> \"  Smithe\": rename in place"), std::string::npos) << out_;
  EXPECT_NE(out_.find("line 2: Jones (#3) -> \"Johns\": rename in place"), std::string::npos) << out_;
  EXPECT_EQ(Files(db_), before);
}

}  // namespace
}  // namespace k4
