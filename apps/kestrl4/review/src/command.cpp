// kestrl4 review: loads the database and any review begun before, runs the
// review on the terminal, then does what the user chose with its edits once
// the terminal is given back.
#include "review/command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "apply.h"
#include "cli.h"
#include "ignore.h"
#include "platform/terminal.h"
#include "report_text.h"
#include "review/review_file.h"
#include "review/screen.h"
#include "similar.h"
#include "tool_args.h"
#include "uses.h"

namespace k4 {
namespace {

// The help is kept in two halves because the key lines between them come from ReviewKeyHelp, the
// same lines the help window shows. This half ends with the "Keys:" heading that those lines
// follow.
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
    "                 made are added to it (default DIR/kestrl4-ignore.csv, which\n"
    "                 similar reads too)\n"
    "  --edits FILE   where the edits are written (default\n"
    "                 DIR/kestrl4-review-edits.csv, replaced if there is one)\n"
    "  --new          begin a new review, setting aside a saved one\n"
    "  --help         show this help\n"
    "\n"
    "Exit status: 0 when the review ends (and the edits, if chosen, are made and\n"
    "check sound), 1 when a file cannot be read or written or the check after\n"
    "applying finds a fault, 2 for a mistake in the arguments, a database too\n"
    "damaged to be read, or no terminal; 130 when stopped with Ctrl-C.\n";

// True marks an option that is followed by a value. An option added here also needs its lines in
// kReviewUsageTail, which is written by hand.
constexpr OptionSpec kReviewOptions[] = {
    {"variant", true}, {"ignore", true}, {"edits", true}, {"new", false}, {"help", false}};

// The shell's convention for a command ended by a signal: 128 plus the signal's number, and SIGINT
// is 2.
constexpr int kInterruptedStatus = 130;

// The value given for an option, else the fallback. The fallback is worked out by the caller even
// when the option is given.
std::string Option(const ParsedArguments& parsed, std::string_view name, const std::string& fallback) {
  const auto found = parsed.options.find(name);
  return found == parsed.options.end() ? fallback : found->second;
}

// Replaces the file in place, in binary so that line ends stay as they are in the text. The flush
// comes before the test because a full disk may only show when the buffered text is really
// written.
void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) throw FileError("write", path, path, std::strerror(errno));
}

// Runs the screen on the terminal, which is given back before this returns.
ReviewEnd OnTerminal(FileServices& files, ReviewScreenContext& ctx) {
  // The order of these locals matters: the console takes the adapter and the mouse, so it is made
  // after them and destroyed before them. Its end, on return or on an exception, gives the
  // terminal back.
  VideoAdapter video;
  // The terminal is asked about a mouse only when the KESTRL4_MOUSE setting allows one.
  MouseDriver mouse(MouseWanted(std::getenv("KESTRL4_MOUSE")) && TerminalConsole::TerminalHasMouse());
  TerminalConsole console(video, mouse, "kestrl4 review");
  Machine machine{files, video, console, mouse, console, ""};
  return RunReviewScreen(machine, ctx);
}

}  // namespace

int RunReviewCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("review", arguments, kReviewOptions);
  // Answered before the directory is looked for, so that --help works without DIR.
  if (parsed.has("help")) {
    out << kReviewUsageHead;
    for (const std::string& line : ReviewKeyHelp()) out << "  " << line << '\n';
    out << kReviewUsageTail;
    return 0;
  }
  const std::string given = OneDirectory("review", parsed);
  const ProgramChoice program = ParseProgramChoice(parsed);
  const std::string programName = ProgramName(program);
  auto host = MakeHostFileServices();
  const std::string directory = DatabaseDirectory(given);
  const DatabaseFiles db = ReadDatabaseFiles(*host, directory);
  const Snapshot snapshot = TakeSnapshot(db, *host, directory);
  // Refused before any group is sought: with 500 names in the header and 480 in the file, the
  // review would rest on a table the programs cannot load.
  if (snapshot.namesPresent < snapshot.nameCount) {
    throw UnreadableDatabase("NAME2.DAT ends after name " + std::to_string(snapshot.namesPresent) + " of the " +
                             std::to_string(snapshot.nameCount) + " its header counts; the programs cannot load it");
  }

  const bool ignoreNamed = parsed.has("ignore");
  const std::string ignorePath = Option(parsed, "ignore", DefaultIgnoreFile(given));
  const bool ignoreThere = std::filesystem::exists(ignorePath);
  // The text itself is kept beside the pairs read from it, because it goes into the fingerprint: a
  // changed ignore file gives other groups, which the saved decisions may not fit.
  const std::string ignoreText = ignoreThere ? ReadTextFile(ignorePath) : "";
  const IgnoredPairs ignored = ignoreThere ? ReadIgnoredPairs(snapshot, ignorePath, !ignoreNamed) : IgnoredPairs{};
  const std::string editsPath = Option(parsed, "edits", HostDirectory(given) + "/kestrl4-review-edits.csv");

  // The review keeps a reference to the snapshot, not a copy, so the snapshot must outlive it.
  Review review(snapshot, FindSimilarNames(snapshot, ignored), ignored);
  const NameUseIndex uses(db, snapshot);
  const std::string reviewPath = ReviewFilePath(given);
  const std::string fingerprint = ReviewFingerprint(db, ignoreText, programName);
  // The two callbacks stay empty here and are set below, since they use the finished review; both
  // must be set before the screen runs.
  ReviewScreenContext ctx{review, uses, HostDirectory(given) + " as " + programName, 0, "", nullptr, nullptr};
  // With --new but no saved file, the other branch runs and finds nothing to take up. A rename
  // onto an earlier .old file replaces it, so only one old review is kept.
  if (parsed.has("new") && std::filesystem::exists(reviewPath)) {
    std::filesystem::rename(reviewPath, reviewPath + ".old");
    ctx.notice = "A new review; the one saved before is kept as " + std::string(kReviewFileName) + ".old.";
  } else {
    ResumedReview resumed;
    switch (LoadReview(reviewPath, fingerprint, review, resumed)) {
      case ReviewFileState::kResumed:
        ctx.shownGroup = resumed.shownGroup;
        // Counted after loading, so the number is of the decisions the review now holds.
        ctx.notice = "The review saved before is taken up again: " +
                     Counted(static_cast<long long>(review.decisions().size()), "decision") + ".";
        break;
      case ReviewFileState::kStale:
        // Moved away because the first save of the new review writes to this same path.
        std::filesystem::rename(reviewPath, reviewPath + ".old");
        ctx.notice = "The saved review was of other files (or another program): a new one begins, the old kept as " +
                     std::string(kReviewFileName) + ".old.";
        break;
      case ReviewFileState::kNone:
        break;
    }
  }
  ctx.saved = [&](int shown) { SaveReview(reviewPath, fingerprint, review, shown); };

  // The edits as the review has them, made for the program's table.
  std::optional<std::vector<int>> positions;
  // The positions depend only on the database and the program, so they are found once, at the
  // first call. The text is made anew each time, as the decisions change between calls.
  const auto editsText = [&] {
    if (!positions) positions = FirstSortPositions(*TrialFiles(db, kTrialDirectory), kTrialDirectory, program);
    return review.EditsText(*positions, "# The merges decided in 'kestrl4 review' of " + HostDirectory(given) +
                                            ", as " + programName + " makes them.\n");
  };
  ctx.trial = [&] {
    ReviewTrial trial;
    // Parsed from the very text that would be written, so that a problem's line number is right
    // for the edits file.
    const std::vector<EditRequest> edits = ParseEdits(editsText(), trial.problems);
    // A fresh copy for each trial: the counts after the edits are read back from it, and a copy
    // used before would carry the edits of an earlier trial.
    const auto copy = TrialFiles(db, kTrialDirectory);
    const EditsRun run = RunEdits(*copy, kTrialDirectory, program, edits, true, nullptr);
    trial.problems.insert(trial.problems.end(), run.problems.begin(), run.problems.end());
    trial.dryRun = DryRunReport(program, run);
    const Snapshot after = TakeSnapshot(ReadDatabaseFiles(*copy, kTrialDirectory));
    trial.namesBefore = snapshot.namesPresent;
    trial.namesAfter = after.namesPresent;
    // Each name with some use adds one, however many uses it has: uses of 3, 0 and 1 make 2.
    for (const NameRow& row : snapshot.names) trial.usedBefore += row.uses() != 0;
    for (const NameRow& row : after.names) trial.usedAfter += row.uses() != 0;
    return trial;
  };

  // The terminal is given back by the time this returns, so what follows can be printed to it
  // normally.
  const ReviewEnd end = OnTerminal(*host, ctx);
  const std::string kept = "The review is kept in " + reviewPath + "; 'kestrl4 review " + given +
                           "' takes it up again.\n";
  if (end == ReviewEnd::kInterrupted || end == ReviewEnd::kLeave) {
    out << "Nothing was written to the database. " << kept;
    return end == ReviewEnd::kInterrupted ? kInterruptedStatus : 0;
  }
  // One text serves both the file and the edits applied below, so the two cannot differ. It is
  // written before the database is touched: if the writing fails, the exception ends the command
  // with the database unchanged.
  const std::string text = editsText();
  WriteTextFile(editsPath, text);
  // Only pairs the ignore file did not already hold: with 3-7 in the file and 3-7 and 4-9 marked,
  // just 4-9 is added.
  IgnoredPairs marks;
  for (const auto& pair : review.Different()) {
    if (ignored.count(pair) == 0) marks.insert(pair);
  }
  AppendIgnoredPairs(snapshot, marks, ignorePath);
  out << "Wrote the edits to " << editsPath << '\n';
  if (!marks.empty()) {
    out << "Added " << Counted(static_cast<long long>(marks.size()), "pair") << " of different names to " << ignorePath
        << '\n';
  }
  if (end == ReviewEnd::kSave) {
    // The marks just added change the ignore file the review was made with:
    // it is kept as of the file now, or the next review would set it aside
    // as another's.
    if (!marks.empty()) {
      // The shown group is the last one on the screen, which the context holds on return. Without
      // new marks, the fingerprint still holds and the file last saved stands.
      SaveReview(reviewPath, ReviewFingerprint(db, ReadTextFile(ignorePath), programName), review, ctx.shownGroup);
    }
    out << "'kestrl4 apply " << given << " " << editsPath << "' makes them. " << kept;
    return 0;
  }
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(text, problems);
  // Progress goes to standard error, which keeps it out of the report on `out`.
  BarProgress bar(std::cerr, StandardErrorIsTerminal());
  const int status = WriteEdits(*host, given, program, edits, editsPath, true, bar, out);
  // Reached only when WriteEdits returns; an exception from it leaves the review file in place.
  std::filesystem::remove(reviewPath);
  return status;
}

}  // namespace k4
