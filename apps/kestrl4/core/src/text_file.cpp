#include "kestrl4/tool_args.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace k4 {

std::vector<std::string> Positionals(std::string_view command, const ParsedArguments& parsed,
                                     std::initializer_list<std::string_view> names) {
  const std::string where = std::string(command) + ": ";
  if (parsed.positional.size() < names.size()) {
    throw UsageError(where + "the argument " + std::string(names.begin()[parsed.positional.size()]) +
                     " is missing");
  }
  if (parsed.positional.size() > names.size()) {
    throw UsageError(where + "unexpected argument '" + parsed.positional[names.size()] + "'");
  }
  return parsed.positional;
}

std::string ChoiceOption(const ParsedArguments& parsed, std::string_view name,
                         std::initializer_list<std::string_view> choices) {
  const auto found = parsed.options.find(name);
  if (found == parsed.options.end()) return std::string(*choices.begin());
  for (const std::string_view choice : choices) {
    if (found->second == choice) return found->second;
  }
  std::string list;
  for (const std::string_view choice : choices) list += (list.empty() ? "" : ", ") + std::string(choice);
  throw UsageError("--" + std::string(name) + " takes one of " + list + ", not '" + found->second + "'");
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("open", path, path, std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw FileError("read", path, path, std::strerror(errno));
  return text.str();
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) throw FileError("write", path, path, std::strerror(errno));
}

}  // namespace k4
