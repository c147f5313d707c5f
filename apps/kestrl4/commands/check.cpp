// kestrl4 check DIR: what is wrong with a database, as text or JSON.
#include <iostream>
#include <ostream>
#include <span>
#include <string>

#include "commands/commands.h"
#include "kestrl4/check.h"
#include "kestrl4/cli.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/tool_args.h"
#include "kestrl4/writer.h"
#include "platform/files.h"

namespace k4 {

namespace {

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
    "there is one, 2 when the database cannot be read.\n"
    "\n"
    "Options:\n"
    "  --format F   text (the default) or json\n"
    "  --help       show this help\n";

constexpr OptionSpec kCheckOptions[] = {{"format", true}, {"help", false}};

}  // namespace

int RunCheckCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("check", arguments, kCheckOptions);
  if (parsed.has("help")) {
    out << kCheckUsage;
    return 0;
  }
  const std::string directory = OneDirectory("check", parsed);
  const std::string format = ChoiceOption(parsed, "format", {"text", "json"});
  auto files = MakeHostFileServices();
  const std::string dosDirectory = DatabaseDirectory(directory);
  DatabaseFiles db;
  try {
    WarnIfBeingChanged(*files, dosDirectory, std::cerr);
    db = ReadDatabaseFiles(*files, dosDirectory);
  } catch (const FileError& error) {
    throw UnreadableDatabase(FileErrorMessage(error));  // the database cannot be read: status 2
  }
  const CheckReport report = CheckDatabase(db, *files, dosDirectory);
  out << FormatCheck(report, format);
  return report.faults == 0 ? 0 : 1;
}

}  // namespace k4
