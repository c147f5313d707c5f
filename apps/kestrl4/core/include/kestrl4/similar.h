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

#include "kestrl4/apply.h"
#include "kestrl4/similar_rules.h"
#include "kestrl4/snapshot.h"

namespace k4 {

struct SimilarVariant {
  const NameRow* row = nullptr;
  Likeness likeness{SimilarKind::kSame, false, true, 100, "", 0};
  // Whether a merge row moves its uses into the target: not a mark that the
  // merge would lose, not a text the programs show as the target's, and a
  // target whose text the edit popup can take.
  bool moves = false;
  // False for a member kept in a group whose target the user changed, when
  // no rule holds between it and the new target.
  bool related = true;
};

struct SimilarGroup {
  const NameRow* target = nullptr;
  std::vector<SimilarVariant> variants;  // the surest first, then the nearest kind, then the most used
  int movedUses = 0;                     // the uses of the variants that move
};

// Pairs of name numbers the user has marked as different names, smaller first.
using IgnoredPairs = std::set<std::pair<int, int>>;

class NameUseIndex;
// What the rules weigh besides the names' texts and slots, each optional:
// without known names no name is known, without the records no two names
// are known to be carried together.
struct SimilarEvidence {
  const KnownNames* known = nullptr;
  const NameUseIndex* records = nullptr;
};

// The groups: those with the surest suggestion first, then those that
// would move the most uses. Names no record uses take no part: merging
// them moves nothing. Names are compared within the roles learned from
// the slots (see name_roles.h).
std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored = {},
                                           const SimilarEvidence& evidence = {});

// How the rules judge names a and b (name numbers) of the database, each
// with the evidence around it as FindSimilarNames weighs it; nothing when
// no rule holds. Likeness::target 1 is a, 2 is b.
std::optional<Likeness> JudgePair(const Snapshot& snapshot, int a, int b, const SimilarEvidence& evidence = {});

// Whether a merge of a name so like `target` would move its uses: not
// across a researcher's mark, which it would lose, and only into a text the
// edit popup can take.
bool MergeMoves(const NameRow& target, const Likeness& likeness);
// Why a variant is shown but never merged into its target (no rule holds
// between them, a researcher's mark, a target the popup cannot type), or
// empty when it can be: the words of similar's edits and the review alike.
std::string WhyNotMerged(const SimilarVariant& variant);

// The group with another of its names as target: every other name judged
// against that one by the rules (a pair in `ignored` as no rule holding),
// the variants in a group's order.
SimilarGroup WithTarget(const Snapshot& snapshot, const SimilarGroup& group, const NameRow& target,
                        const IgnoredPairs& ignored = {}, const SimilarEvidence& evidence = {});

// Puts merges of names that show the target's text in the order the
// program can make them: the nearest to the target in its table first
// (`position`: where each name number stands after the first sort; empty,
// by number), those before it first, so that each leaves its entry renamed
// out of the way of the next one's scan.
void NearestFirst(const NameRow& target, std::vector<const SimilarVariant*>& sameText, const std::vector<int>& position);

// What the program chosen for the edit rows does with them, each asked of
// a copy of the files (see FirstSortPositions and PredictMerges).
struct EditsTrial {
  std::function<std::vector<int>()> positions;
  std::function<MergePrediction(const std::vector<EditRequest>& first,
                                const std::vector<std::pair<std::int16_t, std::string>>& tries)>
      predict;
};

// format: text, csv, or edits: rows for apply. In the edits, the merges of
// names that show the same text are rows to make, the nearest to the target
// in the program's table first, each checked by trying them; every other
// row is a comment for the user to review, naming as target the entry the
// program would really merge into once those are made (among names of one
// text, the nearest). Without a trial the rows are written as they are.
// With uses, the text shows under each variant the first records that
// carry it (see ShortRecord), so that the people it stands for can be told.
std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format, const EditsTrial* trial = nullptr,
                          const NameUseIndex* uses = nullptr);

// The records shown under each variant in the text.
constexpr int kRecordsShown = 2;

}  // namespace k4
