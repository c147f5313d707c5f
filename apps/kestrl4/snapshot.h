// The database as the read-only commands see it: the three files read whole,
// once each, and every name with its stored and capitalised text and its
// uses by the census rules, split by file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "alongside.h"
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

// A name's text, at most the 17 bytes of its field, kept in place: a table
// of 32767 names is then one block of memory, walked in key order by the
// reports, rather than a block of rows pointing all over the heap.
class NameText {
 public:
  static constexpr std::size_t kMost = 17;
  NameText() = default;
  // Implicit, as a string converts.
  NameText(std::string_view text) { assign(text); }                    // NOLINT
  NameText(const std::string& text) { assign(text); }                  // NOLINT
  NameText(const char* text) { assign(std::string_view(text)); }       // NOLINT
  // Keeps the first kMost bytes of a longer text.
  void assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kMost));
    std::copy_n(text.data(), length_, bytes_);
  }
  // For a text written into data() in place.
  void resize(std::size_t length) { length_ = static_cast<std::uint8_t>(std::min(length, kMost)); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return bytes_; }
  char* data() { return bytes_; }
  const char* begin() const { return bytes_; }
  const char* end() const { return bytes_ + length_; }
  std::string_view view() const { return {bytes_, length_}; }
  operator std::string_view() const { return view(); }  // NOLINT: a text wherever a view will do
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }  // NOLINT: and wherever a string is asked for
  friend bool operator==(const NameText& a, const NameText& b) { return a.view() == b.view(); }
  friend bool operator==(const NameText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const NameText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const NameText& a, const char* b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const NameText& text) { return out << text.view(); }

 private:
  std::uint8_t length_ = 0;
  char bytes_[kMost] = {};
};

struct NameRow {
  std::int16_t number = 0;
  NameText stored;       // CP437, as in NAME2.DAT
  NameText capitalised;  // as a run of the programs would write it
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
  // Whether some live record holds a name slot outside 0..nameCount: only
  // then has a check to look at every record closely.
  bool individualSlotsOutside = false, marriageSlotsOutside = false;
};

// The header count of a file, or UnreadableDatabase naming it.
std::int16_t HeaderCount(const FileBytes& file, const std::string& fileName);

// Reads the stored texts of names first..last as NAME2.DAT holds them, up
// to the first NUL, calling each(number, text) in order of number.
using NameTexts = std::function<void(int first, int last, const std::function<void(int, std::string_view)>& each)>;

// Every name and its uses: a slot of a live individual or marriage (status
// not "D") that holds 1..N counts once; records the header counts beyond the
// end of the file read as zero bytes, as the programs read them.
struct SnapshotParts {
  // Without it every row's capitalised text is left empty, for a report
  // that shows few names: it asks CapitalisedText for the rows it shows.
  bool capitalised = true;
  // Without it treeOrder is left empty, for a report that needs no key
  // order.
  bool treeOrder = true;
  // Passes of the caller's own, run with the snapshot's, which read the
  // names' texts as the file holds them and touch nothing of the snapshot:
  // called on this thread once the number of names present is known, it
  // gives them.
  std::function<std::vector<std::function<void()>>(int present, const NameTexts& texts)> alongside = nullptr;
};
Snapshot TakeSnapshot(const DatabaseFiles& files, SnapshotParts parts = {});
// The same, with the command's threads.
Snapshot TakeSnapshot(const DatabaseFiles& files, SnapshotParts parts, SideThreads& side);
// The same straight from the files in `directory`: each pass reads its own
// part of them, at the same time as the others, and no copy of the files
// is kept. Where the services cannot read on several threads at once, the
// files are read whole first. Errors as ReadDatabaseFiles and TakeSnapshot
// give them; the files are closed on every way out.
Snapshot ReadSnapshot(FileServices& files, const std::string& directory, SnapshotParts parts, SideThreads& side);

// A row's text as a run of the programs would write it, made from the
// stored text.
NameText CapitalisedText(const NameRow& row);
// Fills in every row's capitalised text, for a snapshot taken without.
void CapitaliseNames(Snapshot& snapshot);

// A row's stored text less its trailing blanks: it has the sort key of the
// capitalised text, which changes nothing but letter case and those blanks.
std::string_view KeyText(const NameRow& row);
// The same of a stored text as NAME2.DAT holds it.
std::string_view KeyText(std::string_view stored);

// The offsets of the name slots and of the status byte of a layout.
struct SlotMap {
  std::vector<int> slots;
  int status = 0;
};
const SlotMap& IndividualSlots();
const SlotMap& MarriageSlots();

}  // namespace k4
