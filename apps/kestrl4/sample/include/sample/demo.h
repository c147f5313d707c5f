// A sample database for trying the programs: NAME2.DAT, INDIV2.DAT and
// MARR2.DAT as a DOS genealogy program left them after years of data entry,
// with names worth correcting, merging and deleting. The same options give
// the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample/demo_listed.h"
#include "sample/demo_names.h"

namespace k4 {

struct DemoOptions {
  int names = 400;        // 0 to 32767 each
  int individuals = 300;
  int marriages = 120;
  std::uint64_t seed = 1;
};

// The three files, each a header record followed by its data records.
struct DemoDatabase {
  std::vector<std::uint8_t> name2;
  std::vector<std::uint8_t> indiv2;
  std::vector<std::uint8_t> marr2;
};

DemoDatabase MakeDemoDatabase(const DemoOptions& options);

// A database of real names from a list (see MakeListedDemoNames), with the
// names as made, before they were numbered: one for each name record.
// options.names is the most it holds; a slot of a kind that the list lacks
// stays empty.
struct ListedDemoDatabase {
  DemoDatabase files;
  std::vector<DemoName> names;
};
ListedDemoDatabase MakeListedDemoDatabase(const DemoOptions& options, const std::vector<ListedName>& list);

// Writes the three files into the host directory, creating it (and its
// parents) when missing. An existing file is overwritten under the spelling
// it already has, so no second NAME2.DAT differing only by case appears.
// Failures throw FileError.
void WriteDemoDatabase(const DemoDatabase& database, const std::string& directory);

// The database files already in a host directory, as spelt there (matched
// without regard to case, as the programs match them); empty when none.
std::vector<std::string> ExistingDatabaseFiles(const std::string& directory);

}  // namespace k4
