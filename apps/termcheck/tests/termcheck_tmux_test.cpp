// The real-terminal backend as a user meets it: kestrl4-termcheck in an
// 80 by 25 tmux pane, keys sent with send-keys, the screen read back with
// capture-pane, and the terminal's modes compared after every way out.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace k4::tmuxtest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMenuTitle = "Terminal check";

// The colours of the cell where text starts on a line of capture-pane -e.
struct Style {
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
};

Style StyleBefore(const std::string& line, std::size_t pos) {
  Style s;
  std::size_t i = 0;
  while (i < pos) {
    if (line[i] != '\x1b' || i + 1 >= line.size() || line[i + 1] != '[') {
      ++i;
      continue;
    }
    const std::size_t end = line.find('m', i);
    if (end == std::string::npos || end > pos) break;
    std::vector<int> params;
    std::stringstream in(line.substr(i + 2, end - i - 2));
    std::string p;
    while (std::getline(in, p, ';')) params.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
    if (params.empty()) params.push_back(0);
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int v = params[k];
      if (v == 0) s = Style{};
      else if (v == 1) s.bold = true;
      else if (v == 22) s.bold = false;
      else if (v == 5) s.blink = true;
      else if (v == 25) s.blink = false;
      else if (v >= 30 && v <= 37) s.fg = v - 30;
      else if (v == 39) s.fg = -1;
      else if (v >= 40 && v <= 47) s.bg = v - 40;
      else if (v == 49) s.bg = -1;
      else if (v >= 90 && v <= 97) s.fg = v - 90 + 8;
      else if (v >= 100 && v <= 107) s.bg = v - 100 + 8;
      else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
        (v == 38 ? s.fg : s.bg) = params[k + 2];
        k += 2;
      }
    }
    i = end + 1;
  }
  return s;
}

// The style of the first cell of text on the coloured screen, on a line
// that holds `within` before it (the menu's frame, say). tmux sends only the
// changes from cell to cell, across line ends too, so the whole screen
// before the text counts.
Style StyleOf(const std::string& colouredScreen, const std::string& text, const std::string& within = "") {
  for (std::size_t pos = colouredScreen.find(text); pos != std::string::npos;
       pos = colouredScreen.find(text, pos + 1)) {
    const std::size_t lineStart = colouredScreen.rfind('\n', pos);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart;
    if (colouredScreen.substr(from, pos - from).find(within) != std::string::npos) {
      return StyleBefore(colouredScreen, pos);
    }
  }
  ADD_FAILURE() << "no \"" << text << "\" on the screen";
  return {};
}

const std::vector<std::string> kItems = {"Keys and mouse", "Line editor", "Window error", "Abort", "Quit"};

// The menu item shown in the highlight colours, 14 on 4 (red background).
std::string Highlighted(TmuxSession& s) {
  const std::string screen = s.Screen(true);
  std::string found;
  for (const std::string& item : kItems) {
    if (StyleOf(screen, item, "║").bg == 1) found += (found.empty() ? "" : ",") + item;
  }
  return found;
}

bool WaitForHighlight(TmuxSession& s, const std::string& item) {
  for (int i = 0; i < 100; ++i) {
    if (Highlighted(s) == item) return true;
    std::this_thread::sleep_for(30ms);
  }
  return false;
}

// An xterm mouse report (mode 1000/1003, X10 encoding) at a 1-based cell.
std::string MouseReport(int button, int col, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(32 + col) +
         static_cast<char>(32 + row);
}
constexpr int kMotion = 35, kPressLeft = 0, kRelease = 3;

SessionOptions WithTerm(const char* term) {
  SessionOptions o;
  o.term = term;
  return o;
}
SessionOptions WithRows(int rows) {
  SessionOptions o;
  o.rows = rows;
  return o;
}
SessionOptions WithEnvironment(const char* setting) {
  SessionOptions o;
  o.environment.push_back(setting);
  return o;
}

class TermcheckOnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(TermcheckOnTerminal, MenuIsFramedInUnicodeGlyphsAndColours) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithTerm(GetParam()));
  ASSERT_TRUE(s.WaitFor(kMenuTitle)) << s.Screen();
  const std::string screen = s.Screen();
  for (const char* text : {"╔══════════ Terminal check ══════════╗", "║ Keys and mouse", "Quit                               ║",
                           "╚═ <Character> ↑ ↓ ◄─┘ or use mouse ═╝",
                           "Glyphs: ☺☻♥♦♣♠ ↑↓→← ◄─┘ ░▒▓█ ╔═╗ ┌─┐ éüäß ⌂"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  const std::string coloured = s.Screen(true);
  const bool full = std::string(GetParam()) != "screen";
  // Highlight 14 on 4: bright yellow on red. Eight colours: bold brown.
  const Style high = StyleOf(coloured, "Keys and mouse");
  EXPECT_EQ(high.bg, 1);
  EXPECT_EQ(high.fg, full ? 11 : 3);
  EXPECT_EQ(high.bold, !full);
  // Normal text 7 on 1: white on ANSI blue (DOS blue is ANSI 4).
  const Style normal = StyleOf(coloured, "Window error");
  EXPECT_EQ(normal.bg, 4);
  EXPECT_EQ(normal.fg, 7);
  EXPECT_FALSE(normal.blink);
  // 14 + 16 on 1: blinking yellow on blue.
  const Style blinking = StyleOf(coloured, "Blinking");
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(blinking.fg, full ? 11 : 3);
  EXPECT_EQ(blinking.bg, 4);
  EXPECT_EQ(Highlighted(s), "Keys and mouse");
}

TEST_P(TermcheckOnTerminal, ArrowsHotKeysAndEnterChoose) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithTerm(GetParam()));
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  s.Keys({"Down", "Down", "Down"});
  EXPECT_TRUE(WaitForHighlight(s, "Abort")) << Highlighted(s);
  s.Keys({"Down", "Down"});  // stops at the last item
  EXPECT_TRUE(WaitForHighlight(s, "Quit")) << Highlighted(s);
  s.Keys({"Up", "Up", "Up", "Up", "Up", "Up"});  // and at the first
  EXPECT_TRUE(WaitForHighlight(s, "Keys and mouse")) << Highlighted(s);
  s.Keys({"C-c", "F1", "Left", "Right", "Tab"});  // no meaning in a menu
  s.Keys({"Down", "Up", "Enter"});
  ASSERT_TRUE(s.WaitFor("Chosen: 1 Keys and mouse")) << s.Screen();
  ASSERT_TRUE(s.WaitFor("Keys, newest first"));
  s.Keys({"Escape"});
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  // The menu opens again on the item chosen last; item 3 ends the run.
  EXPECT_TRUE(WaitForHighlight(s, "Keys and mouse")) << Highlighted(s);
  s.Keys({"Down", "Down", "Enter"});
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_EQ(s.ErrorOutput(), "Error: Windows - Edge line type incorrect\n");
}

