// The two options answered before the screen starts; everything else is the
// command tail.
#include <gtest/gtest.h>

#include <sstream>

#include "driver/program.h"

namespace k4 {
namespace {

bool Answer(std::vector<const char*> argv, std::string& out) {
  std::ostringstream s;
  const bool answered = PrintInfoOption(static_cast<int>(argv.size()), argv.data(), "kestrl4b", "1.2.3", s);
  out = s.str();
  return answered;
}

TEST(InfoOption, HelpNamesTheDirectoryTheDriveVariablesAndTheMouseSwitch) {
  std::string out;
  ASSERT_TRUE(Answer({"kestrl4b", "--help"}, out));
  EXPECT_NE(out.find("Usage: kestrl4b [DIRECTORY]"), std::string::npos) << out;
  EXPECT_NE(out.find("KESTRL4_DRIVE_C"), std::string::npos);
  EXPECT_NE(out.find("KESTRL4_MOUSE=0"), std::string::npos);
}

TEST(InfoOption, VersionIsOneLine) {
  std::string out;
  ASSERT_TRUE(Answer({"kestrl4b", "--version"}, out));
  EXPECT_EQ(out, "kestrl4b 1.2.3\n");
}

TEST(InfoOption, AnythingElseIsTheCommandTail) {
  const std::vector<std::vector<const char*>> lines = {
      {"kestrl4b"}, {"kestrl4b", "C:\\TVR\\DATA"}, {"kestrl4b", "--help", "x"}, {"kestrl4b", "x", "--version"},
      {"kestrl4b", "-h"}, {"kestrl4b", "--HELP"}, {"kestrl4b", "--versions"}};
  for (const auto& argv : lines) {
    std::string out;
    EXPECT_FALSE(Answer(argv, out)) << argv.size();
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace k4
