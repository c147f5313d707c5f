// The Windows programs as cross-built, run under wine in an 80 by 25 tmux
// pane beside the Linux programs on the same keys: kestrl4a.exe and
// kestrl4b.exe on a sample database (the backup warning, F1, a merge in the
// browser, Esc) must leave the very bytes the Linux build leaves, and
// kestrl4.exe must list and apply as kestrl4 does. The Windows programs are
// in $KESTRL4_WINE_BIN_DIR; the test fails when it is not set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tmuxtest/pane.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using tmux::Pane;
using tmux::Quote;
using tmux::Slurp;

constexpr auto kWineStart = std::chrono::seconds(60);

std::string WineBinary(const std::string& name) {
  const char* dir = std::getenv("KESTRL4_WINE_BIN_DIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) + "/" + name + ".exe" : std::string();
}

// A host path as the Windows programs see it under wine: drive Z: is the root.
std::string WinePath(const std::string& path) {
  std::string out = "Z:" + fs::absolute(path).string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::map<std::string, Bytes> FilesIn(const std::string& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = testkit::ReadHostFile(e.path().string());
  }
  return out;
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

class UnderWine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux::TmuxInstalled()) << "tmux is not installed";
    ASSERT_FALSE(WineBinary("kestrl4").empty()) << "KESTRL4_WINE_BIN_DIR names no directory of Windows programs";
    for (const char* program : {"kestrl4a", "kestrl4b", "kestrl4"}) {
      ASSERT_TRUE(fs::exists(WineBinary(program))) << WineBinary(program) << " is not built";
      ASSERT_TRUE(fs::exists(tmux::Binary(program))) << tmux::Binary(program) << " is not built";
    }
    sample_ = scratch_.path() + "/sample";
    const std::string made = tmux::Capture(Quote(tmux::Binary("kestrl4")) + " demo " + Quote(sample_) + " 2>&1");
    ASSERT_TRUE(fs::exists(sample_ + "/NAME2.DAT")) << made;
  }
  // A copy of the sample database for one run.
  std::string Copy(const std::string& name) {
    const std::string dir = scratch_.path() + "/" + name + "/DB";
    fs::create_directories(dir);
    fs::copy(sample_, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
  }
  // The interactive program on drive C (the database directory's parent
  // by $KESTRL4_DRIVE_C), given C:\DB on its command line: the backup
  // warning, F1, Albert merged into Alexander, Esc. The exit status.
  std::optional<int> RunSession(const std::string& command, const std::string& driveC, const std::string& name) {
    const std::string work = scratch_.path() + "/" + name + "-work";
    fs::create_directories(work);
    Pane pane("export LANG=C.UTF-8 KESTRL4_MOUSE=0 WINEDEBUG=-all KESTRL4_DRIVE_C=" + Quote(driveC) + "\n" +
                  command + " 'C:\\DB' 2> " + Quote(work + "/err"),
              work);
    EXPECT_TRUE(pane.WaitFor("Push the F1 key to continue, any other key to abort.", kWineStart)) << pane.Screen();
    pane.Keys({"F1"});
    EXPECT_TRUE(pane.WaitForAll({"Albert 7", "Alexander 3", "<Esc> to quit"}, kWineStart)) << pane.Screen();
    pane.Keys({"Down", "Enter"});
    EXPECT_TRUE(pane.WaitFor("Old Name: Albert")) << pane.Screen();
    pane.Literal("alexander");
    pane.Keys({"Enter"});
    EXPECT_TRUE(pane.WaitFor("Alexander 10")) << pane.Screen();
    pane.Keys({"Escape"});
    const std::optional<int> status = pane.WaitForExit(kWineStart);
    EXPECT_EQ(Slurp(pane.Path("err")), "") << name;
    return status;
  }
  testkit::TempDir scratch_;
  std::string sample_;
};

