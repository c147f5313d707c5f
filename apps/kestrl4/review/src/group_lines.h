// The lines of a group's window: each name's own line (its tick, kind,
// number, text, uses and slots), then, under it, the evidence for it (its
// score and reasons), why it cannot be ticked and the first records that
// carry it.
#pragma once

#include <string>
#include <vector>

#include "review/session.h"
#include "kestrl4/uses.h"

namespace k4 {

struct GroupLine {
  std::string text;  // CP437, at most the width asked for but for the records (cut when drawn)
  int member;        // 0 the target, k the k-th variant
  bool head;         // the name's own line
};

// records: how many records that carry a name are shown under it.
std::vector<GroupLine> GroupLines(const SimilarGroup& group, const GroupChoice& choice, const NameUseIndex& uses,
                                  const Snapshot& snapshot, int width, int records = kRecordsShown);

}  // namespace k4
