// The command line of the companion tool: each command parses its own
// arguments with ParseArguments; a mistake in them is a UsageError, which main
// reports with a pointer to --help and exit status 2.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatal.h"

namespace k4 {

class UsageError : public ProgramEnd {
 public:
  explicit UsageError(const std::string& message) : ProgramEnd(2, message) {}
};

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue;
};

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;  // flags map to ""
  bool has(std::string_view name) const { return options.find(name) != options.end(); }
};

// "--name value", "--name=value" and flags, in any order among the
// positional arguments; "--" ends the options. An unknown option, a missing
// value or a value given to a flag throws UsageError naming the command.
ParsedArguments ParseArguments(std::string_view command, std::span<const std::string> arguments,
                               std::span<const OptionSpec> options);

// The value of --option as a decimal whole number in [low, high]; anything
// else throws UsageError.
std::uint64_t ParseNumber(std::string_view option, const std::string& text, std::uint64_t low,
                          std::uint64_t high);

// A failed file operation as the tool reports it: "error: cannot OPERATION
// PATH: REASON", PATH the host path; the DOS name only where no host path
// stands for it (a drive letter whose variable is unset).
std::string FileErrorMessage(const FileError& error);

}  // namespace k4
