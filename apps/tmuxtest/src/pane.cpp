/*
 * Every pane operation becomes one tmux command line run through popen, so the tests talk to tmux
 * only by its arguments and printed output. The constructor writes a config and a wrapper script
 * into the work directory, then starts a detached session that runs the script. Waiting is
 * polling: screen waits capture the pane again and again, while the exit wait reads the file the
 * wrapper leaves. The destructor stops the server before deleting a directory of its own.
 */
#include "tmuxtest/pane.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace k4::tmux {
namespace {

// Polls until done() or the timeout.
template <typename Done>
bool Poll(std::chrono::milliseconds timeout, Done done) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so even a zero timeout gets one try, and a sleep that overruns the
    // end is followed by a last one.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Binary(const std::string& name) {
  const char* dir = std::getenv("KESTRL4_BIN_DIR");
  if (dir != nullptr && *dir != '\0') return std::string(dir) + "/" + name;
  std::error_code error;
  // From /b/tests/x this gives /b/bin/name.
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "bin" / name)
      .string();
}

bool TmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

Pane::Pane(const std::string& script, const PaneOptions& options) : dir_(options.work) {
  static int count = 0;
  // The pid separates test processes and the counter the panes within one, so no two share a
  // server.
  socket_ = "k4-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  if (dir_.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k4tmux-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    // The shared fallback directory must never be marked as owned, since the destructor removes an
    // owned one whole.
    ownDirectory_ = dir_ != "/tmp";
  }
  // A status left by an earlier pane in this directory would end WaitForExit at once.
  std::filesystem::remove(Path("rc"));
  std::ofstream(Path("tmux.conf")) << "set -g status off\nset -g default-terminal " << options.term << "\n"
                                   << "set -g remain-on-exit on\nset -g history-limit " << options.historyLimit
                                   << "\n";
  // The status is written aside and renamed, so a poll never reads a half-written rc.
  std::ofstream(Path("run.sh")) << script << "\n"
                                << "echo $? > " << Quote(Path("rc.tmp")) << "\n"
                                << "mv " << Quote(Path("rc.tmp")) << " " << Quote(Path("rc")) << "\n"
                                << "exec sleep 600\n";
  Tmux("new-session -d -x " + std::to_string(options.columns) + " -y " + std::to_string(options.rows) + " -s t " +
       Quote("sh " + Quote(Path("run.sh"))));
}

Pane::~Pane() {
  // Asked while the server still runs, as it cannot answer once killed.
  const std::string socketPath = Format("#{socket_path}");
  Tmux("kill-server");
  std::error_code ignored;
  // tmux leaves the socket file behind.
  if (socketPath.find(socket_) != std::string::npos) std::filesystem::remove(socketPath, ignored);
  if (ownDirectory_) std::filesystem::remove_all(dir_, ignored);
}

std::string Pane::Tmux(const std::string& arguments) {
  return Capture("LANG=C.UTF-8 tmux -u -L " + socket_ + " -f " + Quote(Path("tmux.conf")) + " " + arguments +
                 " 2>/dev/null");
}

void Pane::Keys(const std::vector<std::string>& names) {
  for (const std::string& k : names) Tmux("send-keys -t t " + Quote(k));
}
void Pane::Literal(const std::string& text) { Tmux("send-keys -t t -l " + Quote(text)); }
// Left unquoted so that sh splits "1b 5b 41" into three arguments.
void Pane::Bytes(const std::string& hex) { Tmux("send-keys -t t -H " + hex); }
std::string Pane::Screen(bool withColours) {
  return Tmux(std::string("capture-pane -p -t t") + (withColours ? " -e" : ""));
}
std::string Pane::Scrollback() { return Tmux("capture-pane -p -S - -t t"); }

bool Pane::WaitFor(const std::string& text, std::chrono::milliseconds timeout) { return WaitForAll({text}, timeout); }

bool Pane::WaitForAbsent(const std::string& text, std::chrono::milliseconds timeout) {
  return Poll(timeout, [&] { return Screen().find(text) == std::string::npos; });
}

bool Pane::WaitForAll(const std::vector<std::string>& texts, std::chrono::milliseconds timeout) {
  return Poll(timeout, [&] {
    const std::string screen = Screen();
    for (const std::string& text : texts) {
      if (screen.find(text) == std::string::npos) return false;
    }
    return true;
  });
}

std::optional<int> Pane::WaitForExit(std::chrono::milliseconds timeout) {
  std::string rc;
  // Success is the text "0" and a newline, so only a missing or empty file means not finished.
  if (!Poll(timeout, [&] { return !(rc = Slurp(Path("rc"))).empty(); })) return std::nullopt;
  return std::atoi(rc.c_str());
}

std::string Pane::Format(const std::string& format) {
  std::string out = Tmux("display -p -t t " + Quote(format));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace k4::tmux
