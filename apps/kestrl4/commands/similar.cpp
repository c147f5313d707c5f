// kestrl4 similar: the command line, the file of pairs marked as different
// names, and the report.
#include "kestrl4/apply.h"
#include "commands/commands.h"
#include "kestrl4/ignore.h"
#include "kestrl4/similar.h"
#include "kestrl4/writer.h"
#include "kestrl4/known_files.h"
#include "kestrl4/uses.h"

#include <iostream>
#include <filesystem>
#include <optional>

namespace k4 {
namespace {

// Reports groups of names that are probably one name. The snapshot, the pairs marked as different,
// the known names and an index of uses go into FindSimilarNames, and FormatSimilar writes its
// groups in the chosen format. For the edits format it also receives two callbacks that try the
// program's behaviour on copies in memory. A hex escape in the usage text takes in all hex digits
// that follow it, so a letter from a to f right after one would need the literal split there.
constexpr std::string_view kSimilarUsage =
    "Usage: kestrl4 similar DIR [--format text|csv|edits] [--variant a|b]\n"
    "                           [--ignore FILE] [--known FILE]\n"
    "\n"
    "Finds groups of names in the database in the directory DIR that are\n"
    "probably one name. Each group has a target, its most used name, and\n"
    "variants, each of which meets one of these rules against the target itself:\n"
    "  same      the same text as the browser shows it: identical as stored, or\n"
    "            differing only in letter case\n"
    "  case      differing only in the case of accented letters (Jim\xC3\x89nez and\n"
    "            Jim\xC3\xA9nez); the spelling in small letters is the target\n"
    "  spacing   equal once blanks, punctuation and marks are dropped: a\n"
    "            researcher's note (?, (...), [...]) or a nickname's double quote\n"
    "  accents   equal but for accents (Hernandez, Hern\xC3\xA1ndez), or with a ? between\n"
    "            two letters for an accented letter (Mart?N, Mart\xC3\xADn); the\n"
    "            accented, spelt-out spelling is the target\n"
    "  spelling  a slip of typing or copying, on the evidence below\n"
    "  variant   two known names a doubled letter apart (Philip, Phillip), the\n"
    "            one with a third of the other's uses or fewer: one name spelt\n"
    "            two ways, shown after the slips\n"
    "Names are compared within a role (surnames, given names, places), learned\n"
    "from the slots: slots that share many names hold one role. A name used only\n"
    "in one role is never put with one used only in another, nor are names no\n"
    "record uses. A spelling is one slip from its target, letters compared with\n"
    "accents dropped (two slips in names of 8 letters or more); never two names\n"
    "one record carries together, nor an ending that makes another form of a\n"
    "name (a final a, e, o, s or y added, or a final letter changed where either\n"
    "is a, e, o or s: Johann and Johanna, Steven and Stevens), nor two known\n"
    "names (see --known) but for a doubled letter. It is scored on the shape of\n"
    "the slip (a letter doubled or undoubled or two swapped weigh most, then a\n"
    "key's neighbour, a letter left out inside the word and C/K, I/J or V/W as\n"
    "first letters; a last letter, a vowel or a first letter's neighbour on\n"
    "the keyboard weighs little, another first letter against), on the target\n"
    "being a known name and the variant none, on how much rarer the variant\n"
    "is, and on length (names of 3 or 4 letters need the most), and shown from\n"
    "a score of 50 of 100. Each variant shows its score and the reasons in a\n"
    "few words. A name near two targets goes with the surer (then the more\n"
    "used). A variant that differs from its target by a mark is shown, never\n"
    "offered as a merge. Each name shows its uses and the slots that hold it\n"
    "(ind 1,2; marr 3). The groups with the surest suggestion come first, then\n"
    "those that would move the most uses; the headline counts only the uses a\n"
    "merge row would move.\n"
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
    "  --known FILE   names known to be real besides the lists built in (census\n"
    "                 surnames and given names, GeoNames places): one a line,\n"
    "                 UTF-8 (default: DIR/kestrl4-known-names.txt when there is one)\n"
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
  // The directory in the form used for host paths: the default ignore file and the known names are
  // found from it. The snapshot below takes database->directory instead, the form that goes with
  // the file services, and the two should not be swapped.
  const std::string& directory = line.database->given;
  const std::string format = parsed.value("format");
  const ProgramChoice program = ParseProgramChoice(parsed);
  // A reference, not a copy. The callbacks below and the index of uses read the same bytes, which
  // belong to the opened database and outlive this call.
  const DatabaseFiles& db = line.database->bytes;
  const Snapshot snapshot = TakeSnapshot(db, *line.database->files, line.database->directory);
  // The marks kept beside the database count unless another file is named.
  IgnoredPairs ignored;
  // Looked up in the map instead of through value(), whose fallback would not tell an option left
  // out from an empty one. A file named by --ignore replaces the default one, and the two are not
  // combined. It is read without a test for existence, while a missing default file just leaves
  // the set of pairs empty.
  if (const auto found = parsed.options.find("ignore"); found != parsed.options.end()) {
    ignored = ReadIgnoredPairs(snapshot, found->second);
  } else if (const std::string kept = DefaultIgnoreFile(directory); std::filesystem::exists(kept)) {
    // Reached only when --ignore is absent and the default file exists. The extra true sets this
    // read apart from that of a file the user named.
    ignored = ReadIgnoredPairs(snapshot, kept, true);
  }
  // Stays empty for text and csv, which are given a null pointer further down instead of this
  // object.
  EditsTrial trial;
  // The demand for a complete name file applies to this format alone, so text and csv can still
  // report on a database whose name file ends early.
  if (format == "edits") {
    // The rows are made for the programs, which cannot load a short file.
    RequireEveryName(snapshot, "'kestrl4 check' tells more");
    // The program's census, first sort and edits, each on a copy in memory.
    trial.positions = [&] {
      // A new copy is made on each call, so nothing the imitated program does to its files reaches
      // the database or a later call. The lambda captures by reference, which holds because trial
      // is used only inside this function.
      const auto copy = TrialFiles(db, kTrialDirectory);
      return FirstSortPositions(*copy, kTrialDirectory, program);
    };
    // Takes the edits that come first and then the merges to be tried, and passes both on to
    // PredictMerges unchanged.
    trial.predict = [&](const std::vector<EditRequest>& first,
                        const std::vector<std::pair<std::int16_t, std::string>>& tries) {
      // Again a copy of its own, taken from the bytes as read: edits made in an earlier prediction
      // are not present, so whatever should count as done has to be passed in `first`.
      const auto copy = TrialFiles(db, kTrialDirectory);
      // Uses the same program choice as the positions above. The two have to agree, or the rows
      // would mix the behaviour of variant a with that of variant b.
      return PredictMerges(*copy, kTrialDirectory, program, first, tries);
    };
  }
  // Without --known the second argument is an empty string, and the directory is passed along so
  // that the default file beside the database can be found.
  const KnownNames known = KnownNamesFor(directory, parsed.value("known"));
  // Built for every format, since the search for groups uses it even where the formatter does not
  // get it.
  const NameUseIndex uses(db, snapshot);
  // known and uses are passed by address and so must be declared before this statement and live
  // through it. The formatter gets the trial only for edits and the index of uses only for text;
  // for csv both pointers are null. The search finishes before formatting begins, so an error
  // thrown by it leaves nothing on out.
  out << FormatSimilar(snapshot, FindSimilarNames(snapshot, ignored, {&known, &uses}), format,
                       format == "edits" ? &trial : nullptr, format == "text" ? &uses : nullptr);
  return kExitDone;
}

}  // namespace k4
