/*
 * Splits the words after a command's name into options and positional arguments and refuses bad
 * ones by throwing UsageError. ParseArguments matches each option against the command's table,
 * then fills in defaults and checks choices and limits, so value() and number() read what has
 * already been checked. CheckPositionals is a separate step on that result, which lets the caller
 * answer a request for help before the arguments are counted.
 */
#include "commands/arguments.h"

#include <algorithm>
#include <charconv>

namespace k4 {

namespace {

// The option must be in parsed.options, since the lookup is used without a test for end();
// ParseArguments calls this only for options it has found there.
void CheckChoice(const ParsedArguments& parsed, std::string_view name, std::span<const std::string_view> choices) {
  const auto found = parsed.options.find(name);
  for (const std::string_view choice : choices) {
    if (found->second == choice) return;
  }
  std::string list;
  for (const std::string_view choice : choices) list += (list.empty() ? "" : ", ") + std::string(choice);
  throw UsageError("--" + std::string(name) + " takes one of " + list + ", not '" + found->second + "'");
}

}  // namespace

std::string ParsedArguments::value(std::string_view name, const std::string& fallback) const {
  const auto found = options.find(name);
  return found == options.end() ? fallback : found->second;
}

std::uint64_t ParsedArguments::number(std::string_view name, std::uint64_t fallback) const {
  const auto found = options.find(name);
  if (found == options.end()) return fallback;
  return ParseNumber(name, found->second, 0, UINT64_MAX);
}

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
    // For "--count=3" equals is 7, so the name is the 5 characters from index 2, "count". Only the
    // first '=' splits; later ones stay in the value.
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
      // The next word is taken whatever it looks like, so "--limit -1" is refused by the number
      // check and not as an unknown option. A repeated option keeps its last value.
      parsed.options[name] = arguments[++i];
    } else {
      throw UsageError(where + "option '--" + name + "' needs a value");
    }
  }
  for (const OptionSpec& option : options) {
    if (!parsed.has(option.name)) {
      // An absent option with choices is stored with its first one, so afterwards the map does not
      // tell a default from a given value.
      if (!option.choices.empty()) parsed.options[std::string(option.name)] = option.choices.front();
      continue;
    }
    if (!option.choices.empty()) CheckChoice(parsed, option.name, option.choices);
    // Called only for its exception; number() reads the text again later, over the full range,
    // because the limit has been enforced here.
    if (option.most != 0) ParseNumber(option.name, parsed.options.find(option.name)->second, 0, option.most);
  }
  return parsed;
}

void CheckPositionals(std::string_view command, std::string_view names, const ParsedArguments& parsed) {
  std::vector<std::string_view> required;
  std::size_t most = 0;
  bool more = false;
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find(' ', start), names.size());
    std::string_view name = names.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    ++most;
    if (name.front() == '[') continue;
    if (name.ends_with("...")) {
      more = true;
      name.remove_suffix(3);
    }
    required.push_back(name);
  }
  const std::size_t given = parsed.positional.size();
  const std::string where = std::string(command) + ": ";
  // The count given is also the index of the first missing name: one argument for "DIR EDITS"
  // picks required[1], EDITS. This holds while required names stand before bracketed ones.
  if (given < required.size()) throw UsageError(where + "the argument " + std::string(required[given]) + " is missing");
  if (!more && given > most) throw UsageError(where + "unexpected argument '" + parsed.positional[most] + "'");
}

std::uint64_t ParseNumber(std::string_view option, const std::string& text, std::uint64_t low,
                          std::uint64_t high) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes no leading blank, plus sign or, for an unsigned value, minus sign, and it
  // stops at the first non-digit, so "1e2" leaves stop short of end. A number too big for 64 bits
  // comes back as an error.
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    throw UsageError("--" + std::string(option) + " needs a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}


ProgramChoice ParseProgramChoice(const ParsedArguments& parsed) {
  // An absent option counts as "a" and any other text as kB, so the option's choices must have
  // limited it to a and b beforehand.
  return parsed.value("variant", "a") == "a" ? ProgramChoice::kA : ProgramChoice::kB;
}

std::string FileErrorMessage(const FileError& error) {
  const std::string& host = error.hostPath();
  const std::string& path = host.empty() || host[0] == '$' ? error.dosName() : host;
  return "error: cannot " + error.operation() + " " + path + ": " + error.reason();
}

}  // namespace k4
