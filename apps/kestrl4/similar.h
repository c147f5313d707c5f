// The groups of kestrl4 similar: names that are probably one name. Each
// group has a target, the most used of its names, and variants that each
// meet one of the rules against the target itself (see similar_rules.h).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "similar_rules.h"
#include "snapshot.h"

namespace k4 {

struct SimilarVariant {
  const NameRow* row = nullptr;
  Likeness likeness{SimilarKind::kSame, false};
  // Whether a merge row moves its uses into the target: not a mark that the
  // merge would lose, not a text the programs show as the target's, and a
  // target whose text the edit popup can take.
  bool moves = false;
};

struct SimilarGroup {
  const NameRow* target = nullptr;
  std::vector<SimilarVariant> variants;  // nearest kind first, then the most used
  int movedUses = 0;                     // the uses of the variants that move
};

// Pairs of name numbers the user has marked as different names, smaller first.
using IgnoredPairs = std::set<std::pair<int, int>>;

// The groups, those that would move the most uses first. Names no record
// uses take no part: merging them moves nothing.
std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored = {});

// For the edits: the name number that typing each (number, text) would
// merge into in the program's browser, 0 for none (see PredictMerges).
using MergePredictor =
    std::function<std::vector<std::int16_t>(const std::vector<std::pair<std::int16_t, std::string>>&)>;

// format: text, csv, or edits (rows for apply, every one of them a comment
// for the user to review). With predict, the edits name as target the entry
// the program would really merge into (among names of one text, the
// nearest).
std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format, const MergePredictor& predict = nullptr);

}  // namespace k4
