// The kestrl4 binary run as a user runs it: usage, errors with exit status 2,
// and demo writing exactly the generator's bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/arguments.h"
#include "sample/demo.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives no bytes and no exception, so a missing file shows up as a
// failed comparison with what was expected.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test works in a fresh temporary directory, removed afterwards. out_ and err_ hold the
// output of the latest Run only, so check them before the next one.
class ToolRun : public testing::Test {
 protected:
  void SetUp() override {
    tool_ = KESTRL4_TOOL;
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
    std::string pattern = (fs::temp_directory_path() / "kestrl4-cli-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so it needs a writable buffer, and pattern is
    // the real directory name only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs kestrl4 with the arguments (blank-separated, none with blanks);
  // returns its exit status, keeping what it printed in out_ and err_.
  int Run(const std::string& arguments) {
    // Input comes from /dev/null, so a command that tries to read the terminal meets the end of
    // the input instead of hanging the test.
    const std::string command = tool_.string() + " " + arguments + " >" + (dir_ / "out").string() + " 2>" +
                                (dir_ / "err").string() + " </dev/null";
    const int status = std::system(command.c_str());
    out_ = ReadText(dir_ / "out");
    err_ = ReadText(dir_ / "err");
    // std::system returns a wait status, not the exit status. A tool killed by a signal gives -1,
    // which matches no status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Builds the expected files in memory from the same options, so it relies on the generator
  // giving the same bytes for the same options and seed.
  void ExpectDatabase(const fs::path& where, const DemoOptions& options) {
    const DemoDatabase expected = MakeDemoDatabase(options);
    EXPECT_EQ(ReadFile(where / "NAME2.DAT"), expected.name2);
    EXPECT_EQ(ReadFile(where / "INDIV2.DAT"), expected.indiv2);
    EXPECT_EQ(ReadFile(where / "MARR2.DAT"), expected.marr2);
  }

  fs::path tool_, dir_;
  std::string out_, err_;
};

TEST_F(ToolRun, HelpShowsTheCommandsAndTheirArguments) {
  ASSERT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("Usage: kestrl4 COMMAND"), std::string::npos);
  EXPECT_NE(out_.find("  demo "), std::string::npos);
  ASSERT_EQ(Run("demo --help"), 0);
  EXPECT_NE(out_.find("Usage: kestrl4 demo DIR"), std::string::npos);
  for (const char* option : {"--names", "--individuals", "--marriages", "--seed", "--force"}) {
    EXPECT_NE(out_.find(option), std::string::npos) << option;
  }
  ASSERT_EQ(Run("--version"), 0);
  EXPECT_EQ(out_.rfind("kestrl4 ", 0), 0u);
}

TEST_F(ToolRun, MistakesInTheArgumentsEndWithStatusTwoAndWriteNothing) {
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "a command is missing"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"--frob", "unknown option '--frob'"},
      {"demo", "the directory DIR is missing"},
      {"demo D E", "one directory only"},
      {"demo D --names", "'--names' needs a value"},
      {"demo D --names abc", "--names needs a whole number from 0 to 32767"},
      {"demo D --names 32768", "not '32768'"},
      {"demo D --individuals -1", "not '-1'"},
      {"demo D --marriages 1.5", "--marriages needs a whole number"},
      {"demo D --seed 1x", "--seed needs a whole number"},
      {"demo D --bogus 3", "unknown option '--bogus'"},
      {"demo D -n 3", "unknown option '-n'"},
      {"demo D --force=yes", "'--force' takes no value"},
  };
  for (const auto& c : cases) {
    std::string arguments = c.arguments;
    // The D standing for the directory becomes a path in the temporary directory: in "demo D E"
    // the match is at 4 and the one character at 5 is replaced. Cases without " D" run as written.
    if (const auto at = arguments.find(" D"); at != std::string::npos) arguments.replace(at + 1, 1, (dir_ / "D").string());
    EXPECT_EQ(Run(arguments), 2) << c.arguments;
    EXPECT_NE(err_.find(c.message), std::string::npos) << c.arguments << ": " << err_;
    // A command's mistake points to the command's own help.
    const std::string help = c.arguments.rfind("demo", 0) == 0 ? "Try 'kestrl4 demo --help'." : "Try 'kestrl4 --help'.";
    EXPECT_NE(err_.find(help), std::string::npos) << c.arguments;
    EXPECT_TRUE(out_.empty()) << c.arguments;
    // The mistake must be found before anything is made, so even the target directory may not
    // exist.
    EXPECT_FALSE(fs::exists(dir_ / "D")) << c.arguments;
  }
}

