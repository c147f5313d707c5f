// The start-up screens, the phase window and the progress display.
#include "driver/screens.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/input.h"

namespace k4 {

namespace {

constexpr char kScale[] = "   %  1                       50                     100";
constexpr unsigned char kBarBlock = 223;
constexpr unsigned char kShade = 178;
constexpr int kLineInputMax = 255;  // as much as DOS line input holds

std::string Repeat(unsigned char c, int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(c)); }

// The percentage as "##### ": right-aligned in 5 places (more if it needs
// them), then a blank. Returns the length written (at most 13).
std::size_t FormatPercent(int value, char* out) {
  char digits[12];
  std::size_t count = 0;
  // Negated as unsigned, because the lowest int has no positive counterpart and negating it as an
  // int would overflow.
  auto magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  // Runs at least once, so 0 still yields a digit. The digits come out lowest first and are copied
  // backwards below.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[count++] = '-';
  std::size_t length = 0;
  // 50 becomes "   50 ", six characters, so the bar starts in column 7, under the 1 of the scale.
  for (std::size_t pad = count; pad < 5; ++pad) out[length++] = ' ';
  while (count > 0) out[length++] = digits[--count];
  out[length++] = ' ';
  return length;
}

}  // namespace

void ShowProgress(Machine& m, double i, int n) {
  if (n < 1) return;
  // Both figures are truncated from the floating-point result in this order
  // of operations, so a product just below a whole number shows the lower one.
  const int percent = static_cast<int>((i / n) * 100.0);
  // Step 29 of 100 shows 28 percent, as 0.29 * 100.0 falls just short of 29, and 14 blocks from
  // 14.5.
  const int blocks = static_cast<int>((50.0 / n) * i);
  // Drawn at every step of every pass, so it is put together on the stack.
  m.video.SetCursor(24, 1);
  m.video.Print(std::string_view(kScale, sizeof kScale - 1));
  char line[16 + 2 * kScreenCols];
  const std::size_t length = FormatPercent(percent, line);
  // Keeps the bar inside line, whose first 16 places are room for the percentage. A negative count
  // would turn into a huge size in the cast.
  const auto bar = static_cast<std::size_t>(std::clamp(blocks, 0, 2 * kScreenCols));
  std::memset(line + length, kBarBlock, bar);
  m.video.SetCursor(25, 1);
  m.video.Print(std::string_view(line, length + bar));
}

// The 75 blanks more than cover a finished row 25, six characters of percentage and 50 blocks.
// Normal colours stay in force afterwards, replacing the plain ones a census step sets.
void ClearProgress(Machine& m) {
  SetColours(m, kNormalColours);
  PrintAt(m, 24, 1, std::string(75, ' '));
  PrintAt(m, 25, 1, std::string(75, ' '));
}

void ScreenProgress::Step(double i, int n) {
  if (plainColours_) SetColours(m_, kPlainColours);
  ShowProgress(m_, i, n);
}

void WriteScreenProgress::Step(double i, int n) { ShowProgress(m_, i, n); }

// Closes the window opened before the write, so the caller must not close it again.
void WriteScreenProgress::LoopDone() {
  // No colour change here: the blanks take whatever colours the loop left.
  PrintAt(m_, 24, 1, std::string(75, ' '));
  PrintAt(m_, 25, 1, std::string(75, ' '));
  CloseWindow(m_);
}

int ShowBackupWarning(Machine& m, int fg, int bg) {
  m.video.SetColours(fg, bg);
  m.video.ClearPage();
  // Blinking is part of the foreground number, so the plain fg has to be set again after the
  // banners or the text below would blink too.
  m.video.SetColours(fg + kBlink, bg);
  static constexpr int kBanners[][2] = {{5, 10}, {5, 50}, {6, 30}, {7, 10}, {7, 50}};
  for (const auto& at : kBanners) PrintAt(m, at[0], at[1], "W A R N I N G ! ! !", true);
  m.video.SetColours(fg, bg);
  struct Line {
    int row, col;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {11, 5, "This program will access and write to your Tavrel"},
      {12, 5, "files.  You should have a back up copy or be using a copy of the TVR"},
      {13, 5, "files with this program to insure that you can recover any information"},
      {14, 5, "that may inadvertently be lost."},
      {17, 15, "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?"},
      {20, 14, "Push the F1 key to continue, any other key to abort."},
  };
  for (const Line& line : kLines) PrintAt(m, line.row, line.col, line.text, true);
  return WaitKey(m);
}

