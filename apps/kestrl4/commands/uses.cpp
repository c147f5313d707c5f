// kestrl4 uses DIR NAME...: the records that carry each name.
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "kestrl4/csv.h"
#include "kestrl4/name_index.h"
#include "kestrl4/uses.h"

namespace k4 {

namespace {

// Looks up the records that refer to each name given on the command line and prints them. The run
// takes a snapshot of the opened database, turns the NAME arguments into name numbers, then
// formats the uses of those numbers from an index built over the same bytes and snapshot. Every
// argument is resolved before anything is printed, so a wrong name ends the run with an exception
// and leaves the output empty.
constexpr std::string_view kUsesUsage =
    "Usage: kestrl4 uses DIR NAME... [--format text|csv|json] [--limit N]\n"
    "\n"
    "Shows, for each NAME of the database in the directory DIR, every live\n"
    "individual and marriage that refers to it: the record's number, the slots\n"
    "that hold the name, and the other names of the record with their slots, so\n"
    "that the people and places a name stands for can be recognised before it is\n"
    "merged or deleted. A NAME is its text as the browser shows it (capitalised)\n"
    "or # and its name number; a text that several entries show names every\n"
    "one of them. Name texts are shown in UTF-8. Writes nothing.\n"
    "\n"
    "Options:\n"
    "  --format F   text (the default), csv (a header row\n"
    "               number,name,file,record,slots,others; a last row with file\n"
    "               'more' gives in its record column how many the limit left\n"
    "               out) or json (an array with an object for each name)\n"
    "  --limit N    at most N records for each name (default 20; 0 for all)\n"
    "  --help       show this help\n"
    "\n"
    "Exit status: 0 when every name was found, 1 when a file cannot be read,\n"
    "2 when an argument is wrong, a NAME names no entry or the database cannot\n"
    "be read.\n";

// The name numbers of each NAME: a text that several entries show names
// every one of them, for those are the names one looks up before merging
// them. Every NAME that names no entry is reported at once, exit status 2.
std::vector<int> FindNames(const Snapshot& snapshot, std::span<const std::string> names) {
  NameIndex index(static_cast<int>(snapshot.names.size()));
  for (const NameRow& row : snapshot.names) index.Set(row.number, row.shown);
  // Numbers follow the order of the arguments and repeats are kept: if #1 and #8 both show Smith,
  // the arguments Smith and #1 give 1, 8, 1.
  std::vector<int> numbers;
  std::vector<std::string> problems;
  for (const std::string& name : names) {
    const auto cp437 = Utf8ToCp437(name);
    if (!cp437) {
      problems.push_back("'" + name + "' holds a character that code page 437 lacks");
      // There is no CP437 text to look up, but the loop goes on so that later arguments are still
      // checked.
      continue;
    }
    const std::vector<int> found = index.Matches(*cp437);
    // Matches gives only numbers, so Find is asked for the wording once nothing has matched.
    if (found.empty()) problems.push_back(index.Find(*cp437).problem);
    numbers.insert(numbers.end(), found.begin(), found.end());
  }
  // A single problem stays on one line. Several get a count and an indented line each: London,
  // Smyth, #0 with London known reports 2, since the count is of problems and not of arguments.
  if (problems.size() == 1) throw ProgramEnd(kExitRefused, "uses: " + problems.front());
  if (!problems.empty()) {
    std::string message = "uses: " + std::to_string(problems.size()) + " names are not found:";
    for (const std::string& problem : problems) message += "\n  " + problem;
    throw ProgramEnd(kExitRefused, message);
  }
  return numbers;
}

}  // namespace

std::string UsesUsage() { return std::string(kUsesUsage); }

int RunUses(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  const int limit = static_cast<int>(parsed.number("limit", 20));
  const OpenedDatabase& db = *line.database;
  const Snapshot snapshot = TakeSnapshot(db.bytes, *db.files, db.directory);
  RequireEveryName(snapshot, "'kestrl4 check' tells more");
  // The first positional argument is DIR, so the names start at the second; subspan needs that
  // first one to be there.
  const std::vector<int> numbers = FindNames(snapshot, std::span(parsed.positional).subspan(1));
  out << FormatUses(snapshot, NameUseIndex(db.bytes, snapshot), numbers, parsed.value("format"), limit);
  return kExitDone;
}

}  // namespace k4
