// kestrl4 review: loads the database and any review begun before, runs the
// review on the terminal, then does what the user chose with its edits once
// the terminal is given back.
#include "commands/commands.h"

#include <algorithm>
#include <cstdlib>

#include "kestrl4/apply.h"
#include "platform/terminal.h"
#include "review/opened.h"
#include "review/screen.h"

namespace k4 {
namespace {

constexpr std::string_view kReviewUsageHead =
    "Usage: kestrl4 review DIR [--variant a|b] [--ignore FILE] [--edits FILE] [--new]\n"
    "\n"
    "Shows the groups of 'kestrl4 similar' for the database in the directory DIR\n"
    "one at a time, on the terminal (80 by 25 at least), those that would move the\n"
    "most uses first: the target, each other name with its kind (same, spacing,\n"
    "spelling), uses and slots, and the first records that carry each. You decide\n"
    "each group; merges of names that show the target's text or differ from it in\n"
    "spacing are ticked to begin with, spellings are left for you to tick.\n"
    "\n"
    "Keys:\n";

constexpr std::string_view kReviewUsageTail =
    "\n"
    "Every decision is kept as it is made in DIR/kestrl4-review.json, so that a\n"
    "review cut short is taken up where it stopped; nothing is written to the\n"
    "database unless you choose to apply. On finishing, the summary and the dry\n"
    "run of exactly the edits decided (as 'apply --dry-run' shows them), then the\n"
    "choice: apply them now (with the backup 'apply' makes, then its check), save\n"
    "the edits file and the marks for later, or leave without writing anything.\n"
    "\n"
    "Options:\n"
    "  --variant V    a (KESTRL4A, the default) or b (KESTRL4B): the program whose\n"
    "                 result the edits give\n"
    "  --ignore FILE  pairs marked as different names (as for similar); the marks\n"
    "                 made are added to it, made if there is none (default\n"
    "                 DIR/kestrl4-ignore.csv, which similar reads too)\n"
    "  --edits FILE   where the edits are written (default\n"
    "                 DIR/kestrl4-review-edits.csv, replaced if there is one)\n"
    "  --new          begin a new review, setting aside a saved one\n"
    "  --help         show this help\n"
    "\n"
    "Exit status: 0 when the review ends (and the edits, if chosen, are made and\n"
    "check sound), 1 when a file cannot be read or written or the check after\n"
    "applying finds a fault, 2 for a mistake in the arguments, a database too\n"
    "damaged to be read, or no terminal; 130 when stopped with Ctrl-C.\n";

// Runs the screen on the terminal, which is given back before this returns.
// The screen fills the terminal as it is at the start.
ReviewEnd OnTerminal(FileServices& files, ReviewScreenContext& ctx) {
  const ScreenSize size = TerminalConsole::TerminalSize();
  VideoAdapter video(std::max(size.rows, kScreenRows), std::max(size.columns, kScreenCols));
  MouseDriver mouse(MouseWanted(std::getenv("KESTRL4_MOUSE")) && TerminalConsole::TerminalHasMouse());
  TerminalConsole console(video, mouse, "review");
  Machine machine{files, video, console, mouse, console, ""};
  return RunReviewScreen(machine, ctx);
}

}  // namespace

std::string ReviewUsage() {
  std::string usage(kReviewUsageHead);
  for (const std::string& line : ReviewKeyHelp()) usage += "  " + line + '\n';
  return usage + std::string(kReviewUsageTail);
}

int RunReview(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  ReviewOptions options;
  options.directory = line.database->given;
  options.program = ParseProgramChoice(parsed);
  options.ignoreFile = parsed.value("ignore");
  options.editsFile = parsed.value("edits");
  options.fresh = parsed.has("new");
  OpenedReview opened(options, std::move(*line.database));

  const ReviewEnd end = OnTerminal(opened.files(), opened.context());
  const std::string kept = "The review is kept in " + opened.reviewFile() + "; 'kestrl4 review " +
                           options.directory + "' takes it up again.\n";
  switch (end) {
    case ReviewEnd::kInterrupted:
    case ReviewEnd::kLeave:
      out << "Nothing was written to the database. " << kept;
      return end == ReviewEnd::kInterrupted ? kExitInterrupted : kExitDone;
    case ReviewEnd::kSave:
      opened.SaveEditsAndMarks(out);
      out << "'kestrl4 apply " << options.directory << " " << opened.editsFile() << "' makes them. " << kept;
      return kExitDone;
    case ReviewEnd::kApply:
      break;
  }
  opened.SaveEditsAndMarks(out);
  return opened.Apply(out);
}

}  // namespace k4
