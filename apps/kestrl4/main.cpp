// kestrl4, the companion tool of the name programs: a command name, then the
// command's own arguments. New commands go into the table below.
#include <iostream>
#include <string>
#include <vector>

#include "kestrl4/cli.h"
#include "commands/commands.h"
#include "commands/commands.h"

namespace k4 {
namespace {

constexpr Command kCommands[] = {
    {"demo", "write a sample database into a directory", RunDemoCommand},
    {"list", "list every name with its uses", RunListCommand},
    {"check", "report what is wrong with a database", RunCheckCommand},
    {"similar", "find names that are probably one name spelt differently", RunSimilarCommand},
    {"uses", "show the individuals and marriages that carry a name", RunUsesCommand},
    {"review", "decide similar's groups one at a time on the terminal", RunReviewCommand},
    {"apply", "make a file of edits as the programs would make them", RunApplyCommand},
    {"backup", "copy the database files into a new backup folder", RunBackupCommand},
    {"restore", "put the files of a backup folder back", RunRestoreCommand},
};

void PrintUsage(std::ostream& out) {
  out << "Usage: kestrl4 COMMAND [ARGUMENTS]\n"
         "\n"
         "Companion tool for the name file of a Tavrel database.\n"
         "\n"
         "Commands:\n";
  for (const Command& command : kCommands) {
    out << "  " << command.name << std::string(12 - command.name.size(), ' ') << command.summary << '\n';
  }
  out << "\n"
         "A database directory DIR is a host path, or a DOS name with a drive letter\n"
         "(C:\\TVR\\DATA) found, as the programs find it, under the host directory\n"
         "that $KESTRL4_DRIVE_C names.\n"
         "\n"
         "Run 'kestrl4 COMMAND --help' for the arguments of a command.\n"
         "'kestrl4 --version' shows the version.\n";
}

int RunTool(const std::vector<std::string>& arguments, std::ostream& out) {
  if (arguments.empty()) throw UsageError("a command is missing");
  const std::string& name = arguments.front();
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(out);
    return 0;
  }
  if (name == "--version") {
    out << "kestrl4 " << KESTRL4_VERSION << '\n';
    return 0;
  }
  for (const Command& command : kCommands) {
    if (command.name == name) return command.run(std::span(arguments).subspan(1), out);
  }
  if (name.starts_with("-")) throw UsageError("unknown option '" + name + "'");
  throw UsageError("unknown command '" + name + "'");
}

}  // namespace
}  // namespace k4

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    return k4::RunTool(arguments, std::cout);
  } catch (const k4::UsageError& error) {
    std::cerr << "kestrl4: " << error.what() << "\nTry 'kestrl4 --help'.\n";
    return error.status();
  } catch (const k4::FileError& error) {
    std::cerr << "kestrl4: " << k4::FileErrorMessage(error) << '\n';
    return error.status();
  } catch (const k4::ProgramEnd& end) {
    if (*end.what() != '\0') std::cerr << "kestrl4: " << end.what() << '\n';
    return end.status();
  } catch (const std::exception& error) {
    // A fault of the tool itself, never of the database: said as such.
    std::cerr << "kestrl4: internal error: " << error.what() << '\n';
    return 70;
  }
}
