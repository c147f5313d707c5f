// The restore's replacement of the three files as any writer's start finds
// it: a note that is not whole is never taken for one, and copies without a
// note go; the sweeps cut it at every operation.
#include "editcore/replace_set.h"

#include <gtest/gtest.h>

#include "platform/fatal.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

const std::string kDir = "C:\\DB\\";
ByteString Text(const std::string& s) { return ByteString(s.begin(), s.end()); }

TEST(ReplaceSet, CopiesWithoutANoteAreClearedAndTheFilesLeftAlone) {
  auto files = MakeMemoryFileServices();
  files->SetFile(kDir + "NAME2.DAT", Text("old names"));
  files->SetFile(kDir + "NAME2.K4R", Text("new names"));
  files->SetFile(kDir + "KESTRL4.RSN", Text("kestrl4 replace 1\nrepl"));
  const std::vector<std::string> said = FinishInterruptedReplacement(*files, kDir);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("before it changed the database"), std::string::npos);
  EXPECT_EQ(files->GetFile(kDir + "NAME2.DAT"), Text("old names"));
  EXPECT_FALSE(files->Exists(kDir + "NAME2.K4R"));
  EXPECT_FALSE(files->Exists(kDir + "KESTRL4.RSN"));
  EXPECT_TRUE(FinishInterruptedReplacement(*files, kDir).empty());  // nothing more to find
}

TEST(ReplaceSet, ANoteThatIsNotWholeOrNamesOtherFilesIsRefused) {
  const std::string notes[] = {
      "",
      "kestrl4 replace 1\nreplace NAME2.DAT 9\n",           // no end
      "kestrl4 replace 1\nreplace NAME2.DAT nine\nend\n",   // no size
      "kestrl4 replace 1\nreplace ../etc/passwd 9\nend\n",  // no file of the set
      "kestrl4 replace 1\ndrop NAME2.OLD\nend\n",           // nor here
      "something else\nend\n",
  };
  for (const std::string& note : notes) {
    SCOPED_TRACE(note);
    auto files = MakeMemoryFileServices();
    files->SetFile(kDir + "NAME2.DAT", Text("old names"));
    files->SetFile(kDir + "NAME2.K4R", Text("new names"));
    files->SetFile(kDir + "KESTRL4.RST", Text(note));
    EXPECT_THROW(FinishInterruptedReplacement(*files, kDir), FileError);
    EXPECT_EQ(files->GetFile(kDir + "NAME2.DAT"), Text("old names"));
    EXPECT_TRUE(files->Exists(kDir + "NAME2.K4R"));
  }
}

TEST(ReplaceSet, AWholeNoteIsFinishedWhereverItStopped) {
  auto files = MakeMemoryFileServices();
  // NAME2.DAT already in place, INDIV2.DAT still beside, the old journal to go.
  files->SetFile(kDir + "NAME2.DAT", Text("new names"));
  files->SetFile(kDir + "INDIV2.DAT", Text("old people"));
  files->SetFile(kDir + "INDIV2.K4R", Text("new people"));
  files->SetFile(kDir + "KESTRL4.JNL", Text("old journal"));
  files->SetFile(kDir + "KESTRL4.RST",
                 Text("kestrl4 replace 1\nreplace NAME2.DAT 9\nreplace INDIV2.DAT 10\ndrop KESTRL4.JNL\nend\n"));
  const std::vector<std::string> said = FinishInterruptedReplacement(*files, kDir);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("finished now (1 file put in place)"), std::string::npos) << said[0];
  EXPECT_EQ(files->GetFile(kDir + "INDIV2.DAT"), Text("new people"));
  EXPECT_FALSE(files->Exists(kDir + "KESTRL4.JNL"));
  EXPECT_FALSE(files->Exists(kDir + "KESTRL4.RST"));
}

}  // namespace
}  // namespace k4
