// The known names of a database: the lists built in, then a user's list,
// named or kept beside the database; and what a user's name does to a
// suggestion.
#include <gtest/gtest.h>

#include "kestrl4/known_files.h"
#include "platform/fatal.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

TEST(KnownFiles, TheListBesideTheDatabaseOrTheOneNamedAddsItsNames) {
  testkit::TempDir dir;
  EXPECT_EQ(KnownNamesFor(dir.path(), "").Find("CULTHBERT"), nullptr);
  EXPECT_NE(KnownNamesFor(dir.path(), "").Find("CUTHBERT"), nullptr);  // built in
  testkit::WriteHostFile(dir.file(kKnownNamesFileName), testkit::ToBytes("# our family\nCulthbert\n"));
  const KnownNames kept = KnownNamesFor(dir.path(), "");
  ASSERT_NE(kept.Find("CULTHBERT"), nullptr);
  EXPECT_EQ(kept.Find("CULTHBERT")->lists, kKnownByUser);
  // A file named instead of the one kept.
  testkit::WriteHostFile(dir.file("mine.txt"), testkit::ToBytes("Worcetser\n"));
  const KnownNames named = KnownNamesFor(dir.path(), dir.file("mine.txt"));
  EXPECT_NE(named.Find("WORCETSER"), nullptr);
  EXPECT_EQ(named.Find("CULTHBERT"), nullptr);
  // A named file that is not there ends the run, naming it.
  try {
    KnownNamesFor(dir.path(), dir.file("missing.txt"));
    ADD_FAILURE() << "no error";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(std::string(end.what()).find("missing.txt"), std::string::npos) << end.what();
  }
}

}  // namespace
}  // namespace k4
