/*
 * Drives a program inside a private tmux server so that tests can type at it and read its screen.
 * The constructor writes a tmux configuration and a shell script into a session directory, then
 * starts a detached session that runs the script. From then on keys and screen captures pass
 * through one tmux command each, while process id, exit status, terminal modes and standard error
 * come back through files the script writes. Those files appear in the script's own time, so the
 * waiting methods poll for them. The destructor ends the server and clears up.
 */
#include "tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace k4::tmuxtest {

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that doesn't exist yet reads as empty, which the polling methods take as "not written
  // yet".
  s << in.rdbuf();
  return s.str();
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::atomic<int> sessions{0};

}  // namespace

bool TmuxAvailable() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string TermcheckBinary() {
  if (const char* dir = std::getenv("KESTRL4_BIN_DIR"); dir != nullptr && *dir != '\0') {
    return std::string(dir) + "/kestrl4-termcheck";
  }
  // The tests live in <build>/tests, the programs in <build>/bin.
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path() / "bin" / "kestrl4-termcheck").string();
}

TmuxSession::TmuxSession(const SessionOptions& options) {
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one program.
  socket_ = "k4test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
  std::string templ = (std::filesystem::temp_directory_path() / "k4tmux-XXXXXX").string();
  // mkdtemp fills in the X's in place, so templ then holds the real name.
  dir_ = mkdtemp(templ.data()) ? templ : "/tmp";
  std::ofstream(File("tmux.conf")) << "set -g status off\n"
                                   << "set -g default-terminal " << options.term << "\n"
                                   << "set -g remain-on-exit on\n"
                                   << "set -g history-limit 100\n";
  std::ofstream script(File("run.sh"));
  // No core file from the test of a crash.
  script << "export LANG=C.UTF-8\nulimit -c 0\n";
  for (const std::string& e : options.environment) script << "export " << Quote(e) << "\n";
  std::string arguments;
  for (const std::string& a : options.arguments) arguments += " " + Quote(a);
  script << "stty -g > " << Quote(File("before")) << "\n";
  if (options.recordOutput) {
    script << "script -qfc " << Quote(TermcheckBinary()) << " " << Quote(File("typescript")) << " 2> "
           << Quote(File("err")) << "\n";
  } else {
    // The inner shell writes its own process id and then becomes the program through exec, so the
    // number in the file is the program's. The branch above writes no such file.
    script << "sh -c 'echo $$ > \"$1\"; shift; exec \"$@\"' sh " << Quote(File("pid")) << " "
           << Quote(TermcheckBinary()) << arguments << " 2> " << Quote(File("err")) << "\n";
  }
  // The status goes to a temporary name and is moved into place last, after the modes are saved.
  // Once rc can be read it is whole, and so is the file ModesAfter reads.
  script
         << "echo $? > " << Quote(File("rc.tmp")) << "\n"
         << "stty -g > " << Quote(File("after")) << "\n"
         << "mv " << Quote(File("rc.tmp")) << " " << Quote(File("rc")) << "\n"
         << "exec sleep 600\n";
  // Flushes the script to disk before tmux starts a shell on it.
  script.close();
  // Quoted twice, since two shells read it: the one popen starts and the one tmux starts.
  Tmux("new-session -d -x " + std::to_string(options.columns) + " -y " + std::to_string(options.rows) + " -s t " + Quote("sh " + Quote(File("run.sh"))));
}

TmuxSession::~TmuxSession() {
  // Asked before kill-server, as only a running server can answer. If none answers, the path is
  // empty and nothing is removed by it.
  const std::string socketPath = Format("#{socket_path}");
  Tmux("kill-server");
  std::error_code ignored;
  // tmux leaves the socket file behind.
  if (socketPath.find(socket_) != std::string::npos) std::filesystem::remove(socketPath, ignored);
  // The shared fallback directory must never be deleted.
  if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxSession::Tmux(const std::string& arguments) {
  return Run("LANG=C.UTF-8 tmux -u -L " + socket_ + " -f " + Quote(File("tmux.conf")) + " " + arguments + " 2>/dev/null");
}

void TmuxSession::Keys(const std::vector<std::string>& names) {
  for (const std::string& k : names) Tmux("send-keys -t t " + Quote(k));
}

// With -l, tmux doesn't look up key names: "Enter" is typed as five letters.
void TmuxSession::Literal(const std::string& text) { Tmux("send-keys -t t -l " + Quote(text)); }

void TmuxSession::Bytes(const std::string& bytes) {
  std::string hex;
  char b[4];
  // Unsigned, so that a byte such as 0xc3 prints as c3 and isn't sign-extended. Escape, [ and A
  // become " 1b 5b 41".
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += std::string(" ") + b;
  }
  Tmux("send-keys -t t -H" + hex);
}

std::string TmuxSession::Screen(bool withColours) {
  return Tmux(std::string("capture-pane -p -t t") + (withColours ? " -e" : ""));
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The screen is looked at before the clock, so even a zero timeout gets one look.
    if (Screen().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(30);
  }
}

bool TmuxSession::WaitForAbsent(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Screen().find(text) == std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(30);
  }
}

std::string TmuxSession::Format(const std::string& format) {
  std::string out = Tmux("display -p -t t " + Quote(format));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int TmuxSession::ProgramPid() {
  for (int i = 0; i < 500; ++i) {
    const std::string s = ReadFile(File("pid"));
    // The newline shows that the whole number has been written.
    if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
    Sleep(10);
  }
  return -1;
}

std::optional<int> TmuxSession::WaitForExit() {
  for (int i = 0; i < 500; ++i) {
    const std::string s = ReadFile(File("rc"));
    if (!s.empty()) return std::atoi(s.c_str());
    Sleep(10);
  }
  return std::nullopt;
}

std::string TmuxSession::ModesBefore() { return ReadFile(File("before")); }
std::string TmuxSession::ModesAfter() { return ReadFile(File("after")); }
std::string TmuxSession::ErrorOutput() { return ReadFile(File("err")); }
std::string TmuxSession::RecordedOutput() { return ReadFile(File("typescript")); }

}  // namespace k4::tmuxtest
