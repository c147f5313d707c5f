// The file of pairs marked as different names: every pair written comes
// back as the same pair, however its names must be given, and the file
// kept beside a database passes over names merged away since.
#include "kestrl4/ignore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testkit/testkit.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// 1 Smith and 2 smith show one text, so they are given by number; 3 Jones
// by its text; 4 "#5 Row" begins as a number would, and a line beginning
// with "#" is a comment.
Snapshot Names() {
  testkit::DatabaseSpec db;
  db.names = {"SMITH", "smith", "JONES", "#5 ROW", "BROWN"};
  for (std::int16_t n = 1; n <= 5; ++n) db.individuals.push_back({.slots = {{1, n}}});
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db);
  return TakeSnapshot(DatabaseFiles{bytes.names, bytes.individuals, bytes.marriages});
}

class IgnoreFileTest : public testing::Test {
 protected:
  testkit::TempDir temp_;
  fs::path path_ = temp_.file("kestrl4-ignore.csv");
};

TEST_F(IgnoreFileTest, EveryPairWrittenIsReadBackAsItself) {
  const Snapshot snapshot = Names();
  IgnoredPairs all;
  for (int a = 1; a <= 5; ++a) {
    for (int b = a + 1; b <= 5; ++b) all.insert({a, b});
  }
  for (const auto& pair : all) {
    fs::remove(path_);
    AppendIgnoredPairs(snapshot, {pair}, path_.string());
    EXPECT_EQ(ReadIgnoredPairs(snapshot, path_.string()), IgnoredPairs{pair}) << pair.first << "," << pair.second;
  }
  // Added to a file that holds some already, all of them.
  fs::remove(path_);
  AppendIgnoredPairs(snapshot, {{1, 2}}, path_.string());
  AppendIgnoredPairs(snapshot, all, path_.string());
  EXPECT_EQ(ReadIgnoredPairs(snapshot, path_.string()), all);
}

TEST_F(IgnoreFileTest, TheKeptFilePassesOverNamesNoLongerThere) {
  const Snapshot snapshot = Names();
  std::ofstream(path_) << "Jones,Brown\nJones,Gone\n\"#9\",Brown\n";
  EXPECT_EQ(ReadIgnoredPairs(snapshot, path_.string(), true), (IgnoredPairs{{3, 5}}));
  // A file named on the command line says what is wrong with it.
  EXPECT_THROW(ReadIgnoredPairs(snapshot, path_.string()), ProgramEnd);
  // Even the kept file must name a pair: a text naming two entries is no pair.
  std::ofstream(path_) << "Smith,Jones\n";
  EXPECT_THROW(ReadIgnoredPairs(snapshot, path_.string(), true), ProgramEnd);
}

}  // namespace
}  // namespace k4
