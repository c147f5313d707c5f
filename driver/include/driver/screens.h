// The screens of the start-up and the long phases: backup warning, title
// screen, location menu, phase windows and the progress display on rows 24
// and 25.
#pragma once

#include <string>

#include "ordering/ordering.h"
#include "platform/machine.h"
#include "textui/colours.h"
#include "textui/textui.h"

namespace k4 {


// The progress display for step i of n (n >= 1): the scale on row 24, the
// percentage and a bar of up to 50 blocks on row 25, in the colours in
// force. Nothing is drawn for n < 1, which has no steps.
void ShowProgress(Machine& m, double i, int n);
// Normal colours, then 75 blanks on row 24 and on row 25.
void ClearProgress(Machine& m);

// ShowProgress for every step of a pass; with plainColours set it sets the
// plain colours before each step (the census), else it draws in the colours
// in force (the sort).
class ScreenProgress : public ProgressSink {
 public:
  ScreenProgress(Machine& m, bool plainColours) : m_(m), plainColours_(plainColours) {}
  void Step(double i, int n) override;

 private:
  Machine& m_;
  bool plainColours_;
};

// The final write's progress: steps in the colours in force, then the two
// progress rows blanked in those colours and the phase window taken down.
class WriteScreenProgress : public WriteProgress {
 public:
  explicit WriteScreenProgress(Machine& m) : m_(m) {}
  void Step(double i, int n) override;
  void LoopDone() override;

 private:
  Machine& m_;
};

// Draws the warning in fg on bg and returns the next key code.
int ShowBackupWarning(Machine& m, int fg, int bg);
// Text mode, page 0, the shaded background and the title box.
void ShowTitleScreen(Machine& m);

// The location menu, as RunProgram fills it in before the first screen.
struct LocationMenu {
  WindowDef def;
  WindowLines lines;
  std::string title;
  std::string footer;
};
LocationMenu MakeLocationMenu();
// The command tail as DOS hands it over: leading blanks gone, a to z in
// capitals, trailing blanks kept.
std::string NormaliseCommandTail(const std::string& tail);
// The database directory from the command tail or the location menu, always
// ending with a backslash.
std::string ChooseDatabaseDirectory(Machine& m, LocationMenu& menu);

// The one-line phase window reused by every phase.
WindowDef MakePhaseWindow();
// Line 1 := message, left := 38 - length div 2, then OpenWindow.
void OpenPhaseWindow(Machine& m, WindowDef& phaseWindow, const std::string& message);

// Plain colours, a cleared screen and the end of the run with status 0.
// note: what the run has to say at its end (printed once the terminal is
// restored), empty for nothing.
[[noreturn]] void QuitProgram(Machine& m, const std::string& note = "");

}  // namespace k4
