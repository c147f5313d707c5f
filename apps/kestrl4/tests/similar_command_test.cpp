// The similar command capitalises only the names its groups show: its
// report must be the one made from a snapshot with every name capitalised.
// It reads the three files at once, which must read as one after another.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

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

// The three files read at once give the bytes read one after another, and
// of several missing files the first in that order is the one reported.
TEST(ReadDatabaseFiles, AtOnceAsOneAfterAnother) {
  testkit::TempDir temp;
  DemoOptions options;
  options.names = 300;
  options.individuals = 200;
  options.marriages = 90;
  WriteDemoDatabase(MakeDemoDatabase(options), temp.path());
  const std::string directory = DatabaseDirectory(temp.path());
  const auto makeFiles = [] { return MakeHostFileServices(); };
  SideThreads side(3);
  auto files = MakeHostFileServices();
  const DatabaseFiles one = ReadDatabaseFiles(*files, directory);
  const DatabaseFiles all = ReadDatabaseFiles(makeFiles, directory, side);
  EXPECT_EQ(all.names, one.names);
  EXPECT_EQ(all.individuals, one.individuals);
  EXPECT_EQ(all.marriages, one.marriages);
  const auto failure = [&] {
    try {
      ReadDatabaseFiles(makeFiles, directory, side);
    } catch (const FileError& error) {
      return std::string(error.what());
    }
    return std::string("no failure");
  };
  std::filesystem::remove(std::filesystem::path(temp.path()) / "MARR2.DAT");
  EXPECT_NE(failure().find("MARR2.DAT"), std::string::npos) << failure();
  std::filesystem::remove(std::filesystem::path(temp.path()) / "INDIV2.DAT");
  EXPECT_NE(failure().find("INDIV2.DAT"), std::string::npos) << failure();
  std::filesystem::remove(std::filesystem::path(temp.path()) / "NAME2.DAT");
  EXPECT_NE(failure().find("NAME2.DAT"), std::string::npos) << failure();
}

}  // namespace
}  // namespace k4
