// The review on the programs' screen: one group at a time in a framed
// window, the keys and the state of the review below it, the help and the
// choice at the end in windows of their own. Drawn through the text adapter
// and read from the keyboard and mouse of a Machine, so that a test can
// play keys to it and read any page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kestrl4/csv.h"
#include "platform/machine.h"
#include "review/session.h"
#include "kestrl4/uses.h"

namespace k4 {

// The accepted edits tried as apply tries them, on a copy.
struct ReviewTrial {
  std::vector<CsvProblem> problems;  // with the lines of the edits file
  std::string dryRun;                // as 'apply --dry-run' prints it, in UTF-8
  int namesBefore = 0, namesAfter = 0;  // the entries of the name table
  int usedBefore = 0, usedAfter = 0;    // those that some record uses
};

struct ReviewScreenContext {
  Review& review;
  const NameUseIndex& uses;
  std::string title;                          // the database and the program, for the frame
  int shownGroup = 0;                         // the group shown first; on return, the last shown
  std::string notice;                         // shown on the first screen (a review taken up again)
  std::function<void(int shownGroup)> saved;  // after every decision and every move to a group
  std::function<ReviewTrial()> trial;         // the review's edits, tried
};

enum class ReviewEnd {
  kApply,        // apply the edits now
  kSave,         // write the edits and the marks for later
  kLeave,        // write nothing
  kInterrupted,  // Ctrl-C: stop at once, the review kept
};

ReviewEnd RunReviewScreen(Machine& m, ReviewScreenContext& ctx);

// The lines of the help window, for the screen and for --help.
const std::vector<std::string>& ReviewKeyHelp();

}  // namespace k4
