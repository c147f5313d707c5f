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

// Runs the interactive review and then carries out the ending the user chose. The options are
// gathered into an OpenedReview, which supplies the files and context for the screen and later
// saves and applies the edits. The screen runs inside OnTerminal, so the terminal is given back
// before the first line goes to out. The usage text is in two halves because the list of keys
// between them comes from ReviewKeyHelp.
constexpr std::string_view kReviewUsageHead =
    "Usage: kestrl4 review DIR [--variant a|b] [--ignore FILE] [--edits FILE]\n"
    "                          [--known FILE] [--new]\n"
    "\n"
    "Shows the groups of 'kestrl4 similar' for the database in the directory DIR\n"
    "one at a time, on the terminal (80 by 25 at least; a larger one is filled),\n"
    "in similar's order, the surest first: the target, each other name with its\n"
    "kind (same, case, spacing, accents, spelling, variant), uses and slots, its\n"
    "score and reasons, and as many of the records that carry each as the window\n"
    "has room for. You decide each group; merges of names that show the\n"
    "target's text, differ from it in the case of accented letters or in\n"
    "spacing are ticked to begin with; accents, spellings and variants are left\n"
    "for you to tick, and a mark (a researcher's note, a nickname's quote) is\n"
    "never ticked. Enter on a group with nothing ticked skips it; marking its\n"
    "last name different moves on to the next.\n"
    "\n"
    "Keys:\n";

constexpr std::string_view kReviewUsageTail =
    "\n"
    "Every decision is kept as it is made in DIR/kestrl4-review.json (beside the\n"
    "--edits FILE when DIR cannot be written), so that a review cut short is taken\n"
    "up where it stopped; nothing is written to the database unless you choose to\n"
    "apply. On finishing, the summary and the dry run of exactly the edits decided\n"
    "(as 'apply --dry-run' shows them, naming the lines of the edits file it will\n"
    "write), with how many stored names any run of the programs rewrites in their\n"
    "own capitalisation; then the choice: apply them now (with the backup 'apply'\n"
    "makes, then its check), save the edits file and the marks for later, or leave\n"
    "without writing anything.\n"
    "\n"
    "Options:\n"
    "  --variant V    a (KESTRL4A, the default) or b (KESTRL4B): the program whose\n"
    "                 result the edits give\n"
    "  --ignore FILE  pairs marked as different names (as for similar); the marks\n"
    "                 made are added to it, made if there is none (default\n"
    "                 DIR/kestrl4-ignore.csv, which similar reads too)\n"
    "  --edits FILE   where the edits are written (default\n"
    "                 DIR/kestrl4-review-edits.csv, replaced if there is one)\n"
    "  --known FILE   names known to be real, as for similar (default\n"
    "                 DIR/kestrl4-known-names.txt when there is one)\n"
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
  // Asked through a static call, as the size is needed for the video adapter, which must exist
  // before the console can be constructed.
  const ScreenSize size = TerminalConsole::TerminalSize();
  // Each dimension is raised to its minimum separately. With a minimum of 80 by 25, a terminal of
  // 132 columns and 20 rows gets a video of 132 by 25.
  VideoAdapter video(std::max(size.rows, kScreenRows), std::max(size.columns, kScreenCols));
  // getenv gives null when the variable is unset, so MouseWanted has to accept null. The terminal
  // is asked about a mouse only when one is wanted.
  MouseDriver mouse(MouseWanted(std::getenv("KESTRL4_MOUSE")) && TerminalConsole::TerminalHasMouse());
  // Keep this declared after the video and the mouse it is given. Locals are destroyed in reverse
  // order, so the console goes while both of them still exist.
  TerminalConsole console(video, mouse, "review");
  // The one console fills two places of the Machine.
  Machine machine{files, video, console, mouse, console, ""};
  return RunReviewScreen(machine, ctx);
}

}  // namespace

std::string ReviewUsage() {
  std::string usage(kReviewUsageHead);
  // Adds each key line with the two-blank indent of the other usage sections, so a change to the
  // keys in ReviewKeyHelp reaches the help without an edit here.
  for (const std::string& line : ReviewKeyHelp()) usage += "  " + line + '\n';
  return usage + std::string(kReviewUsageTail);
}

// The review reads the database itself, as a reader, and its apply under
// the lock.
int RunReview(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  ReviewOptions options;
  options.directory = parsed.positional.front();
  options.program = ParseProgramChoice(parsed);
  options.ignoreFile = parsed.value("ignore");
  options.knownFile = parsed.value("known");
  options.editsFile = parsed.value("edits");
  options.fresh = parsed.has("new");
  // Opened before the terminal is taken over, so an error thrown while loading is not mixed up
  // with the screen.
  OpenedReview opened(options);

  const ReviewEnd end = OnTerminal(opened.files(), opened.context());
  // Built once for the endings that stop short of applying; the apply path does not print it.
  const std::string kept = "The review is kept in " + opened.reviewFile() + "; 'kestrl4 review " +
                           options.directory + "' takes it up again.\n";
  switch (end) {
    // An interrupted review and one that is left print the same text and differ only in the exit
    // status, which lets a calling script tell them apart.
    case ReviewEnd::kInterrupted:
    case ReviewEnd::kLeave:
      out << "Nothing was written to the database. " << kept;
      return end == ReviewEnd::kInterrupted ? kExitInterrupted : kExitDone;
    case ReviewEnd::kSave:
      // Saving comes first, so the line that tells the user how to apply the edits file is not
      // printed if saving throws.
      opened.SaveEditsAndMarks(out);
      out << "'kestrl4 apply " << options.directory << " " << opened.editsFile() << "' makes them. " << kept;
      return kExitDone;
    // Leaves the switch for the apply path below. A new ReviewEnd value without a case of its own
    // would also end up there and change the database, so give each one a case that returns.
    case ReviewEnd::kApply:
      break;
  }
  // The edits and marks are saved before the database is touched, so the user's decisions are
  // already on file if applying fails.
  opened.SaveEditsAndMarks(out);
  // The exit status is whatever applying returns, not a fixed kExitDone.
  return opened.Apply(out);
}

}  // namespace k4
