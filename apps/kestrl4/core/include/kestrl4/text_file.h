// Small helpers over ParseArguments shared by the database commands.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrl4/cli.h"

namespace k4 {

// The positional arguments, exactly as many as `names` (for the messages,
// such as {"DIR", "EDITS"}); too few or too many is a UsageError.
std::vector<std::string> Positionals(std::string_view command, const ParsedArguments& parsed,
                                     std::initializer_list<std::string_view> names);
inline std::string OneDirectory(std::string_view command, const ParsedArguments& parsed) {
  return Positionals(command, parsed, {"DIR"})[0];
}

// The value of --name, one of choices; the first choice when not given.
std::string ChoiceOption(const ParsedArguments& parsed, std::string_view name,
                         std::initializer_list<std::string_view> choices);

// A whole host file as text (an edits or ignore file); FileError when it
// cannot be read.
std::string ReadTextFile(const std::string& path);
// Writes a whole host file (an edits file, a review), replacing it;
// FileError when it cannot be written.
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace k4
