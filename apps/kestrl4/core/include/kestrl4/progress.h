// The progress bar of the long passes, on standard error when that is a
// terminal, and nothing otherwise: one line redrawn in place, "label [###  ] 42%".
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "editcore/editcore.h"
#include "ordering/ordering.h"

namespace k4 {

class BarProgress : public WriteProgress, public RewriteProgress {
 public:
  // out: where the bar goes; shown: false draws nothing at all. Work done
  // within the first half second draws nothing either: a bar that flashes
  // up and goes tells nothing.
  BarProgress(std::ostream& out, bool shown)
      : out_(out), shown_(shown), start_(std::chrono::steady_clock::now()) {}
  ~BarProgress() override { Finish(); }
  // A new pass: the label shown before the bar.
  void Pass(const std::string& label);
  // Ends the line of the bar (if one is drawn).
  void Finish();

  void Step(double i, int n) override;
  void LoopDone() override {}
  void Start() override {}
  void IndividualStep(int i, int count) override;
  void MarriageStep(int m, int count) override;
  void Remaining(int) override {}
  void BetweenPasses() override {}
  void AfterMarriageRecord() override {}

 private:
  std::ostream& out_;
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::string label_;
  int lastPercent_ = -1;
  bool open_ = false;
};

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace k4