// None of the three nested directories exists yet, so demo has to make them all. The options mix
// the "--names 50" and "--individuals=40" spellings, which must mean the same.
TEST_F(ToolRun, DemoWritesTheGeneratorsBytesIntoANewDirectory) {
  const fs::path where = dir_ / "dos" / "TVR" / "DATA";
  ASSERT_EQ(Run("demo " + where.string() + " --names 50 --individuals=40 --marriages 30 --seed 7"), 0) << err_;
  DemoOptions options;
  options.names = 50;
  options.individuals = 40;
  options.marriages = 30;
  options.seed = 7;
  ExpectDatabase(where, options);
  EXPECT_NE(out_.find("50 names, 40 individuals, 30 marriages"), std::string::npos);
  // With no options the tool must fall back to the same values as a default DemoOptions.
  ASSERT_EQ(Run("demo " + (dir_ / "plain").string()), 0) << err_;
  ExpectDatabase(dir_ / "plain", DemoOptions{});
}

TEST_F(ToolRun, DemoOverwritesADatabaseOnlyWhenForced) {
  const fs::path where = dir_ / "data";
  ASSERT_EQ(Run("demo " + where.string() + " --seed 1"), 0);
  EXPECT_EQ(Run("demo " + where.string() + " --seed 2"), 2);
  EXPECT_NE(err_.find("--force"), std::string::npos);
  // The refused run must leave the first files as they were. Comparing with the defaults works
  // only while the default seed is 1, the seed of the first run.
  ExpectDatabase(where, DemoOptions{});
  ASSERT_EQ(Run("demo " + where.string() + " --seed 2 --force"), 0) << err_;
  DemoOptions second;
  second.seed = 2;
  ExpectDatabase(where, second);
}

TEST_F(ToolRun, DemoFindsTheDatabaseFilesWithoutRegardToCase) {
  const fs::path where = dir_ / "data";
  fs::create_directories(where);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // tool starts.
  std::ofstream(where / "name2.dat") << "old";
  EXPECT_EQ(Run("demo " + where.string()), 2);
  EXPECT_NE(err_.find("name2.dat"), std::string::npos) << err_;
  EXPECT_EQ(ReadText(where / "name2.dat"), "old");
  // Forced, it writes over the file as spelt, leaving no second name file.
  ASSERT_EQ(Run("demo " + where.string() + " --force"), 0) << err_;
  EXPECT_EQ(ReadFile(where / "name2.dat"), MakeDemoDatabase(DemoOptions{}).name2);
  // Holds only on a file system that tells upper from lower case; elsewhere both spellings would
  // find the same file.
  EXPECT_FALSE(fs::exists(where / "NAME2.DAT"));
}

// A regular file stands where a parent directory is needed, so creation must fail. The status is
// 1, for a failure on the files, and not the 2 of a mistake in the arguments.
TEST_F(ToolRun, ADirectoryThatCannotBeMadeIsAFileError) {
  std::ofstream(dir_ / "file") << "x";
  EXPECT_EQ(Run("demo " + (dir_ / "file" / "data").string()), 1);
  EXPECT_NE(err_.find("cannot create directory"), std::string::npos) << err_;
}

