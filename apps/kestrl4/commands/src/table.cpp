// The command table of kestrl4 and the one way every command is run: its
// options parsed against its entry, --help answered, its positional
// arguments counted, its database directory opened, then the command.
#include <cstdint>
#include <iostream>
#include <optional>

#include "commands/commands.h"
#include "dbfiles/records.h"

namespace k4 {
namespace {

const std::vector<std::string_view> kVariants = {"a", "b"};
constexpr std::uint64_t kMostCount = kMostRecords;

// An entry holds the name, the summary, the positional names, the options, what Run opens, the
// usage text and the function to run; an option holds its name, whether it takes a value, its
// choices and its highest number. Empty positional names, as for demo, make Run skip the count, so
// that command must check its own. An entry that opens a database needs DIR as its first required
// name, because Run takes the first positional argument as the directory.
std::span<const Command> Table() {
  static const Command table[] = {
      {"demo", "write a sample database into a directory", "",
       {{"names", true, {}, kMostCount}, {"names-from", true}, {"individuals", true, {}, kMostCount},
        {"marriages", true, {}, kMostCount}, {"seed", true, {}, UINT64_MAX}, {"force"}},
       Opens::kNothing, DemoUsage, RunDemo},
      {"list", "list every name with its uses", "DIR",
       {{"format", true, {"text", "csv", "json"}}, {"order", true, {"key", "count", "number"}}},
       Opens::kReadDatabase, ListUsage, RunList},
      {"check", "report what is wrong with a database", "DIR",
       {{"format", true, {"text", "json"}}},
       Opens::kReadDatabase, CheckUsage, RunCheck},
      {"similar", "find names that are probably one name spelt differently", "DIR",
       {{"format", true, {"text", "csv", "edits"}}, {"ignore", true}, {"known", true}, {"variant", true, kVariants}},
       Opens::kReadDatabase, SimilarUsage, RunSimilar},
      {"uses", "show the individuals and marriages that carry a name", "DIR NAME...",
       {{"format", true, {"text", "csv", "json"}}, {"limit", true, {}, 1000000}},
       Opens::kReadDatabase, UsesUsage, RunUses},
      {"review", "decide similar's groups one at a time on the terminal", "DIR",
       {{"variant", true, kVariants}, {"ignore", true}, {"edits", true}, {"known", true}, {"new"}},
       Opens::kDatabase, ReviewUsage, RunReview},
      {"apply", "make a file of edits as the programs would make them", "DIR EDITS",
       {{"dry-run"}, {"variant", true, kVariants}, {"no-backup"}, {"quiet"}},
       Opens::kDatabase, ApplyUsage, RunApply},
      {"backup", "copy the database files into a new backup folder", "DIR",
       {},
       Opens::kDatabase, BackupUsage, RunBackup},
      {"restore", "put the files of a backup folder back", "DIR [BACKUP]",
       {{"latest"}},
       Opens::kNothing, RestoreUsage, RunRestore},
  };
  return table;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: kestrl4 COMMAND [ARGUMENTS]\n"
         "\n"
         "Companion tool for the name file of a Tavrel database.\n"
         "\n"
         "Commands:\n";
  for (const Command& command : Table()) {
    // Pads the summaries to one column: "similar" has 7 letters and gets 5 blanks. A name may have
    // at most 12, since the subtraction is unsigned and would wrap to a huge count.
    out << "  " << command.name << std::string(12 - command.name.size(), ' ') << command.summary << '\n';
  }
  out << "\n"
         "A database directory DIR is a host path, or a DOS name with a drive letter\n"
         "(C:\\TVR\\DATA) found, as the programs find it, under the host directory\n"
         "that $KESTRL4_DRIVE_C names.\n"
         "\n"
         "Run 'kestrl4 COMMAND --help' or 'kestrl4 help COMMAND' for the arguments of\n"
         "a command. 'kestrl4 --version' shows the version.\n";
}

const Command* Find(std::string_view name) {
  for (const Command& command : Table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int Run(const Command& command, std::span<const std::string> arguments, std::ostream& out) {
  std::vector<OptionSpec> options = command.options;
  // Added to a copy, so that every command knows --help without listing it and the shared table
  // stays unchanged.
  options.push_back({"help"});
  CommandLine line{command.name, ParseArguments(command.name, arguments, options)};
  // Answered after parsing but before the positional arguments are counted: "list --help" works
  // without a directory, while "list --bogus --help" is still an error.
  if (line.parsed.has("help")) {
    out << command.usage();
    return kExitDone;
  }
  if (!command.arguments.empty()) CheckPositionals(command.name, command.arguments, line.parsed);
  // Declared outside the switch because line.database points into it, and the database must live
  // until the command has returned.
  std::optional<OpenedDatabase> database;
  switch (command.opens) {
    case Opens::kNothing:
      break;
    case Opens::kDatabase:
      // Only the check is made here: line.database is not set, and a command with this entry opens
      // the files itself if it needs them. front() relies on the count above having found DIR.
      RequireDatabase(*MakeHostFileServices(), line.parsed.positional.front());
      break;
    case Opens::kReadDatabase:
      // Messages go to std::cerr and not to out, so they cannot mix with the list, CSV or JSON
      // that the command prints.
      database = OpenDatabase(line.parsed.positional.front(), std::cerr);
      line.database = &*database;
      break;
  }
  return command.run(line, out);
}

}  // namespace

std::span<const Command> Commands() { return Table(); }

int RunCommand(std::string_view name, std::span<const std::string> arguments, std::ostream& out) {
  const Command* command = Find(name);
  if (command == nullptr) throw UsageError("unknown command '" + std::string(name) + "'");
  try {
    return Run(*command, arguments, out);
  } catch (const UsageError& error) {
    // An error that already names its command passes unchanged; the others get this command's
    // name, which lets the message end in "Try 'kestrl4 list --help'". The unknown command above
    // is thrown outside the try, so it points to the general help.
    if (!error.command().empty()) throw;
    throw UsageError(error.what(), command->name);
  }
}

int RunTool(std::span<const std::string> arguments, std::ostream& out) {
  if (arguments.empty()) throw UsageError("a command is missing");
  const std::string& name = arguments.front();
  if (name == "--help" || name == "-h" || name == "help") {
    if (arguments.size() == 1) {
      PrintUsage(out);
      return kExitDone;
    }
    if (arguments.size() > 2) throw UsageError("help: one command only, not '" + arguments[2] + "'");
    const Command* command = Find(arguments[1]);
    if (command == nullptr) throw UsageError("help: unknown command '" + arguments[1] + "'");
    out << command->usage();
    return kExitDone;
  }
  if (name == "--version") {
    out << "kestrl4 " << KESTRL4_VERSION << '\n';
    return kExitDone;
  }
  // Tested after the known dash words, so that a mistyped "--frob" is reported as an option and
  // not as an unknown command.
  if (name.starts_with("-")) throw UsageError("unknown option '" + name + "'");
  return RunCommand(name, arguments.subspan(1), out);
}

}  // namespace k4
