// kestrl4 demo: writes a sample database into a host directory.
#include <cstdint>
#include <filesystem>

#include "cli.h"
#include "commands.h"
#include "demo.h"

namespace k4 {
namespace {

// The ranges and defaults are plain text here, so a change to kMostRecords or to the defaults in
// DemoOptions has to be repeated by hand.
constexpr std::string_view kDemoUsage =
    "Usage: kestrl4 demo DIR [--names N] [--individuals I] [--marriages M] [--seed S] [--force]\n"
    "\n"
    "Writes a sample database (NAME2.DAT, INDIV2.DAT, MARR2.DAT) into the host\n"
    "directory DIR, creating it when missing. The names are in capitals, as old\n"
    "DOS databases stored them, with spelling variants worth merging, a few names\n"
    "no record uses and a few deleted records. The same options write the same\n"
    "bytes.\n"
    "\n"
    "Options:\n"
    "  --names N        number of names, 0 to 32767 (default 400)\n"
    "  --individuals I  number of individuals, 0 to 32767 (default 300)\n"
    "  --marriages M    number of marriages, 0 to 32767 (default 120)\n"
    "  --seed S         seed of the generator, 0 to 18446744073709551615 (default 1)\n"
    "  --force          overwrite a database already in DIR\n"
    "  --help           show this help\n";

// The flag tells whether the option takes a value. The names must match the strings looked up in
// RunDemoCommand.
constexpr OptionSpec kDemoOptions[] = {
    {"names", true}, {"individuals", true}, {"marriages", true},
    {"seed", true},  {"force", false},      {"help", false},
};

constexpr std::uint64_t kMostRecords = 32767;

int CountOption(const ParsedArguments& parsed, const char* name, int fallback) {
  const auto found = parsed.options.find(name);
  if (found == parsed.options.end()) return fallback;
  // The upper bound of 32767 fits an int, so the cast loses nothing. An explicit 0 is a real count
  // and doesn't bring back the fallback.
  return static_cast<int>(ParseNumber(name, found->second, 0, kMostRecords));
}

}  // namespace

int RunDemoCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("demo", arguments, kDemoOptions);
  // Help comes before the directory check and the reading of numbers, so it works without DIR.
  if (parsed.has("help")) {
    out << kDemoUsage;
    return 0;
  }
  if (parsed.positional.size() != 1) {
    // positional[1] is evaluated only when the list isn't empty, which here means it holds at
    // least two entries.
    throw UsageError(parsed.positional.empty() ? "demo: the directory DIR is missing"
                                               : "demo: one directory only, not '" + parsed.positional[1] + "'");
  }
  const std::string& directory = parsed.positional[0];
  DemoOptions options;
  // Each field's own default serves as the fallback, so an omitted option leaves it unchanged.
  options.names = CountOption(parsed, "names", options.names);
  options.individuals = CountOption(parsed, "individuals", options.individuals);
  options.marriages = CountOption(parsed, "marriages", options.marriages);
  if (const auto seed = parsed.options.find("seed"); seed != parsed.options.end()) {
    // The seed uses the full 64-bit range, which CountOption's int result couldn't hold.
    options.seed = ParseNumber("seed", seed->second, 0, UINT64_MAX);
  }
  if (!parsed.has("force")) {
    const auto existing = ExistingDatabaseFiles(directory);
    // One existing file is enough to refuse, and this happens before anything is generated or
    // written.
    if (!existing.empty()) {
      std::string files;
      for (const std::string& name : existing) files += (files.empty() ? "" : ", ") + name;
      throw UsageError("demo: " + directory + " already holds " + files +
                       "; give --force to overwrite the database there");
    }
  }
  WriteDemoDatabase(MakeDemoDatabase(options), directory);
  // Reported after the write, so an exception thrown there leaves no success message.
  out << "Wrote a sample database to " << directory << ": " << options.names << " names, "
      << options.individuals << " individuals, " << options.marriages << " marriages.\n";
  return 0;
}

}  // namespace k4
