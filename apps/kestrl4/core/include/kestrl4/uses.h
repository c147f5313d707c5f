// Who carries a name: the live individuals and marriages whose name slots
// hold it, so that a name can be told apart by the people and places it
// stands beside before it is merged or deleted. The records are taken as
// the census counts them: individuals and marriages 1 to their header's
// count, a record the file ends in read as if the missing bytes were 0,
// deleted records left out, and only slots that hold a name number from 1 to
// the name count.
#pragma once

#include <string>
#include <vector>

#include "kestrl4/snapshot.h"

namespace k4 {

enum class RecordFile { kIndividual, kMarriage };

// A name slot and the name number it holds.
struct SlotName {
  int slot = 0;
  int number = 0;
};

// One record that holds a name.
struct NameUse {
  RecordFile file = RecordFile::kIndividual;
  int record = 0;                // the individual's or marriage's number
  std::vector<int> slots;        // the slots that hold the name, ascending
  std::vector<SlotName> others;  // every other slot that holds a name, in slot order
};

struct NameUses {
  std::vector<NameUse> records;  // individuals first, then marriages, each by number
  int more = 0;                  // the records a limit left out
};

// Every live record's name slots, read once, and for each name the records
// that hold it; built once, asked for many names.
class NameUseIndex {
 public:
  // files: the bytes of the three files; snapshot: their headers' counts.
  NameUseIndex(const DatabaseFiles& files, const Snapshot& snapshot);

  // The first `limit` records that hold name `number` (every one for a
  // limit of 0); a number outside 1..name count has none.
  NameUses Of(int number, int limit) const;
  // How many records hold it.
  int RecordCount(int number) const;
  // Whether one record holds both names.
  bool Together(int a, int b) const;

 private:
  struct Holder {
    RecordFile file;
    int record;
  };
  const std::vector<std::int16_t>& SlotsOf(RecordFile file) const;

  std::vector<std::int16_t> individualSlots_;  // 24 for each individual 1..count (element 0 for individual 1)
  std::vector<std::int16_t> marriageSlots_;    // 5 for each marriage
  std::vector<Holder> holders_;                // name 1's holders, then name 2's, ...
  std::vector<std::size_t> start_;             // where name n's begin; start_[n + 1] where they end
};

// One record in a line, as "ind 17: slot 1; Smith (1), John (2), London (6)":
// the file ("ind" or "marr") and record number, the slots that hold the
// name ("slots 1,6" for more than one), then the other names in slot order,
// each as the browser shows it (in UTF-8; "#n" for a name with no text)
// with its slot; nothing after the slots when the record holds no other.
std::string ShortRecord(const NameUse& use, const Snapshot& snapshot);

// The report of kestrl4 uses for the names `numbers`, in that order, at
// most `limit` records each (0: all): format text, csv or json.
std::string FormatUses(const Snapshot& snapshot, const NameUseIndex& index, const std::vector<int>& numbers,
                       const std::string& format, int limit);

}  // namespace k4
