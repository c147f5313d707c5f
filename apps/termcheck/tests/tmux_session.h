// kestrl4-termcheck in the pane of the tests' tmux harness (80 by 25 unless
// told), under a small shell wrapper that records the terminal modes before
// and after the program, its exit status, its process id and its standard
// error.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tmuxtest/pane.h"

namespace k4::tmuxtest {

inline bool TmuxAvailable() { return tmux::TmuxInstalled(); }
inline std::string TermcheckBinary() { return tmux::Binary("kestrl4-termcheck"); }

// For a test (with gtest and <unistd.h>) that needs tmux and the program.
#define SKIP_WITHOUT_TMUX()                                                   \
  do {                                                                        \
    if (!::k4::tmuxtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"; \
    if (access(::k4::tmuxtest::TermcheckBinary().c_str(), X_OK) != 0)        \
      GTEST_SKIP() << ::k4::tmuxtest::TermcheckBinary() << " is not built";   \
  } while (0)

struct SessionOptions {
  std::string term = "tmux-256color";
  int rows = 25;
  int columns = 80;
  std::vector<std::string> environment;  // "NAME=value"
  // Runs the program under script(1), which keeps every byte it writes.
  bool recordOutput = false;
  std::vector<std::string> arguments;
};

class TmuxSession {
 public:
  explicit TmuxSession(const SessionOptions& options = {});

  // tmux key names ("Down", "C-Left", "q"), one send-keys each.
  void Keys(const std::vector<std::string>& names) { pane_.Keys(names); }
  void Literal(const std::string& text) { pane_.Literal(text); }
  void Bytes(const std::string& bytes);  // raw, as if the terminal sent them

  std::string Screen(bool withColours = false) { return pane_.Screen(withColours); }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return pane_.WaitFor(text, timeout);
  }
  bool WaitForAbsent(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return pane_.WaitForAbsent(text, timeout);
  }
  std::string Format(const std::string& format) { return pane_.Format(format); }
  std::string Tmux(const std::string& arguments) { return pane_.Tmux(arguments); }

  int ProgramPid();                       // waits for it; -1 after 5 s
  std::optional<int> WaitForExit() { return pane_.WaitForExit(std::chrono::seconds(5)); }
  std::string ModesBefore() { return tmux::Slurp(pane_.Path("before")); }
  std::string ModesAfter() { return tmux::Slurp(pane_.Path("after")); }  // after the program ended
  std::string ErrorOutput() { return tmux::Slurp(pane_.Path("err")); }
  std::string RecordedOutput() { return tmux::Slurp(pane_.Path("typescript")); }  // with recordOutput

 private:
  tmux::Pane pane_;
};

}  // namespace k4::tmuxtest