TEST_P(TermcheckOnTerminal, LowerCaseHotKeyChoosesAtOnce) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithTerm(GetParam()));
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  s.Literal("k");
  ASSERT_TRUE(s.WaitFor("Chosen: 1 Keys and mouse")) << s.Screen();
  ASSERT_TRUE(s.WaitFor("Keys, newest first"));
  s.Keys({"Escape"});
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  EXPECT_TRUE(s.WaitForAbsent("Keys, newest first"));
  s.Literal("Q");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST_P(TermcheckOnTerminal, KeysDecodeToDosKeyCodes) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithTerm(GetParam()));
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Keys, newest first"));
  struct Case {
    const char* key;  // tmux key name, or literal text after "="
    const char* shown;
  };
  const Case cases[] = {
      {"F1", "15104 = 3B00h"},   {"F2", "15360 = 3C00h"},    {"F10", "17408 = 4400h"},
      {"C-F10", "26368 = 6700h"}, {"Home", "18176 = 4700h"},  {"End", "20224 = 4F00h"},
      {"PPage", "18688 = 4900h"}, {"NPage", "20736 = 5100h"}, {"Up", "18432 = 4800h"},
      {"Down", "20480 = 5000h"},  {"Left", "19200 = 4B00h"},  {"Right", "19712 = 4D00h"},
      {"IC", "20992 = 5200h"},    {"DC", "21248 = 5300h"},    {"C-Left", "29440 = 7300h"},
      {"C-Right", "29696 = 7400h"}, {"BSpace", "8 = 0008h"},  {"C-h", "8 = 0008h"},
      {"Tab", "9 = 0009h"},       {"Enter", "13 = 000Dh"},    {"C-c", "3 = 0003h"},
      {"=a", "97 = 0061h"},       {"=Z", "90 = 005Ah"},       {"=é", "130 = 0082h"},
      {"=ß", "225 = 00E1h"},      {"=░", "176 = 00B0h"},
      // Keys that give no character: Alt with a letter or a digit, the
      // keypad's centre; and a character the code page lacks, the code of
      // no PC key.
      {"M-x", "11520 = 2D00h"},   {"M-1", "30720 = 7800h"},   {"KP5", "19456 = 4C00h"},
      {"=€", "-256 = FF00h"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A marker key between cases, so that a key that gives nothing is seen.
    const std::string marker = n++ % 2 ? "=1" : "=2";
    s.Literal(marker.substr(1));
    ASSERT_TRUE(s.WaitFor(marker == "=1" ? "key     49 = 0031h" : "key     50 = 0032h"));
    if (c.key[0] == '=') {
      s.Literal(c.key + 1);
    } else {
      s.Keys({c.key});
    }
    const std::string line = std::string("│ key ") + std::string(6 - std::string(c.shown).find(' '), ' ') + c.shown;
    EXPECT_TRUE(s.WaitFor(line, 3s)) << c.key << " should show " << c.shown << "\n" << s.Screen();
  }
  s.Keys({"Escape"});
  ASSERT_TRUE(s.WaitForAbsent("Keys, newest first"));
  EXPECT_TRUE(s.WaitFor(kMenuTitle));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TermcheckOnTerminal, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

TEST(TermcheckMouse, TwoCellsOfVerticalMotionMoveTheMenuOneItem) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s;
  ASSERT_TRUE(s.WaitFor("Mouse driver installed"));
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "1");
  s.Bytes(MouseReport(kMotion, 40, 5));  // where the pointer is: no motion yet
  s.Bytes(MouseReport(kMotion, 40, 6));  // 16 mickeys: not past 17
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Highlighted(s), "Keys and mouse");
  s.Bytes(MouseReport(kMotion, 40, 7));  // 32: one item
  EXPECT_TRUE(WaitForHighlight(s, "Line editor")) << Highlighted(s);
  s.Bytes(MouseReport(kMotion, 40, 11));  // 64 in one report: still one item
  EXPECT_TRUE(WaitForHighlight(s, "Window error")) << Highlighted(s);
  s.Bytes(MouseReport(kMotion, 70, 11));  // across only: ignored
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Highlighted(s), "Window error");
  s.Bytes("\x1b[<35;70;10M");  // the SGR encoding: up 16, then 32
  s.Bytes("\x1b[<35;70;9M");
  EXPECT_TRUE(WaitForHighlight(s, "Line editor")) << Highlighted(s);
  s.Bytes(MouseReport(kMotion, 70, 7));
  EXPECT_TRUE(WaitForHighlight(s, "Keys and mouse")) << Highlighted(s);
  s.Bytes(MouseReport(kMotion, 70, 5));  // up at the first item: stays
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Highlighted(s), "Keys and mouse");
  // Four cells down in four reports that arrive together: two items.
  s.Bytes(MouseReport(kMotion, 70, 6) + MouseReport(kMotion, 70, 7) + MouseReport(kMotion, 70, 8) +
          MouseReport(kMotion, 70, 9));
  EXPECT_TRUE(WaitForHighlight(s, "Window error")) << Highlighted(s);
  s.Bytes("\x1b[<35;70;8M\x1b[<35;70;7M\x1b[<35;70;6M\x1b[<35;70;5M");
  EXPECT_TRUE(WaitForHighlight(s, "Keys and mouse")) << Highlighted(s);
  // A quick click, press and release together, still chooses.
  s.Bytes(MouseReport(kPressLeft, 70, 5) + MouseReport(kRelease, 70, 5));
  ASSERT_TRUE(s.WaitFor("Chosen: 1 Keys and mouse")) << s.Screen();
  ASSERT_TRUE(s.WaitFor("mouse 0 across 0 down"));
  s.Bytes(MouseReport(kMotion, 73, 7));
  EXPECT_TRUE(s.WaitFor("mouse 24 across 32 down")) << s.Screen();
  s.Bytes(MouseReport(kPressLeft, 73, 7));
  EXPECT_TRUE(s.WaitFor("mouse 24 across 32 down left")) << s.Screen();
  s.Bytes(MouseReport(kRelease, 72, 6));
  EXPECT_TRUE(s.WaitFor("mouse 16 across 16 down ")) << s.Screen();
  EXPECT_TRUE(s.WaitForAbsent("down left"));
}

TEST(TermcheckMouse, Kestrl4MouseZeroRunsWithoutADriver) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithEnvironment("KESTRL4_MOUSE=0"));
  ASSERT_TRUE(s.WaitFor("No mouse driver")) << s.Screen();
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  EXPECT_EQ(s.Format("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}"), "000");
  s.Bytes(MouseReport(kMotion, 40, 5) + MouseReport(kMotion, 40, 9));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Highlighted(s), "Keys and mouse");
  s.Keys({"Down"});
  EXPECT_TRUE(WaitForHighlight(s, "Line editor"));
}

