// kestrl4 check DIR: what is wrong with a database, as text or JSON.
#include <ostream>
#include <span>
#include <string>

#include "commands/commands.h"
#include "kestrl4/check.h"

namespace k4 {

namespace {

// Turns a database already read into a report of its findings. The opened database supplies the
// bytes, the file services and the directory; CheckDatabase makes one report of them, which gives
// both the text written to out and the exit status.
constexpr std::string_view kCheckUsage =
    "Usage: kestrl4 check DIR [--format text|json]\n"
    "\n"
    "Checks the database in the directory DIR and reports each finding on a\n"
    "line (severity, kind, file, record, detail), then a summary. Writes nothing.\n"
    "\n"
    "Faults, of the structure: a header count that the file's size does not match\n"
    "(records missing, a partial record at the end, names in NAME2.DAT beyond its\n"
    "count, on which the programs and apply refuse to run), name slots of live\n"
    "records that hold a negative number or one above the name count, tree links\n"
    "out of range, a root other than name 1, a name reached twice or never, a tree\n"
    "order that breaks the sort key.\n"
    "Warnings, of the data: names that show the same text in the browser (their\n"
    "stored texts identical, or differing only in letter case).\n"
    "Notes: names no record uses, individuals and marriages beyond a header's\n"
    "count.\n"
    "\n"
    "Exit status: 0 when there is no fault (warnings and notes may remain), 1 when\n"
    "there is one or a file of the database is missing or cannot be read, 2 when\n"
    "an argument is wrong or the database is too damaged to be read.\n"
    "\n"
    "Options:\n"
    "  --format F   text (the default) or json\n"
    "  --help       show this help\n";

}  // namespace

std::string CheckUsage() { return std::string(kCheckUsage); }

int RunCheck(const CommandLine& line, std::ostream& out) {
  // The pointer is null unless the command is listed with Opens::kReadDatabase, so that entry in
  // the command table has to stay as it is for this dereference to hold.
  const OpenedDatabase& db = *line.database;
  const CheckReport report = CheckDatabase(db.bytes, *db.files, db.directory);
  out << FormatCheck(report, line.parsed.value("format"));
  // Only faults decide the status, and the report is written first in either case. With no faults
  // and three warnings the result is kExitDone; a single fault makes it kExitFailed.
  return report.faults == 0 ? kExitDone : kExitFailed;
}

}  // namespace k4
