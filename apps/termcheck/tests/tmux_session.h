// A private tmux server with one pane (80 by 25 unless told) running
// kestrl4-termcheck under a small shell wrapper that records the terminal
// modes before and after the program, its exit status, its process id and
// its standard error.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace k4::tmuxtest {

bool TmuxAvailable();
std::string TermcheckBinary();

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
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names ("Down", "C-Left", "q"), one send-keys each.
  void Keys(const std::vector<std::string>& names);
  void Literal(const std::string& text);
  void Bytes(const std::string& bytes);  // raw, as if the terminal sent them

  std::string Screen(bool withColours = false);
  // Polls the pane until it shows text (or, with absent, no longer shows
  // it); false after the timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitForAbsent(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // One of tmux's format variables of the pane, such as "#{cursor_flag}".
  std::string Format(const std::string& format);
  // Runs any other tmux command on this server.
  std::string Tmux(const std::string& arguments);

  int ProgramPid();                       // waits for it; -1 after 5 s
  std::optional<int> WaitForExit();       // the program's status, within 5 s
  std::string ModesBefore();
  std::string ModesAfter();               // after the program ended
  std::string ErrorOutput();
  std::string RecordedOutput();  // with recordOutput

 private:
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::string socket_, dir_;
};

}  // namespace k4::tmuxtest
