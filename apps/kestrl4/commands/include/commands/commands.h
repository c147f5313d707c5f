// The commands of the companion tool. Each takes the arguments after its
// name, writes its report to out and returns the exit status; mistakes in
// the arguments throw UsageError, failures of files FileError.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace k4 {

using CommandFunction = int (*)(std::span<const std::string> arguments, std::ostream& out);

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for kestrl4 --help
  CommandFunction run;
};

// kestrl4 demo DIR [--names N] [--individuals I] [--marriages M] [--seed S] [--force]
int RunDemoCommand(std::span<const std::string> arguments, std::ostream& out);

// The database commands; each prints its usage with --help.
int RunListCommand(std::span<const std::string> arguments, std::ostream& out);
int RunCheckCommand(std::span<const std::string> arguments, std::ostream& out);
int RunSimilarCommand(std::span<const std::string> arguments, std::ostream& out);
int RunUsesCommand(std::span<const std::string> arguments, std::ostream& out);
int RunApplyCommand(std::span<const std::string> arguments, std::ostream& out);
int RunBackupCommand(std::span<const std::string> arguments, std::ostream& out);
int RunRestoreCommand(std::span<const std::string> arguments, std::ostream& out);

// kestrl4 review DIR: the groups of similar decided on the terminal.
int RunReviewCommand(std::span<const std::string> arguments, std::ostream& out);

}  // namespace k4
