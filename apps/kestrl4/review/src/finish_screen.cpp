/*
 * Tries the decided edits once, shows what they come to as scrollable text and asks how the review
 * should end. RunFinishScreen runs the trial and has SummaryLines turn its result and the review's
 * counts into lines; both are made before the key loop, so scrolling only changes the first line
 * shown. Enter leads to ChooseEnd, whose menu depends on those counts and on the trial's problems.
 * The ending chosen goes back to the caller to carry out.
 */
#include "finish_screen.h"

#include <algorithm>

#include "platform/input.h"
#include "kestrl4/recapitalised.h"
#include "kestrl4/report_text.h"
#include "screen_parts.h"
#include "textui/colours.h"
#include "textui/textui.h"

namespace k4 {
namespace {


// Commas go in from the right, so a position still to come is not shifted: 1234567 becomes
// 1234,567 and then 1,234,567. Expects n of 0 or more, since a minus sign would count as a digit.
std::string Thousands(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::vector<std::string> SummaryLines(const Review& review, const ReviewTrial& trial, int width) {
  const ReviewCounts c = review.Counts();
  const int open = review.size() - c.accepted - c.skipped;
  std::vector<std::string> lines;
  // Each line wrapped to the window, so that none is cut.
  const auto add = [&](const std::string& utf8) {
    for (const std::string& line : Wrapped(ToScreen(utf8), width, 4)) lines.push_back(line);
  };
  add("Groups: " + std::to_string(review.size()) + "; " + std::to_string(c.accepted) + " accepted, " +
      std::to_string(c.skipped) + " skipped, " + std::to_string(open) + " not decided");
  add("Merges: " + Thousands(c.merges) + "   Deletes: none   Uses that move: " + Thousands(c.movedUses));
  add("Names in use: " + Thousands(trial.usedBefore) + " now, " + Thousands(trial.usedAfter) +
      " after the edits (of " + Thousands(trial.namesAfter) + " entries in the name file)");
  add("Pairs marked as different names: " + std::to_string(c.different));
  if (const std::string recapitalised = RecapitalisedSentence(RecapitalisedTexts(review.snapshot()));
      !recapitalised.empty()) {
    add(recapitalised);
  }
  lines.push_back("");
  // With problems, their list takes the place of the dry run; RunFinishScreen then leaves applying
  // out of the menu too.
  if (!trial.problems.empty()) {
    lines.push_back("The edits cannot all be made, and apply would refuse them:");
    for (const CsvProblem& p : trial.problems) add("line " + std::to_string(p.line) + ": " + p.message);
    lines.push_back("");
    lines.push_back("Go back to the review to change the groups these lines come from.");
    return lines;
  }
  add("The edits file is not written yet: the lines the dry run names are those it will have once saved or applied.");
  std::string text = trial.dryRun;
  std::size_t at = 0;
  while (at < text.size()) {
    // The last line may have no newline: find then gives npos, cut here to the size, and at moves
    // past the end. For "a\nb" the ends are 1 and 3.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    add(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

struct MenuItem {
  std::string text;
  std::optional<ReviewEnd> end;
};

// The choice of what to do with the edits; none to go back.
std::optional<ReviewEnd> ChooseEnd(Machine& m, bool canApply, bool anything) {
  // The window's result is a position in this list counted from 1, so an item left out shifts the
  // others correctly: without the first, result 1 means save.
  std::vector<MenuItem> items;
  if (canApply) items.push_back({"Apply the edits now, after a backup of the database", ReviewEnd::kApply});
  if (anything) items.push_back({"Save the edits file and the marks, to apply later", ReviewEnd::kSave});
  items.push_back({"Leave without writing anything (the review is kept)", ReviewEnd::kLeave});
  items.push_back({"Back to the review", std::nullopt});
  WindowLines lines;
  for (const MenuItem& item : items) lines.lines.push_back(item.text);
  WindowDef def = ReviewWindow(12, 10);
  def.mode = 2;
  OpenWindow(m, def, lines, " What now? ", " Enter chooses, Esc goes back ");
  CloseWindow(m);
  // A result that points at no item counts as going back.
  if (def.result < 1 || def.result > static_cast<int>(items.size())) return std::nullopt;
  return items[static_cast<std::size_t>(def.result - 1)].end;
}

}  // namespace

std::optional<ReviewEnd> RunFinishScreen(Machine& m, ReviewScreenContext& ctx) {
  SetColours(m, kNormalColours);
  m.video.ClearPage();
  // Drawn before the trial starts, as the page has just been cleared and would stay empty until
  // the trial returns.
  ShowPageWindow(m, {"", "  Trying the edits on a copy of the database..."}, 0, "The end of the review", "");
  const ReviewTrial trial = ctx.trial();
  CloseWindow(m);
  const ScreenLayout layout(m);
  const std::vector<std::string> lines = SummaryLines(ctx.review, trial, layout.inner);
  const ReviewCounts counts = ctx.review.Counts();
  const bool canApply = trial.problems.empty() && counts.merges > 0;
  // Marks alone are worth saving but give nothing to apply: 0 merges and 2 pairs marked offer the
  // save and not the apply.
  const bool anything = counts.merges > 0 || counts.different > 0;
  // The last first line that still fills the window: 30 lines in a body of 20 give 10, and a text
  // that fits gives 0.
  const int most = std::max(static_cast<int>(lines.size()) - layout.body, 0);
  int first = 0;
  for (;;) {
    ShowPageWindow(m, lines, first, "The end of the review: " + ctx.title,
                   "PgUp PgDn scroll  Enter what now  B back to the review");
    const int key = WaitKey(m);
    CloseWindow(m);
    switch (key) {
      case keys::kCtrlC:
        return ReviewEnd::kInterrupted;
      case 'b':
      case 'B':
      case keys::kEsc:
        return std::nullopt;
      case keys::kUp:
        first = std::max(first - 1, 0);
        break;
      case keys::kDown:
        first = std::min(first + 1, most);
        break;
      case keys::kPgUp:
        first = std::max(first - (layout.body - 1), 0);
        break;
      case keys::kPgDn:
        first = std::min(first + layout.body - 1, most);
        break;
      case keys::kEnter: {
        // The page was closed after the key, so it is drawn again to stand behind the menu,
        // without the footer whose keys do not work there. Going back from the menu returns to the
        // review, not to this summary.
        ShowPageWindow(m, lines, first, "The end of the review: " + ctx.title, "");
        const auto end = ChooseEnd(m, canApply, anything);
        CloseWindow(m);
        return end;
      }
      default:
        break;
    }
  }
}

}  // namespace k4
