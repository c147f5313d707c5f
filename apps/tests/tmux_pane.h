// The programs as built, driven in an 80 by 25 tmux pane of a private tmux
// server: keys sent as a user types them, the screen read back, and the
// exit status of what ran kept in a file.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace k4::tmux {

// A word for sh, quoted.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What a command prints on its standard output.
inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A file's bytes as text; empty when there is none.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The path of a program as built: in $KESTRL4_BIN_DIR, else in bin/ beside
// the test's own directory.
inline std::string Binary(const std::string& name) {
  const char* dir = std::getenv("KESTRL4_BIN_DIR");
  if (dir != nullptr && *dir != '\0') return std::string(dir) + "/" + name;
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "bin" / name)
      .string();
}

inline bool TmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Lines of sh run in a private tmux server's 80 by 25 pane, from the
// test's own directory; the exit status of the last of them is kept in the
// directory `work` (see WaitForExit), and the pane stays open afterwards
// so that what was printed can still be read.
class Pane {
 public:
  Pane(const std::string& script, const std::string& work) : dir_(work) {
    static int count = 0;
    socket_ = "k4-" + std::to_string(getpid()) + "-" + std::to_string(count++);
    std::filesystem::remove(Path("rc"));
    std::ofstream(Path("tmux.conf")) << "set -g status off\nset -g default-terminal tmux-256color\n"
                                     << "set -g remain-on-exit on\n";
    std::ofstream(Path("run.sh")) << script << "\n"
                                  << "echo $? > " << Quote(Path("rc.tmp")) << "\n"
                                  << "mv " << Quote(Path("rc.tmp")) << " " << Quote(Path("rc")) << "\n"
                                  << "exec sleep 600\n";
    Tmux("new-session -d -x 80 -y 25 -s t " + Quote("sh " + Quote(Path("run.sh"))));
  }
  ~Pane() { Tmux("kill-server"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  // A file of the work directory.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Keys(const std::vector<std::string>& names) {
    for (const std::string& k : names) Tmux("send-keys -t t " + Quote(k));
  }
  void Literal(const std::string& text) { Tmux("send-keys -t t -l " + Quote(text)); }
  // Bytes as the terminal would send them, each given in hex.
  void Bytes(const std::string& hex) { Tmux("send-keys -t t -H " + hex); }
  std::string Screen() { return Tmux("capture-pane -p -t t"); }
  // The screen with the lines scrolled off the top of it.
  std::string Scrollback() { return Tmux("capture-pane -p -S - -t t"); }
  // Polls the pane until it shows the text; false after the timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return WaitForAll({text}, timeout);
  }
  // The same for texts that are all on one screen.
  bool WaitForAll(const std::vector<std::string>& texts, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::string screen = Screen();
      bool all = true;
      for (const std::string& text : texts) all = all && screen.find(text) != std::string::npos;
      if (all) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::string rc = Slurp(Path("rc"));
      if (!rc.empty()) return std::atoi(rc.c_str());
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::string Tmux(const std::string& arguments) {
    return Capture("LANG=C.UTF-8 tmux -u -L " + socket_ + " -f " + Quote(Path("tmux.conf")) + " " + arguments +
                   " 2>/dev/null");
  }
  std::string socket_, dir_;
};

}  // namespace k4::tmux