// Every way out gives the terminal back as it was.
struct WayOut {
  const char* name;
  const char* keys;  // literal keys, or empty for a signal
  int signal;
  int status;
  const char* message;  // expected on standard error; "" for none, null: not looked at
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class TermcheckRestore : public ::testing::TestWithParam<WayOut> {};

TEST_P(TermcheckRestore, ModesCursorAndMouseAreRestored) {
  SKIP_WITHOUT_TMUX();
  const WayOut& w = GetParam();
  TmuxSession s;
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  const int pid = s.ProgramPid();
  ASSERT_GT(pid, 0);
  // While it runs the terminal is taken over: so the checks below mean
  // something.
  EXPECT_EQ(s.Format("#{cursor_flag} #{mouse_any_flag} #{alternate_on}"), "0 1 1");
  if (w.signal != 0) {
    ASSERT_EQ(kill(pid, w.signal), 0);
  } else {
    s.Literal(w.keys);
  }
  const std::optional<int> status = s.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.Screen();
  EXPECT_EQ(*status, w.status);
  EXPECT_FALSE(s.ModesBefore().empty());
  EXPECT_EQ(s.ModesAfter(), s.ModesBefore());
  EXPECT_EQ(s.Format("#{cursor_flag} #{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag} "
                     "#{alternate_on} #{keypad_cursor_flag}"),
            "1 000 0 0");
  const std::string err = s.ErrorOutput();
  if (w.message == nullptr) {
    // The shell's own report of the crash lands there.
  } else if (*w.message == '\0') {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_NE(err.find(w.message), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TermcheckRestore,
    ::testing::Values(WayOut{"QuitItem", "q", 0, 0, ""}, WayOut{"EscInMenu", "\x1b", 0, 0, ""},
                      WayOut{"WindowError", "w", 0, 1, "Error: Windows - Edge line type incorrect\n"},
                      WayOut{"Sigterm", "", SIGTERM, 1, "ended by SIGTERM\n"},
                      WayOut{"Sighup", "", SIGHUP, 1, "ended by SIGHUP\n"},
                      WayOut{"Sigint", "", SIGINT, 1, "ended by SIGINT\n"},
                      WayOut{"Abort", "a", 0, 128 + SIGABRT, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TermcheckLineEditor, CursorIsShownWhereTheEditorPutsItInTheModesShape) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.recordOutput = true;
  TmuxSession s(options);
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  EXPECT_EQ(s.Format("#{cursor_flag}"), "0");
  s.Literal("l");
  ASSERT_TRUE(s.WaitFor("Type a text, then Enter:")) << s.Screen();
  // The field starts at row 11, column 22 (tmux counts from 0).
  const auto cursor = [&] { return s.Format("#{cursor_flag} #{cursor_y} #{cursor_x}"); };
  EXPECT_EQ(cursor(), "1 10 21");
  s.Literal("Abc");
  ASSERT_TRUE(s.WaitFor("│ Abc"));
  EXPECT_EQ(cursor(), "1 10 24");
  s.Keys({"Home", "IC"});  // overwrite mode: the block
  for (int i = 0; i < 100 && s.RecordedOutput().find("\x1b[1 q") == std::string::npos; ++i) {
    std::this_thread::sleep_for(30ms);
  }
  const std::string out = s.RecordedOutput();
  const std::size_t underline = out.find("\x1b[3 q"), block = out.find("\x1b[1 q");
  ASSERT_NE(underline, std::string::npos) << "no underline cursor for insert mode";
  ASSERT_NE(block, std::string::npos) << "no block cursor for overwrite mode";
  EXPECT_LT(underline, block);
  EXPECT_EQ(cursor(), "1 10 21");
  s.Literal("X");
  s.Keys({"C-Right"});  // the last character: offset 2
  s.Literal("  ");
  ASSERT_TRUE(s.WaitFor("│ Xb  "));
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Edited: [Xb]")) << s.Screen();
  EXPECT_EQ(s.Format("#{cursor_flag}"), "0");
  s.Literal("q");
  EXPECT_EQ(s.WaitForExit(), 0);
  // The terminal's own cursor shape comes back at the end (Se).
  const std::string all = s.RecordedOutput();
  EXPECT_NE(all.find("\x1b[2 q", block), std::string::npos);
}

TEST(TermcheckSize, WaitsUntilTheTerminalHas25Rows) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithRows(24));
  ASSERT_TRUE(s.WaitFor("this program needs at least 80 columns and 25 rows")) << s.Screen();
  EXPECT_NE(s.Screen().find("80 columns and 24 rows"), std::string::npos);
  s.Literal("q");  // not for the program, which cannot be seen
  s.Tmux("resize-window -t t -x 80 -y 25");
  ASSERT_TRUE(s.WaitFor(kMenuTitle)) << s.Screen();
  EXPECT_EQ(s.Screen().find("needs at least"), std::string::npos);
  // Shrunk again while running: the message, and back.
  s.Tmux("resize-window -t t -x 79 -y 25");
  ASSERT_TRUE(s.WaitFor("needs at least")) << s.Screen();
  s.Tmux("resize-window -t t -x 100 -y 30");
  ASSERT_TRUE(s.WaitFor(kMenuTitle)) << s.Screen();
  // A larger terminal shows the screen at its top left.
  const std::string screen = s.Screen();
  EXPECT_EQ(screen.rfind(" kestrl4 terminal check", 0), 0u) << screen;
  s.Literal("q");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(TermcheckSize, CtrlCLeavesATooSmallTerminal) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithRows(24));
  ASSERT_TRUE(s.WaitFor("press Ctrl-C to leave"));
  s.Keys({"C-c"});
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_NE(s.ErrorOutput().find("smaller than 80 by 25"), std::string::npos) << s.ErrorOutput();
  EXPECT_EQ(s.ModesAfter(), s.ModesBefore());
  EXPECT_EQ(s.Format("#{cursor_flag} #{mouse_any_flag} #{alternate_on}"), "1 0 0");
}

TEST(TermcheckStart, UnknownTerminalTypeGivesStatus2) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WithEnvironment("TERM=k4-no-such-terminal"));
  EXPECT_EQ(s.WaitForExit(), 2);
  EXPECT_NE(s.ErrorOutput().find("cannot use the terminal type \"k4-no-such-terminal\""), std::string::npos)
      << s.ErrorOutput();
  EXPECT_EQ(s.ModesAfter(), s.ModesBefore());
}

