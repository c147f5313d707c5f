// What the command line is answered with before the screen starts: the two
// options, a refusal of anything else that looks like an option, and the
// command tail.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program.h"

namespace k4 {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out, err;
};

Answer Ask(std::vector<const char*> argv) {
  std::ostringstream out, err;
  Answer a;
  a.status = AnswerOptions(static_cast<int>(argv.size()), argv.data(), "kestrl4b", "1.2.3", out, err);
  a.out = out.str();
  a.err = err.str();
  return a;
}

TEST(InfoOption, HelpNamesTheDirectoryTheDriveVariablesTheMouseSwitchAndTheEscapeDelay) {
  const Answer a = Ask({"kestrl4b", "--help"});
  ASSERT_EQ(a.status, 0);
  EXPECT_NE(a.out.find("Usage: kestrl4b [DIRECTORY]"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("KESTRL4_DRIVE_C"), std::string::npos);
  EXPECT_NE(a.out.find("KESTRL4_MOUSE=0"), std::string::npos);
  EXPECT_NE(a.out.find("ESCDELAY"), std::string::npos);
  EXPECT_EQ(a.err, "");
}

TEST(InfoOption, VersionIsOneLine) {
  const Answer a = Ask({"kestrl4b", "--version"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "kestrl4b 1.2.3\n");
  EXPECT_EQ(a.err, "");
}

TEST(InfoOption, ArgumentsWithoutADashAreTheCommandTail) {
  const std::vector<std::vector<const char*>> lines = {
      {"kestrl4b"}, {"kestrl4b", "C:\\TVR\\DATA"}, {"kestrl4b", "C:\\MY", "DATA"}, {"kestrl4b", "data-2"},
      {"kestrl4b", ""}};
  for (const auto& argv : lines) {
    const Answer a = Ask(argv);
    EXPECT_EQ(a.status, std::nullopt) << argv.size();
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "");
  }
}

// An argument that starts with a dash is never a DOS directory: refused
// with the usage on standard error and status 2, before anything else.
TEST(InfoOption, AnyOtherDashIsRefusedWithTheUsage) {
  struct Case {
    std::vector<const char*> argv;
    const char* first;  // the line that names what is refused
  };
  const Case cases[] = {
      {{"kestrl4b", "--bogus"}, "kestrl4b: unknown option --bogus"},
      {{"kestrl4b", "-h"}, "kestrl4b: unknown option -h"},
      {{"kestrl4b", "-"}, "kestrl4b: unknown option -"},
      {{"kestrl4b", "--HELP"}, "kestrl4b: unknown option --HELP"},
      {{"kestrl4b", "--versions"}, "kestrl4b: unknown option --versions"},
      {{"kestrl4b", "C:\\TVR\\DATA", "-x"}, "kestrl4b: unknown option -x"},
      {{"kestrl4b", "--help", "x"}, "kestrl4b: --help takes no other argument"},
      {{"kestrl4b", "x", "--version"}, "kestrl4b: --version takes no other argument"},
  };
  for (const Case& c : cases) {
    const Answer a = Ask(c.argv);
    EXPECT_EQ(a.status, 2) << c.first;
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, std::string(c.first) + "\nUsage: kestrl4b [DIRECTORY]\nTry 'kestrl4b --help' for more information.\n");
  }
}

}  // namespace
}  // namespace k4
