// The database as the read-only commands see it: the three files read whole,
// once each, and every name with its stored and capitalised text and its
// uses by the census rules, split by file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbfiles/records.h"
#include "platform/fatal.h"
#include "platform/files.h"

namespace k4 {

using FileBytes = std::vector<std::uint8_t>;

// The file-services directory ("...\") of a host directory as the user gives
// it. A leading "X:" is kept from being taken for a DOS drive.
std::string DatabaseDirectory(const std::string& hostDirectory);

struct DatabaseFiles {
  FileBytes names, individuals, marriages;  // NAME2.DAT, INDIV2.DAT, MARR2.DAT
};
// Reads each file whole, once. A missing or unreadable file is a FileError.
DatabaseFiles ReadDatabaseFiles(FileServices& files, const std::string& directory);

// Why a database cannot be read at all (a header under 21 bytes, a count
// that is no 16-bit number); exit status 2.
class UnreadableDatabase : public ProgramEnd {
 public:
  explicit UnreadableDatabase(const std::string& message) : ProgramEnd(2, message) {}
};

struct NameRow {
  std::int16_t number = 0;
  std::string stored;       // CP437, as in NAME2.DAT
  std::string capitalised;  // as a run of the programs would write it
  int individualUses = 0;
  int marriageUses = 0;
  int uses() const { return individualUses + marriageUses; }
};

struct Snapshot {
  std::int16_t nameCount = 0, individualCount = 0, marriageCount = 0;  // the headers
  int namesPresent = 0;        // name records the file really holds, at most nameCount
  std::vector<NameRow> names;  // names[k - 1] is name k, for k up to namesPresent
  // The name numbers as an in-order walk of the name tree from name 1 meets
  // them, when it meets each name once and nothing else; else empty. As the
  // programs leave a database, that is key order.
  std::vector<std::int16_t> treeOrder;
};

// The header count of a file, or UnreadableDatabase naming it.
std::int16_t HeaderCount(const FileBytes& file, const std::string& fileName);

// Every name and its uses: a slot of a live individual or marriage (status
// not "D") that holds 1..N counts once; records the header counts beyond the
// end of the file read as zero bytes, as the programs read them. Without
// `capitalise` every row's capitalised text is left empty, for a report
// that shows few names: it asks CapitalisedText for the rows it shows.
Snapshot TakeSnapshot(const DatabaseFiles& files, bool capitalise = true);

// A row's text as a run of the programs would write it, made from the
// stored text.
std::string CapitalisedText(const NameRow& row);

// A row's stored text less its trailing blanks: it has the sort key of the
// capitalised text, which changes nothing but letter case and those blanks.
std::string_view KeyText(const NameRow& row);

// The offsets of the name slots and of the status byte of a layout.
struct SlotMap {
  std::vector<int> slots;
  int status = 0;
};
const SlotMap& IndividualSlots();
const SlotMap& MarriageSlots();

}  // namespace k4
