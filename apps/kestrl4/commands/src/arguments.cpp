#include "kestrl4/cli.h"

#include <charconv>

namespace k4 {

ParsedArguments ParseArguments(std::string_view command, std::span<const std::string> arguments,
                               std::span<const OptionSpec> options) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const std::string where = std::string(command) + ": ";
    if (argument[1] != '-') throw UsageError(where + "unknown option '" + argument + "'");
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* description = nullptr;
    for (const OptionSpec& candidate : options) {
      if (candidate.name == name) description = &candidate;
    }
    if (description == nullptr) throw UsageError(where + "unknown option '--" + name + "'");
    if (!description->takesValue) {
      if (equals != std::string::npos) throw UsageError(where + "option '--" + name + "' takes no value");
      parsed.options[name] = "";
    } else if (equals != std::string::npos) {
      parsed.options[name] = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      parsed.options[name] = arguments[++i];
    } else {
      throw UsageError(where + "option '--" + name + "' needs a value");
    }
  }
  return parsed;
}

std::uint64_t ParseNumber(std::string_view option, const std::string& text, std::uint64_t low,
                          std::uint64_t high) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    throw UsageError("--" + std::string(option) + " needs a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

std::string FileErrorMessage(const FileError& error) {
  const std::string& host = error.hostPath();
  const std::string& path = host.empty() || host[0] == '$' ? error.dosName() : host;
  return "error: cannot " + error.operation() + " " + path + ": " + error.reason();
}

}  // namespace k4