TEST(TermcheckStart, CommandTailIsTheArgumentsJoinedByBlanks) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.arguments = {"c:\\tvr\\data", "two  words"};
  TmuxSession s(options);
  ASSERT_TRUE(s.WaitFor("Command tail: [c:\\tvr\\data two  words]")) << s.Screen();
}

TEST(TermcheckStart, AnInternalErrorRestoresAndGivesStatus70) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.arguments = {"internal", "error"};
  TmuxSession s(options);
  EXPECT_EQ(s.WaitForExit(), 70);
  EXPECT_EQ(s.ErrorOutput(), "internal error: asked to fail\n");
  EXPECT_EQ(s.ModesAfter(), s.ModesBefore());
  EXPECT_EQ(s.Format("#{cursor_flag} #{mouse_any_flag} #{alternate_on}"), "1 0 0");
}

TEST(TermcheckStart, NoTerminalGivesStatus2) {
  if (access(TermcheckBinary().c_str(), X_OK) != 0) GTEST_SKIP() << "not built";
  const std::string err = testing::TempDir() + "/termcheck-notty.err";
  const int rc = std::system((TermcheckBinary() + " </dev/null >/dev/null 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("standard input and output must be a terminal"), std::string::npos) << text;
}

// utime + stime of a process, in clock ticks.
long CpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::stringstream fields(stat.substr(close + 2));
  std::string f;
  long utime = 0, stime = 0;
  // Fields after the name start at 3 (state); utime is 14, stime 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::atol(f.c_str());
    if (i == 15) stime = std::atol(f.c_str());
  }
  return utime + stime;
}

TEST(TermcheckCpu, AWaitingMenuUsesAtMostOnePercent) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s;
  ASSERT_TRUE(s.WaitFor(kMenuTitle));
  const int pid = s.ProgramPid();
  ASSERT_GT(pid, 0);
  const long before = CpuTicks(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  const long after = CpuTicks(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_GE(before, 0);
  const double percent = 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  RecordProperty("cpu_percent", std::to_string(percent));
  std::printf("menu waiting %.1f s used %ld ticks: %.2f%% of one processor\n", seconds, after - before, percent);
  EXPECT_LE(percent, 1.0);
  // And it still answers.
  s.Keys({"Down"});
  EXPECT_TRUE(WaitForHighlight(s, "Line editor"));
}

}  // namespace
}  // namespace k4::tmuxtest
