// kestrl4 uses as a command, on a small database written to a host
// directory: names given by text, by number and not at all.
#include <gtest/gtest.h>

#include <sstream>

#include "commands/commands.h"
#include "commands/arguments.h"
#include "platform/fatal.h"
#include "known_database.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using usestest::KnownDatabase;

// The command on the database written to a host directory.
class UsesCommand : public testing::Test {
 protected:
  UsesCommand() { testkit::WriteDatabase(KnownDatabase(), temp_.path()); }
  std::string Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), temp_.path());
    std::ostringstream out;
    EXPECT_EQ(RunCommand("uses", arguments, out), 0);
    return out.str();
  }
  // The exit status and message of a run that fails.
  std::pair<int, std::string> Fail(std::vector<std::string> arguments) {
    std::ostringstream out;
    try {
      RunCommand("uses", arguments, out);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(out.str(), "");
      return {end.status(), end.what()};
    }
    return {0, "no failure"};
  }
  testkit::TempDir temp_;
};

TEST_F(UsesCommand, ANameIsItsShownTextAnyCaseOfItOrItsNumber) {
  const std::string london = Run({"#3", "--limit", "1"});
  EXPECT_EQ(london.rfind("#3 London: 3 uses", 0), 0u) << london;
  for (const char* name : {"London", "LONDON", "london", "#03"}) {
    EXPECT_EQ(Run({name, "--limit=1"}), london) << name;
  }
  EXPECT_EQ(Run({"K\u00dcln", "--format", "csv"}), Run({"#9", "--format", "csv"}));
  EXPECT_EQ(Run({"#1", "#8"}).find("#8 Smith: 1 use"), Run({"#1"}).size() + 1);  // in the order given
  // The default limit is 20; --limit 0 shows all.
  EXPECT_EQ(Run({"#1", "--limit", "0"}), Run({"#1"}));
}

TEST_F(UsesCommand, ATextThatSeveralEntriesShowNamesEveryOne) {
  const std::string both = Run({"Smith"});
  EXPECT_EQ(both, Run({"#1", "#8"}));
  EXPECT_NE(both.find("#1 Smith"), std::string::npos) << both;
  EXPECT_NE(both.find("#8 Smith"), std::string::npos) << both;
}

TEST_F(UsesCommand, NamesThatNameNoEntryAreAllReportedWithStatusTwo) {
  const std::string dir = temp_.path();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{dir, "Smyth"}, "uses: no name is 'Smyth'"},
      {{dir, "#10"}, "uses: there is no name #10 (the names are #1 to #9)"},
      {{dir, "#x"}, "uses: '#x' is no name number: # and digits"},
      {{dir, "\u20ac"}, "uses: '\u20ac' holds a character that code page 437 lacks"},
      {{dir, "London", "Smyth", "#0", "Paris"},
       "uses: 2 names are not found:\n  no name is 'Smyth'\n  there is no name #0 (the names are #1 to #9)"},
  };
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(Fail(arguments), std::make_pair(2, message)) << arguments[1];
  }
  for (const std::vector<std::string>& mistake : std::vector<std::vector<std::string>>{
           {dir}, {dir, "#1", "--limit", "-1"}, {dir, "#1", "--limit", "x"}, {dir, "#1", "--format", "xml"}}) {
    EXPECT_THROW(RunCommand("uses", mistake, std::cout), UsageError) << mistake.back();
  }
}

}  // namespace
}  // namespace k4
