// kestrl4 similar: the command line, the file of pairs marked as different
// names, and the report.
#include <filesystem>
#include <optional>

#include "commands/commands.h"
#include "kestrl4/apply.h"
#include "kestrl4/ignore.h"
#include "kestrl4/similar.h"
#include "kestrl4/uses.h"

namespace k4 {
namespace {

constexpr std::string_view kSimilarUsage =
    "Usage: kestrl4 similar DIR [--format text|csv|edits] [--variant a|b]\n"
    "                           [--ignore FILE]\n"
    "\n"
    "Finds groups of names in the database in the directory DIR that are\n"
    "probably one name. Each group has a target, its most used name, and\n"
    "variants, each of which meets one of these rules against the target itself:\n"
    "  same      the same text as the browser shows it: identical as stored, or\n"
    "            differing only in letter case\n"
    "  spacing   equal once blanks, punctuation and researchers' marks (?, (...),\n"
    "            [...]) are dropped\n"
    "  spelling  one letter added, dropped, changed or two swapped; both names of\n"
    "            5 letters or more, with the same first letter and the same\n"
    "            consonants (one Soundex code); where both are well used, one\n"
    "            with five times the uses of the other (else they are two names\n"
    "            that families bear, such as Maria and Mario)\n"
    "A name near two targets goes with the nearer (then the more used). Names\n"
    "whose slots never overlap (a surname and a given name, a place and a\n"
    "person) are never put together once the more used has 3 uses, nor are\n"
    "names no record uses. A variant that differs from its target by a\n"
    "researcher's mark is shown, never offered as a merge. Each name shows its\n"
    "uses and the slots that hold it (ind 1,2; marr 3). The groups that would\n"
    "move the most uses come first; the headline counts only the uses a merge\n"
    "row would move.\n"
    "Writes nothing.\n"
    "\n"
    "Options:\n"
    "  --format F     text (the default), csv (group,number,name,kind,uses,slots,\n"
    "                 target,note) or edits (rows for 'kestrl4 apply', every one\n"
    "                 written as a comment with its reason: remove the '# ' of\n"
    "                 each merge you have reviewed and want)\n"
    "  --variant V    a or b: with --format edits, the program whose browser the\n"
    "                 rows are made for (default a)\n"
    "  --ignore FILE  pairs marked as different names, one a line as NAME,OTHER\n"
    "                 or ACTION,NAME,OTHER; such a pair is never put together\n"
    "                 (default: DIR/kestrl4-ignore.csv when there is one, the\n"
    "                 file 'kestrl4 review' keeps its marks in)\n"
    "  --help         show this help\n"
    "\n"
    "Exit status: 0 when the report is written (with or without groups), 1 when a\n"
    "file of the database or FILE is missing or cannot be read, 2 when an argument\n"
    "is wrong, a line of FILE names no pair, or the database is too damaged to\n"
    "be read (a header under 21 bytes or with no record count; with --format\n"
    "edits also a name file that ends before the last name its header counts).\n";

}  // namespace

std::string SimilarUsage() { return std::string(kSimilarUsage); }

int RunSimilar(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  const std::string& directory = line.database->given;
  const std::string format = parsed.value("format");
  const ProgramChoice program = ParseProgramChoice(parsed);
  const DatabaseFiles& db = line.database->bytes;
  const Snapshot snapshot = TakeSnapshot(db, *line.database->files, line.database->directory);
  // The marks kept beside the database count unless another file is named.
  IgnoredPairs ignored;
  if (const auto found = parsed.options.find("ignore"); found != parsed.options.end()) {
    ignored = ReadIgnoredPairs(snapshot, found->second);
  } else if (const std::string kept = DefaultIgnoreFile(directory); std::filesystem::exists(kept)) {
    ignored = ReadIgnoredPairs(snapshot, kept, true);
  }
  EditsTrial trial;
  if (format == "edits") {
    // The rows are made for the programs, which cannot load a short file.
    RequireEveryName(snapshot, "'kestrl4 check' tells more");
    // The program's census, first sort and edits, each on a copy in memory.
    trial.positions = [&] {
      const auto copy = TrialFiles(db, kTrialDirectory);
      return FirstSortPositions(*copy, kTrialDirectory, program);
    };
    trial.predict = [&](const std::vector<EditRequest>& first,
                        const std::vector<std::pair<std::int16_t, std::string>>& tries) {
      const auto copy = TrialFiles(db, kTrialDirectory);
      return PredictMerges(*copy, kTrialDirectory, program, first, tries);
    };
  }
  std::optional<NameUseIndex> uses;
  if (format == "text") uses.emplace(db, snapshot);
  out << FormatSimilar(snapshot, FindSimilarNames(snapshot, ignored), format, format == "edits" ? &trial : nullptr,
                       uses ? &*uses : nullptr);
  return kExitDone;
}

}  // namespace k4