void ShowTitleScreen(Machine& m) {
  m.video.SetTextMode();
  m.video.SetActivePage(0);
  m.video.SetVisiblePage(0);
  SetColours(m, kPlainColours);
  m.video.ClearPage();
  // The shading stops at row 20, leaving the rows below for the phase window, which starts at row
  // 21, and the progress on rows 24 and 25.
  for (int row = 1; row <= 20; ++row) PrintAt(m, row, 1, Repeat(kShade, 80));
  m.video.SetColours(14, kPlainColours.bg);
  PrintAt(m, 6, 31, " * Kestrovanel * ", true);
  PrintAt(m, 7, 31, " *     for     * ", true);
  PrintAt(m, 8, 25, " Tavrel (tm) ", true);
}

LocationMenu MakeLocationMenu() {
  LocationMenu menu;
  menu.def.mode = 2;
  menu.def.edge = 2;
  menu.def.top = 15;
  menu.def.left = 25;
  menu.def.frameFg = 14;
  menu.def.frameBg = 7;
  menu.def.textFg = 0;
  menu.def.textBg = 7;
  menu.def.highFg = 15;
  menu.def.highBg = 0;
  menu.def.titleFg = 14;
  menu.def.titleBg = 7;
  menu.def.footFg = 14;
  menu.def.footBg = 7;
  menu.def.result = 0;
  menu.lines.first = 1;
  // The order of these lines is tied to the switch in ChooseDatabaseDirectory, which turns results
  // 1 to 3 into paths; a line added or moved here needs the same change there.
  menu.lines.lines = {"1.  A:                       ", "2.  B:                       ",
                      "3.  C:\\TVR\\DATA              ", "4.  Other                    "};
  menu.title = " Where is NAME2.DAT located? ";
  menu.footer = std::string(" <Character> ") + "\x18\x20\x19\x20" + "\x11\xC4\xD9" + " or use mouse ";
  return menu;
}

std::string NormaliseCommandTail(const std::string& tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  // A tail of nothing but blanks gives an empty string, which brings up the location menu.
  return AsciiUpper(std::string_view(tail).substr(start));
}

std::string ChooseDatabaseDirectory(Machine& m, LocationMenu& menu) {
  std::string directory = NormaliseCommandTail(m.commandTail);
  if (directory.empty()) {
    OpenWindow(m, menu.def, menu.lines, menu.title, menu.footer);
    switch (menu.def.result) {
      case 1:
        directory = "A:\\";
        break;
      case 2:
        directory = "B:\\";
        break;
      case 3:
        directory = "C:\\TVR\\DATA\\";
        break;
      default:
        // "4.  Other" or Esc: the location typed on the menu's page, in the
        // menu's highlight colours, then the prompt blanked again.
        m.video.SetColours(menu.def.highFg, menu.def.highBg);
        PrintAt(m, 21, 25, "Location of NAME2.DAT: ");
        // Echoed in the code page; the host spells names in its own.
        directory = TypedNameForHost(ReadLine(m, kLineInputMax));
        m.video.SetCursor(21, 25);
        SetColours(m, kPlainColours);
        m.video.Print(std::string(80, ' '));
        break;
    }
    CloseWindow(m);
  }
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory;
}

WindowDef MakePhaseWindow() {
  WindowDef def;
  def.mode = 0;
  def.edge = 1;
  def.top = 21;
  def.left = 1;
  def.frameFg = 14;
  def.frameBg = 1;
  def.textFg = 15;
  def.textBg = 1;
  def.highFg = 0;
  def.highBg = 0;
  def.titleFg = 14;
  def.titleBg = 1;
  def.footFg = 14;
  def.footBg = 1;
  def.result = 0;
  return def;
}

void OpenPhaseWindow(Machine& m, WindowDef& phaseWindow, const std::string& message) {
  // "Gathering information" has 21 characters, so left is 38 - 10 = 28. A message of more than 75
  // characters would push left below column 1.
  phaseWindow.left = static_cast<std::int16_t>(38 - static_cast<int>(message.size()) / 2);
  OpenWindow(m, phaseWindow, WindowLines{1, {message}}, "", "");
}

void QuitProgram(Machine& m, const std::string& note) {
  SetColours(m, kPlainColours);
  m.video.ClearPage();
  throw ProgramEnd(0, note);
}

}  // namespace k4
