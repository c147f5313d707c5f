// The similar command capitalises only the names its groups show: its
// report must be the one made from a snapshot with every name capitalised.
#include <gtest/gtest.h>

#include <sstream>

#include "commands.h"
#include "demo.h"
#include "similar.h"
#include "snapshot.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

TEST(SimilarCommand, ShowsTheGroupsOfAWhollyCapitalisedSnapshot) {
  struct Case {
    int names, individuals, marriages;
    std::uint64_t seed;
  };
  const Case cases[] = {{0, 0, 0, 1}, {3, 2, 1, 2}, {400, 300, 120, 3}, {2500, 2000, 900, 4}};
  for (const Case& c : cases) {
    for (const char* format : {"text", "csv"}) {
      SCOPED_TRACE(std::to_string(c.names) + " names, " + format);
      testkit::TempDir temp;
      DemoOptions options;
      options.names = c.names;
      options.individuals = c.individuals;
      options.marriages = c.marriages;
      options.seed = c.seed;
      WriteDemoDatabase(MakeDemoDatabase(options), temp.path());
      auto files = MakeHostFileServices();
      const Snapshot whole = TakeSnapshot(ReadDatabaseFiles(*files, DatabaseDirectory(temp.path())));
      const std::string expected = FormatSimilar(whole, FindSimilarNames(whole), format);
      std::ostringstream out;
      const std::vector<std::string> arguments = {temp.path(), "--format", format};
      ASSERT_EQ(RunSimilarCommand(arguments, out), 0);
      EXPECT_EQ(out.str(), expected);
    }
  }
}

}  // namespace
}  // namespace k4
