// kestrl4 demo --names-from: a database written from a list of real names,
// what the command says of it, and a bad or missing list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "commands/commands.h"
#include "sample/demo.h"
#include "platform/fatal.h"
#include "sample/demo_listed.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// Runs the demo command within the test process through RunCommand, so a refusal arrives as an
// exception that the test can catch, not as an exit status. Each test has a temporary directory of
// its own for the lists and the database.
class DemoNamesFrom : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testkit::TempDir>();
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  int Run(std::vector<std::string> arguments) {
    // Emptied first, so that out_ holds the last run's text alone.
    out_.str("");
    return RunCommand("demo", arguments, out_);
  }
  static std::vector<std::uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::unique_ptr<testkit::TempDir> scratch_;
  fs::path dir_;
  std::ostringstream out_;
};

TEST_F(DemoNamesFrom, WritesTheDatabaseOfTheListAndSaysWhatItHolds) {
  std::string text = "# most common first\n";
  // Surnames and given names alternate, 30 of each. The two letters come from i % 26 and i / 26,
  // so no name repeats: 0 gives Nameaa, 26 gives Nameab.
  for (int i = 0; i < 60; ++i) text += std::string(i % 2 ? "given" : "surname") + ",Name" + static_cast<char>('a' + i % 26) + static_cast<char>('a' + i / 26) + "\n";
  text += "place,Dublin\n";
  const std::string file = Write("names.csv", text);
  const fs::path db = dir_ / "db";
  ASSERT_EQ(Run({db.string(), "--names-from", file, "--individuals", "90", "--marriages=20", "--seed", "4"}), 0);
  DemoOptions options;
  // The run gives no --names, so the expected database needs a cap far above the 61 names listed.
  options.names = 32767;
  options.individuals = 90;
  options.marriages = 20;
  options.seed = 4;
  const ListedDemoDatabase expected = MakeListedDemoDatabase(options, ParseNameList(text, file));
  EXPECT_EQ(Read(db / "NAME2.DAT"), expected.files.name2);
  EXPECT_EQ(Read(db / "INDIV2.DAT"), expected.files.indiv2);
  EXPECT_EQ(Read(db / "MARR2.DAT"), expected.files.marr2);
  // The 63 names are the 30 + 30 + 1 of the list and the 2 typing variants.
  EXPECT_NE(out_.str().find("63 names (30 surnames, 30 given names, 1 places and 0 other names from " + file +
                            ", with 2 typing variants of them), 90 individuals, 20 marriages."),
            std::string::npos)
      << out_.str();
  // --names caps the list.
  ASSERT_EQ(Run({db.string(), "--names-from", file, "--names", "5", "--force"}), 0);
  // Five names take six records of 21 bytes, the header being one.
  EXPECT_EQ(Read(db / "NAME2.DAT").size(), 6u * 21);
  // The first five rows alternate from a surname, hence 3 and 2; the place at the end is cut off.
  EXPECT_NE(out_.str().find(": 5 names (3 surnames, 2 given names"), std::string::npos) << out_.str();
}

TEST_F(DemoNamesFrom, ABadOrMissingListWritesNothing) {
  const std::string bad = Write("bad.csv", "surname,Smith\nsurname Jones\n");
  // Caught by hand, not with EXPECT_THROW, because the status and the line number in the message
  // are checked too.
  try {
    Run({(dir_ / "db").string(), "--names-from", bad});
    ADD_FAILURE() << "taken";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), 2);
    EXPECT_NE(std::string(end.what()).find("bad.csv line 2"), std::string::npos) << end.what();
  }
  EXPECT_THROW(Run({(dir_ / "db").string(), "--names-from", (dir_ / "none.csv").string()}), FileError);
  // Neither run may leave even an empty directory, so the list has to be read before the output is
  // begun.
  EXPECT_FALSE(fs::exists(dir_ / "db"));
}

TEST_F(DemoNamesFrom, HelpTellsOfTheOption) {
  ASSERT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("[--names-from FILE]"), std::string::npos);
  EXPECT_NE(out_.str().find("  --names-from FILE  "), std::string::npos);
}

}  // namespace
}  // namespace k4
