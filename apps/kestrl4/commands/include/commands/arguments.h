// The command line of the companion tool: main parses each command's
// arguments with ParseArguments against the options of its entry in the
// command table; a mistake in them is a UsageError, which main reports with
// a pointer to the command's --help and exit status 2.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrl4/apply.h"
#include "platform/fatal.h"

namespace k4 {

// command: the command whose --help to point to; empty for kestrl4's own.
class UsageError : public ProgramEnd {
 public:
  explicit UsageError(const std::string& message, std::string_view command = "")
      : ProgramEnd(kExitRefused, message), command_(command) {}
  const std::string& command() const { return command_; }
  // "Try 'kestrl4 COMMAND --help'."
  std::string hint() const { return "Try 'kestrl4 " + (command_.empty() ? "" : command_ + " ") + "--help'."; }

 private:
  std::string command_;
};

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue = false;
  // A value must be one of these (the first, the default, is set when the
  // option is not given), or
  std::vector<std::string_view> choices = {};
  // a whole number from 0 to this, when it is not 0.
  std::uint64_t most = 0;
};

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;  // flags map to ""
  bool has(std::string_view name) const { return options.find(name) != options.end(); }
  // The value of --name, or `fallback` when it is not given (an option
  // with choices is always given: its first choice is the default).
  std::string value(std::string_view name, const std::string& fallback = "") const;
  // The value of a number option (one with `most`, which ParseArguments
  // has checked), or `fallback` when it is not given.
  std::uint64_t number(std::string_view name, std::uint64_t fallback) const;
};

// "--name value", "--name=value" and flags, in any order among the
// positional arguments; "--" ends the options. An unknown option, a missing
// value, a value given to a flag or one outside the option's choices or
// numbers throws UsageError.
ParsedArguments ParseArguments(std::string_view command, std::span<const std::string> arguments,
                               std::span<const OptionSpec> options);

// The positional arguments against their names as the usage writes them
// ("DIR EDITS", "DIR NAME..." for one or more, "DIR [BACKUP]" for an
// optional last one): too few or too many is a UsageError naming the first
// missing one or the first too many.
void CheckPositionals(std::string_view command, std::string_view names, const ParsedArguments& parsed);

// The value of --option as a decimal whole number in [low, high]; anything
// else throws UsageError.
std::uint64_t ParseNumber(std::string_view option, const std::string& text, std::uint64_t low,
                          std::uint64_t high);


// The program a run imitates, from --variant a|b (a when not given).
ProgramChoice ParseProgramChoice(const ParsedArguments& parsed);

// A failed file operation as the tool reports it: "error: cannot OPERATION
// PATH: REASON", PATH the host path; the DOS name only where no host path
// stands for it (a drive letter whose variable is unset).
std::string FileErrorMessage(const FileError& error);

}  // namespace k4
