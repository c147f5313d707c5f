// The one tmux harness of the tests that drive a real program: lines of sh
// run in the one pane of a private tmux server, keys sent as a user types
// them, the screen read back, and the exit status of what ran kept in a
// file of the work directory.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace k4::tmux {

// A word for sh, quoted.
std::string Quote(const std::string& s);
// What a command prints on its standard output.
std::string Capture(const std::string& command);
// A file's bytes as text; empty when there is none.
std::string Slurp(const std::string& path);
// The path of a program as built: in $KESTRL4_BIN_DIR, else in bin/ beside
// the test's own directory (the tests live in <build>/tests).
std::string Binary(const std::string& name);
bool TmuxInstalled();

struct PaneOptions {
  std::string work;  // the directory of the pane's files; empty: one of its own, removed at the end
  std::string term = "tmux-256color";
  int rows = 25;
  int columns = 80;
  int historyLimit = 2000;  // lines kept above the screen
};

// The script runs from the test's own directory; the exit status of its
// last line is kept (see WaitForExit) and the pane stays open afterwards so
// that what was printed can still be read.
class Pane {
 public:
  explicit Pane(const std::string& script, const PaneOptions& options = {});
  Pane(const std::string& script, const std::string& work) : Pane(script, Options(work)) {}
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  // A file of the work directory.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // tmux key names ("Down", "C-Left", "q"), one send-keys each.
  void Keys(const std::vector<std::string>& names);
  void Literal(const std::string& text);
  // Bytes as the terminal would send them, each given in hex ("1b 5b 41").
  void Bytes(const std::string& hex);
  std::string Screen(bool withColours = false);
  // The screen with the lines scrolled off the top of it.
  std::string Scrollback();
  // Polls the pane until it shows the text (or, Absent, no longer shows
  // it); false after the timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForAbsent(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same for texts that are all on one screen.
  bool WaitForAll(const std::vector<std::string>& texts, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The exit status of the script's last line; none within the timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // One of tmux's format variables of the pane, such as "#{cursor_flag}".
  std::string Format(const std::string& format);
  // Runs any other tmux command on this server.
  std::string Tmux(const std::string& arguments);

 private:
  static PaneOptions Options(const std::string& work) {
    PaneOptions options;
    options.work = work;
    return options;
  }
  std::string socket_, dir_;
  bool ownDirectory_ = false;
};

}  // namespace k4::tmux
