// Where each name is used: for every name number, the live individuals and
// marriages whose name slots hold it, in the order the reference rewrite
// visits them (individuals, then marriages, by record number). Built once
// by one pass over both files, it lets a run of many edits rewrite only the
// records that hold the name, with the very bytes the full passes of the
// programs would write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editcore/editcore.h"

namespace k4 {

class SlotIndex {
 public:
  // Reads individuals 1..individualCount and marriages 1..marriageCount as
  // the census does.
  SlotIndex(FileServices& files, const std::string& directory, int individualCount, int marriageCount);

  // RewriteReferences of oldNumber by newNumber, stopping once `uses` slots
  // are rewritten, on the records that hold oldNumber alone; the index then
  // knows them under newNumber. Returns the slots rewritten.
  int Rewrite(FileServices& files, const std::string& directory, std::int16_t oldNumber, std::int16_t newNumber,
              std::int16_t uses);

 private:
  // A record: individuals first, then marriages, each by number.
  struct Holder {
    bool marriage;
    int record;
    friend bool operator<(const Holder& a, const Holder& b) {
      return a.marriage != b.marriage ? b.marriage : a.record < b.record;
    }
    friend bool operator==(const Holder&, const Holder&) = default;
  };
  std::vector<Holder>& HoldersOf(std::int16_t number);

  std::vector<std::vector<Holder>> holders_;  // by name number as an unsigned 16-bit value
};

}  // namespace k4