// The same "--count" that is an option before "--" is plain text after it, and "-x", otherwise an
// unknown option, is accepted there too.
TEST(ParseArguments, OptionsMayStandAnywhereAndDoubleDashEndsThem) {
  const OptionSpec optionTable[] = {{"count", true}, {"flag", false}};
  const std::vector<std::string> args = {"--flag", "a", "--count=3", "b", "--", "--count", "-x"};
  const ParsedArguments parsed = ParseArguments("test", args, optionTable);
  EXPECT_EQ(parsed.positional, (std::vector<std::string>{"a", "b", "--count", "-x"}));
  EXPECT_TRUE(parsed.has("flag"));
  EXPECT_EQ(parsed.options.at("count"), "3");
  // A lone "-" is an argument (a name), not an option.
  EXPECT_EQ(ParseArguments("test", std::vector<std::string>{"-"}, optionTable).positional.size(), 1u);
}

TEST(ParseArguments, ChoicesTakeTheirFirstByDefaultAndNumbersTheirRange) {
  const OptionSpec options[] = {{"format", true, {"text", "csv"}}, {"limit", true, {}, 100}, {"flag"}};
  const ParsedArguments none = ParseArguments("test", std::vector<std::string>{}, options);
  EXPECT_EQ(none.value("format"), "text");
  // An option with a limit but no choices gets no stored default, so the caller's 20 comes back.
  EXPECT_EQ(none.number("limit", 20), 20u);
  const ParsedArguments given = ParseArguments("test", std::vector<std::string>{"--format=csv", "--limit", "100"}, options);
  EXPECT_EQ(given.value("format"), "csv");
  EXPECT_EQ(given.number("limit", 20), 100u);
  // The limit is inclusive: 100 passed above and 101 fails here. "1e2" fails although it reads as
  // 100, since only digits are taken. Each must throw while parsing, before number() is ever
  // called.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--format", "xml"}, {"--format", ""}, {"--limit", "101"}, {"--limit", "-1"}, {"--limit", "1e2"}}) {
    EXPECT_THROW(ParseArguments("test", bad, options), UsageError) << bad[0] << " " << bad[1];
  }
}

TEST(CheckPositionals, TheFirstMissingOrTheFirstTooManyIsNamed) {
  const struct {
    const char* names;
    std::vector<std::string> given;
    std::string problem;  // empty: accepted
  } cases[] = {
      {"DIR", {"d"}, ""},
      {"DIR", {}, "the argument DIR is missing"},
      {"DIR", {"d", "e"}, "unexpected argument 'e'"},
      {"DIR EDITS", {"d"}, "the argument EDITS is missing"},
      {"DIR NAME...", {"d"}, "the argument NAME is missing"},
      {"DIR NAME...", {"d", "a", "b", "c"}, ""},
      {"DIR [BACKUP]", {"d"}, ""},
      {"DIR [BACKUP]", {"d", "b"}, ""},
      {"DIR [BACKUP]", {"d", "b", "c"}, "unexpected argument 'c'"},
  };
  for (const auto& c : cases) {
    ParsedArguments parsed;
    parsed.positional = c.given;
    // Both ways out are checked: an accepted list must have an empty problem, and a thrown message
    // must match it exactly behind the "test: " prefix. A throw where none was expected is
    // compared with an empty text and so fails.
    try {
      CheckPositionals("test", c.names, parsed);
      EXPECT_EQ(c.problem, "") << c.names;
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.problem.empty() ? "" : "test: " + c.problem) << c.names;
    }
  }
}

TEST(ParseNumber, AcceptsWholeNumbersInRangeOnly) {
  EXPECT_EQ(ParseNumber("n", "0", 0, 10), 0u);
  EXPECT_EQ(ParseNumber("n", "10", 0, 10), 10u);
  EXPECT_EQ(ParseNumber("seed", "18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  // "11" is well formed but above the limit of 10. The last value is one more than UINT64_MAX,
  // which is accepted above, so it must be refused as an overflow and not wrap round to 0, which
  // would be in range.
  for (const char* bad : {"", "11", "-1", "+1", " 1", "1 ", "0x5", "18446744073709551616"}) {
    EXPECT_THROW(ParseNumber("n", bad, 0, 10), UsageError) << bad;
  }
}

}  // namespace
}  // namespace k4