TEST_F(UnderWine, TheProgramsLeaveTheBytesTheLinuxBuildLeaves) {
  for (const char* program : {"kestrl4a", "kestrl4b"}) {
    SCOPED_TRACE(program);
    const std::string linuxDir = Copy(std::string(program) + "-linux");
    const std::string windowsDir = Copy(std::string(program) + "-windows");
    const auto onLinux = RunSession(Quote(tmux::Binary(program)), fs::path(linuxDir).parent_path().string(),
                                    std::string(program) + "-linux");
    ASSERT_EQ(onLinux, std::optional<int>(0));
    const auto onWindows = RunSession("wine " + Quote(WineBinary(program)),
                                      WinePath(fs::path(windowsDir).parent_path().string()),
                                      std::string(program) + "-windows");
    ASSERT_EQ(onWindows, std::optional<int>(0));
    const auto linuxFiles = FilesIn(linuxDir);
    EXPECT_NE(linuxFiles, FilesIn(sample_)) << "the merge changed nothing";
    EXPECT_EQ(FilesIn(windowsDir), linuxFiles);
  }
}

TEST_F(UnderWine, TheToolListsAndAppliesAsOnLinux) {
  const std::string linuxDir = Copy("tool-linux");
  const std::string windowsDir = Copy("tool-windows");
  const std::string edits = scratch_.path() + "/edits.csv";
  std::ofstream(edits) << "merge,Albert,Alexander\n";
  const std::string list = " list ";
  const std::string onLinux = tmux::Capture(Quote(tmux::Binary("kestrl4")) + list + Quote(linuxDir) + " 2>&1");
  // A Windows path with its real drive letter, as a user gives it.
  const std::string onWindows =
      tmux::Capture("WINEDEBUG=-all wine " + Quote(WineBinary("kestrl4")) + list + Quote(WinePath(windowsDir)) + " 2>&1");
  ASSERT_NE(onLinux.find("Albert"), std::string::npos) << onLinux;
  EXPECT_EQ(WithoutCarriageReturns(onWindows), onLinux);

  const std::string appliedLinux =
      tmux::Capture(Quote(tmux::Binary("kestrl4")) + " apply " + Quote(linuxDir) + " " + Quote(edits) + " --no-backup --quiet 2>&1; echo status $?");
  const std::string appliedWindows =
      tmux::Capture("WINEDEBUG=-all wine " + Quote(WineBinary("kestrl4")) + " apply " + Quote(WinePath(windowsDir)) + " " +
                    Quote(WinePath(edits)) + " --no-backup --quiet 2>&1; echo status $?");
  ASSERT_NE(appliedLinux.find("status 0"), std::string::npos) << appliedLinux;
  EXPECT_EQ(WithoutCarriageReturns(appliedWindows),
            [&] {
              // The reports name the database as each host spells it.
              std::string text = appliedLinux;
              for (std::size_t at; (at = text.find(linuxDir)) != std::string::npos;) text.replace(at, linuxDir.size(), WinePath(windowsDir));
              return text;
            }());
  EXPECT_EQ(FilesIn(windowsDir), FilesIn(linuxDir));
  EXPECT_NE(FilesIn(linuxDir), FilesIn(sample_));
}

// Ctrl-C is a key to the console programs, as on a raw terminal, even
// where the console sends it as an event (wine's does): the review stops
// with the status it has on Linux, saying so, and keeps what was decided.
TEST_F(UnderWine, CtrlCStopsTheReview) {
  const std::string dir = Copy("review");
  const std::string work = scratch_.path() + "/review-work";
  fs::create_directories(work);
  // wine leaves the terminal's Ctrl-C a signal to all the pane runs, which
  // the shell that waits is kept from dying of, as an interactive one is.
  Pane pane("export LANG=C.UTF-8 KESTRL4_MOUSE=0 WINEDEBUG=-all\ntrap : INT\nwine " + Quote(WineBinary("kestrl4")) +
                " review " + Quote(WinePath(dir)) + " 2> " + Quote(work + "/err"),
            work);
  ASSERT_TRUE(pane.WaitFor("Q finish", kWineStart)) << pane.Screen();
  pane.Keys({"C-c"});
  EXPECT_EQ(pane.WaitForExit(kWineStart), std::optional<int>(130)) << pane.Screen();
  // Said on the console once it is given back, its lines wrapped at the pane's width.
  std::string said = pane.Scrollback();
  std::erase(said, '\n');
  EXPECT_NE(said.find("Nothing was written to the database."), std::string::npos) << pane.Scrollback();
  EXPECT_TRUE(fs::exists(dir + "/kestrl4-review.json"));
}

}  // namespace
}  // namespace k4
