/*
 * Draws a progress bar on one line, each redraw going over the last by a carriage return. Pass
 * closes the bar before it and sets up a new one, which Step draws and Finish ends with a newline.
 */
#include "kestrl4/progress.h"

#include <unistd.h>

namespace k4 {

void BarProgress::Pass(const std::string& label) {
  Finish();
  label_ = label;
  lastPercent_ = -1;
}

void BarProgress::Finish() {
  if (open_) out_ << '\n' << std::flush;
  open_ = false;
}

void BarProgress::Step(double i, int n) {
  if (!shown_ || n <= 0) return;
  // Holds back a bar's first drawing until half a second after start_, so short work shows none.
  if (!open_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) return;
  const int percent = static_cast<int>(i / n * 100);
  if (percent == lastPercent_) return;  // a redraw only when the figure moves
  lastPercent_ = percent;
  constexpr int kWidth = 40;
  // At 50 percent, 20 places are filled; i must stay within 0 to n, or a length would go negative.
  const int filled = percent * kWidth / 100;
  out_ << '\r' << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "%" << std::flush;
  open_ = true;
}

void BarProgress::IndividualStep(int i, int count) {
  if (i == 1) Pass("  references in INDIV2.DAT");
  Step(i, count);
}

void BarProgress::MarriageStep(int m, int count) {
  if (m == 1) Pass("  references in MARR2.DAT ");
  Step(m, count);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace k4
