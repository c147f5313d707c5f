// Framed windows and menus on stacked display pages, the keyboard readers and
// the line editor, written against the machine's adapter, keyboard and mouse
// through BIOSCALL and MOUSSUBS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace k4 {

struct WindowDef {
  std::int16_t mode = 0, edge = 0, top = 1, left = 1;
  std::int16_t frameFg = 7, frameBg = 0, textFg = 7, textBg = 0;
  std::int16_t highFg = 0, highBg = 7, titleFg = 7, titleBg = 0;
  std::int16_t footFg = 7, footBg = 0, result = 0;
};

// The body lines of a window, indexed from `first` (which must be 1).
struct WindowLines {
  int first = 1;
  std::vector<std::string> lines;
};

// Draws the window on the next display page and shows it; mode 1 waits for a
// key, mode 2 runs a menu; result as the window definition says. A window
// error prints its message on page 0 and throws ProgramEnd(1, message).
void OpenWindow(Machine& m, WindowDef& def, const WindowLines& lines,
                const std::string& title, const std::string& footer);
void CloseWindow(Machine& m);

// Key codes (platform/input.h keys::). PollKey never waits; WaitKey never
// returns 0. While nothing is typed they wait for terminal input instead of
// spinning.
int PollKey(Machine& m);
int WaitKey(Machine& m);

// The single-line editor at the cursor; returns only on Enter, with trailing
// blanks removed. status is set to 0.
void EditLine(Machine& m, std::string& text, std::int16_t& status, std::int16_t maxLen);

// Keyboard line input with echo at the cursor, in the colours in force, the
// line running on past the last column: the keys of EditLine, but for a
// line of any length up to maxLen. The cursor may stand just after the last
// character (Right and End go there), Backspace and Del close the gap and
// blank the cell freed, and Enter (not echoed) gives the line exactly as
// typed, its blanks included. Any other key is ignored.
std::string ReadLine(Machine& m, int maxLen);

// Prints a text at (row, col) of the active page in the colours in force.
void PrintAt(Machine& m, int row, int col, const std::string& text, bool lineBreak = false);

// The beep of the line editor: 999 Hz for one timer tick.
void EditorBeep(Machine& m);

}  // namespace k4
