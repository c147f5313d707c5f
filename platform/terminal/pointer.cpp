// A terminal's mouse reports as the DOS mouse driver's motion and buttons,
// the same on every host's terminal.
#include "platform/terminal.h"

namespace k4 {

bool TerminalConsole::TakeMouse(const MouseReport& report) {
  if (!mouse_.installed()) return false;
  const bool wasLeft = left_, wasRight = right_;
  bool moved = false;
  // The driver's defaults count 8 mickeys per 8 pixels across and 16 down,
  // a text cell being 8 by 8 pixels: a cell of pointer motion is 8 and 16.
  if (havePointer_) {
    const int dx = (report.col - pointerX_) * mouse_.mickeysPer8X();
    const int dy = (report.row - pointerY_) * mouse_.mickeysPer8Y();
    if (dx != 0 || dy != 0) mouse_.AddMotion(dx, dy);
    moved = dx != 0 || dy != 0;
  }
  havePointer_ = true;
  pointerX_ = report.col;
  pointerY_ = report.row;
  mouse_.SetTerminalCell(report.row, report.col);
  if (report.release) {
    if (report.button == 0 || report.button == 3) left_ = false;
    if (report.button == 2 || report.button == 3) right_ = false;
  } else if (!report.motion && !report.wheel) {
    if (report.button == 0) left_ = true;
    if (report.button == 2) right_ = true;
  }
  mouse_.SetButtons(left_, right_);
  // xterm reports the wheel as buttons 4 (away from the user) and 5.
  const bool wheel = report.wheel && !report.release && (report.button == 0 || report.button == 1);
  if (wheel) mouse_.AddWheel(report.button == 0 ? -1 : 1);
  const bool changed = moved || wheel || left_ != wasLeft || right_ != wasRight;
  freshInput_ = freshInput_ || changed;
  return changed;
}

}  // namespace k4
