#include "tmux_session.h"

#include <cstdio>
#include <thread>

namespace k4::tmuxtest {
namespace {

using tmux::Quote;

// The wrapper around the program. Its files go in the pane's directory,
// which is only known once the pane is made: they are named by $K4DIR, the
// directory of the script itself.
std::string Script(const SessionOptions& options) {
  std::string script = "K4DIR=$(dirname \"$0\")\nexport LANG=C.UTF-8\n";
  // No core file from the test of a crash.
  script += "ulimit -c 0\n";
  for (const std::string& e : options.environment) script += "export " + Quote(e) + "\n";
  std::string arguments;
  for (const std::string& a : options.arguments) arguments += " " + Quote(a);
  script += "stty -g > \"$K4DIR/before\"\n";
  if (options.recordOutput) {
    script += "script -qfc " + Quote(TermcheckBinary()) + " \"$K4DIR/typescript\" 2> \"$K4DIR/err\"\n";
  } else {
    script += "sh -c 'echo $$ > \"$1\"; shift; exec \"$@\"' sh \"$K4DIR/pid\" " + Quote(TermcheckBinary()) +
              arguments + " 2> \"$K4DIR/err\"\n";
  }
  // The program's status is the one the pane keeps.
  script += "status=$?\nstty -g > \"$K4DIR/after\"\n(exit $status)";
  return script;
}

}  // namespace

TmuxSession::TmuxSession(const SessionOptions& options)
    : pane_(Script(options), tmux::PaneOptions{.work = "",
                                               .term = options.term,
                                               .rows = options.rows,
                                               .columns = options.columns,
                                               .historyLimit = 100}) {}

void TmuxSession::Bytes(const std::string& bytes) {
  std::string hex;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%s%02x", hex.empty() ? "" : " ", c);
    hex += b;
  }
  pane_.Bytes(hex);
}

int TmuxSession::ProgramPid() {
  for (int i = 0; i < 500; ++i) {
    const std::string s = tmux::Slurp(pane_.Path("pid"));
    if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace k4::tmuxtest
