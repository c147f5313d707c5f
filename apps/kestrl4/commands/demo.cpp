// kestrl4 demo: writes a sample database into a host directory.
#include <cstdint>
#include <filesystem>

#include "commands/commands.h"
#include "dbfiles/records.h"
#include "kestrl4/text_file.h"
#include "sample/demo.h"

namespace k4 {
namespace {

// Builds a sample database in memory from the options and writes it to a host directory. The
// arguments are checked first, then the directory is searched for database files that must not be
// overwritten, and only then is anything generated and written. The names come either from the
// generator or from a list file, and the closing message is worded to suit the source.
constexpr std::string_view kDemoUsage =
    "Usage: kestrl4 demo DIR [--names N] [--names-from FILE] [--individuals I]\n"
    "                        [--marriages M] [--seed S] [--force]\n"
    "\n"
    "Writes a sample database (NAME2.DAT, INDIV2.DAT, MARR2.DAT) into the host\n"
    "directory DIR, creating it when missing. The names are in capitals, as old\n"
    "DOS databases stored them, with spelling variants worth merging, a few names\n"
    "no record uses and a few deleted records. The same options write the same\n"
    "bytes.\n"
    "\n"
    "Options:\n"
    "  --names N          number of names, 0 to 32767 (default 400; with\n"
    "                     --names-from, at most N, all that FILE gives by default)\n"
    "  --names-from FILE  real names instead of generated ones: a UTF-8 file of\n"
    "                     lines \"kind,name\" (kind: surname, given, place or other),\n"
    "                     the most common first, '#' starting a comment; each\n"
    "                     name is stored in capitals, in CP437, cut at 17\n"
    "                     characters, and one typing variant (case, spacing or a\n"
    "                     one-letter slip) is added for every 25 names\n"
    "  --individuals I    number of individuals, 0 to 32767 (default 300)\n"
    "  --marriages M      number of marriages, 0 to 32767 (default 120)\n"
    "  --seed S           seed of the generator, 0 to 18446744073709551615\n"
    "                     (default 1)\n"
    "  --force            overwrite a database already in DIR\n"
    "  --help             show this help\n"
    "\n"
    "Exit status: 0 when the database is written, 1 when DIR or a file cannot be\n"
    "made or written or FILE cannot be read, 2 when an argument is wrong, DIR\n"
    "already holds a database and --force is not given, or a line of FILE is\n"
    "wrong.\n";

// "4160 names (2000 surnames, 1500 given names, 500 places and 0 other
// names from FILE, with 160 typing variants of them)".
std::string ListedSummary(const std::vector<DemoName>& names, const std::string& file) {
  // The zero initialiser matters, since a kind with no names in the list is still printed, as 0. A
  // name goes into exactly one counter: a variant is left out of its kind's count, so the kinds
  // and the variants add up to the total, as in 2000 + 1500 + 500 + 0 + 160 = 4160.
  int ofKind[kNameKinds] = {}, variants = 0;
  for (const DemoName& name : names) {
    // A non-empty typedFor marks a typing variant of another name. The kind is used directly as an
    // index, so its values have to stay below kNameKinds.
    if (name.typedFor.empty()) ++ofKind[static_cast<int>(name.kind)];
    else ++variants;
  }
  // The words are tied to the indexes 0 to 3. Reordering the kinds or adding one means changing
  // this sentence too, or the counts appear under the wrong word.
  return std::to_string(names.size()) + " names (" + std::to_string(ofKind[0]) + " surnames, " +
         std::to_string(ofKind[1]) + " given names, " + std::to_string(ofKind[2]) + " places and " +
         std::to_string(ofKind[3]) + " other names from " + file + ", with " + std::to_string(variants) +
         " typing variants of them)";
}

}  // namespace

std::string DemoUsage() { return std::string(kDemoUsage); }

// DIR is made, not opened, and said so when it is missing.
int RunDemo(const CommandLine& line, std::ostream& out) {
  const ParsedArguments& parsed = line.parsed;
  // This command counts its own positional arguments, so positional[0] must not be read before
  // this test has passed.
  if (parsed.positional.size() != 1) {
    throw UsageError(parsed.positional.empty() ? "demo: the directory DIR is missing"
                                               : "demo: one directory only, not '" + parsed.positional[1] + "'");
  }
  const std::string& directory = parsed.positional[0];
  DemoOptions options;
  const auto namesFrom = parsed.options.find("names-from");
  const bool listed = namesFrom != parsed.options.end();
  // Option numbers are unsigned 64-bit while the fields of DemoOptions set here are int. The cast
  // back is sound only while the option's `most` in the command table fits an int, and a fallback
  // must not be negative, or it would turn into a huge number on the way.
  const auto count = [&](const char* name, int fallback) {
    return static_cast<int>(parsed.number(name, static_cast<std::uint64_t>(fallback)));
  };
  // With a list the fallback is the largest count, so that leaving out --names does not cut the
  // list at the generator's default.
  options.names = count("names", listed ? kMostRecords : options.names);
  options.individuals = count("individuals", options.individuals);
  options.marriages = count("marriages", options.marriages);
  options.seed = parsed.number("seed", options.seed);
  // The search comes before any file is read or written, so a refusal leaves the directory as it
  // was. One database file is enough to refuse; --force skips the search altogether.
  if (!parsed.has("force")) {
    const auto existing = ExistingDatabaseFiles(directory);
    if (!existing.empty()) {
      std::string files;
      // The separator goes before each name but the first, giving for example \"NAME2.DAT,
      // MARR2.DAT\".
      for (const std::string& name : existing) files += (files.empty() ? "" : ", ") + name;
      throw UsageError("demo: " + directory + " already holds " + files +
                       "; give --force to overwrite the database there");
    }
  }
  std::string names = std::to_string(options.names) + " names";
  if (listed) {
    const std::string& file = namesFrom->second;
    // The list is read and parsed in full before WriteDemoDatabase is called, so a mistake in it
    // is thrown while the directory is still untouched.
    const ListedDemoDatabase database = MakeListedDemoDatabase(options, ParseNameList(ReadTextFile(file), file));
    WriteDemoDatabase(database.files, directory);
    // Replaces the text made from options.names, which with a list is only an upper limit and may
    // be far above the number of names stored.
    names = ListedSummary(database.names, file);
  } else {
    WriteDemoDatabase(MakeDemoDatabase(options), directory);
  }
  out << "Wrote a sample database to " << directory << ": " << names << ", " << options.individuals
      << " individuals, " << options.marriages << " marriages.\n";
  return kExitDone;
}

}  // namespace k4
