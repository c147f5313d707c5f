// The commands of the companion tool. The command table (commands/src/
// table.cpp) holds each command's name, summary, usage, options and
// arguments and what it opens; RunTool parses the arguments against it,
// answers --help, opens the database through one helper and calls the
// command, which writes its report to out and returns the exit status.
// Mistakes in the arguments throw UsageError, failures of files FileError.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "kestrl4/snapshot.h"

namespace k4 {

// What RunTool makes sure of before the command runs, DIR being the first
// argument.
enum class Opens {
  kNothing,       // the command makes DIR (demo) or sees to it (restore, which
                  // can put back a database that is gone)
  kDatabase,      // DIR must hold a database: for a writer (backup, apply, the
                  // review's apply), which reads it under the lock itself
  kReadDatabase,  // ... read whole through OpenDatabase, handed to a reader
};

// A command's arguments as RunTool hands them over.
struct CommandLine {
  std::string_view command;
  ParsedArguments parsed;             // positional ones checked against the table
  OpenedDatabase* database = nullptr; // with Opens::kReadDatabase
};

struct Command {
  std::string_view name;
  std::string_view summary;            // one line of 'kestrl4 --help'
  std::string_view arguments;          // the positional ones, checked before the command runs
                                       // ("DIR EDITS", "DIR NAME...", "DIR [BACKUP]"); empty
                                       // for a command that checks its own
  std::vector<OptionSpec> options;     // --help is every command's
  Opens opens;
  std::string (*usage)();              // 'kestrl4 COMMAND --help'
  int (*run)(const CommandLine& line, std::ostream& out);
};

// The command table, in the order 'kestrl4 --help' lists it.
std::span<const Command> Commands();

// kestrl4 with its arguments: a command name (or --help, help COMMAND,
// --version), then the command's own arguments.
int RunTool(std::span<const std::string> arguments, std::ostream& out);
// One command with the arguments after its name, as RunTool runs it.
int RunCommand(std::string_view name, std::span<const std::string> arguments, std::ostream& out);

// The commands, a file each in commands/: the usage text and the work.
std::string DemoUsage();
int RunDemo(const CommandLine& line, std::ostream& out);
std::string ListUsage();
int RunList(const CommandLine& line, std::ostream& out);
std::string CheckUsage();
int RunCheck(const CommandLine& line, std::ostream& out);
std::string SimilarUsage();
int RunSimilar(const CommandLine& line, std::ostream& out);
std::string UsesUsage();
int RunUses(const CommandLine& line, std::ostream& out);
std::string ReviewUsage();
int RunReview(const CommandLine& line, std::ostream& out);
std::string ApplyUsage();
int RunApply(const CommandLine& line, std::ostream& out);
std::string BackupUsage();
int RunBackup(const CommandLine& line, std::ostream& out);
std::string RestoreUsage();
int RunRestore(const CommandLine& line, std::ostream& out);

}  // namespace k4
