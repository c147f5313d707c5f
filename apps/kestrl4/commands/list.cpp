// kestrl4 list DIR: every name with its uses.
#include <ostream>
#include <span>
#include <string>

#include "commands/commands.h"
#include "kestrl4/list.h"

namespace k4 {
namespace {

// Lists the names of a database that was opened and read before the command started. A snapshot is
// taken from the bytes, tested for completeness, and then formatted in the layout and order the
// options ask for.
constexpr std::string_view kListUsage =
    "Usage: kestrl4 list DIR [--format text|csv|json] [--order key|count|number]\n"
    "\n"
    "Lists every name of the database in the directory DIR: its number, its\n"
    "text as stored, its text as a run of the programs would write it\n"
    "(capitalised), and its uses by individuals and by marriages, counted as the\n"
    "programs count them. Name texts are shown in UTF-8. Writes nothing.\n"
    "\n"
    "Options:\n"
    "  --format F   text (aligned, the default), csv (RFC 4180, with a header row\n"
    "               number,stored,capitalised,uses,individual_uses,marriage_uses)\n"
    "               or json (one array of objects with those keys)\n"
    "  --order O    key (alphabetical, as the browser lists them; the default),\n"
    "               count (most used first) or number\n"
    "  --help       show this help\n"
    "\n"
    "Exit status: 0 when the names are listed, 1 when a file of the database is\n"
    "missing or cannot be read, 2 when an argument is wrong or the database is too\n"
    "damaged to be read (a header under 21 bytes or with no record count, a name\n"
    "file that ends before the last name its header counts).\n";

}  // namespace

std::string ListUsage() { return std::string(kListUsage); }

int RunList(const CommandLine& line, std::ostream& out) {
  // Needs Opens::kReadDatabase in the command table, as the pointer is null otherwise.
  const OpenedDatabase& db = *line.database;
  const Snapshot snapshot = TakeSnapshot(db.bytes, *db.files, db.directory);
  // Has to come before the output: a snapshot refused here ends the command with nothing written,
  // rather than with a listing that lacks names without saying so.
  RequireEveryName(snapshot, "'kestrl4 check' tells more");
  // Both options are read without a fallback. That works because an option with choices takes its
  // first choice when it is not given, so the order of the choices in the command table sets the
  // defaults.
  out << ListNames(snapshot, line.parsed.value("format"), line.parsed.value("order"));
  return kExitDone;
}

}  // namespace k4
