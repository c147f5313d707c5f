// The stored texts a run of the programs changes: every name it loads is
// written back in the programs' own capitalisation (MACK becomes MacK), so
// that the first run after an edit, or apply, changes far more texts than
// the names edited.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kestrl4/snapshot.h"

namespace k4 {

struct Recapitalised {
  int count = 0;  // the names whose stored text a run rewrites
  int of = 0;     // the names the file holds
  // A few, stored text then as it will be stored (CP437): first those the
  // capitalisation makes least as typed (MacK, McDonald), then the others.
  std::vector<std::pair<std::string, std::string>> examples;
};
Recapitalised RecapitalisedTexts(const Snapshot& snapshot, int examples = 3);

// One sentence of it for a report, in UTF-8: "A run of the programs, or
// apply, writes 1,024 of the 1,330 stored names in their own
// capitalisation: MACK becomes MacK, ...". Empty when it changes none.
std::string RecapitalisedSentence(const Recapitalised& changed);

}  // namespace k4
