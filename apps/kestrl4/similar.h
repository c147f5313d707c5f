// The groups of kestrl4 similar: names that are probably one name spelt
// differently. Two names belong together when their keys are equal (letter
// case only), when they are equal once blanks and punctuation are dropped, or
// when both have four letters or more, the same Soundex code and keys at most
// one edit apart. Names are first put into buckets by those codes, so no
// pair outside a bucket is ever compared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "snapshot.h"

namespace k4 {

struct SimilarGroup {
  std::vector<const NameRow*> names;  // the suggested target (most used) first
  int movedUses = 0;                  // the uses of all but the target
};

// Pairs of name numbers the user has marked as different names, smaller first.
using IgnoredPairs = std::set<std::pair<int, int>>;

// Groups ordered by the uses they would move, most first; a group never
// proposes merging one name of an ignored pair into the other.
std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored = {});
// The same, with the command's threads.
std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored, SideThreads& side);

// The groups of FindSimilarNames without pairs marked apart, from the
// names' keys read from the files by passes of their own, run with the
// snapshot's: made before the snapshot is taken, it gives `parts` those
// passes; Groups then makes the groups of that snapshot (once).
struct NameKeys;
class SimilarNamesAlongside {
 public:
  SimilarNamesAlongside(SnapshotParts& parts, SideThreads& side);
  ~SimilarNamesAlongside();
  SimilarNamesAlongside(const SimilarNamesAlongside&) = delete;
  SimilarNamesAlongside& operator=(const SimilarNamesAlongside&) = delete;
  std::vector<SimilarGroup> Groups(const Snapshot& snapshot);

 private:
  SideThreads& side_;
  std::unique_ptr<NameKeys> keys_;
};

// American Soundex of the letters of a key (others are skipped): the first
// letter and three digits; empty when the key holds no letter.
std::string SoundexCode(const std::string& key);
// Whether two texts are at most one insertion, deletion or substitution apart.
bool WithinOneEdit(const std::string& a, const std::string& b);

// For the edits: the name number that typing each (number, text) would
// merge into in the program's browser, 0 for none (see PredictMerges).
using MergePredictor =
    std::function<std::vector<std::int16_t>(const std::vector<std::pair<std::int16_t, std::string>>&)>;

// format: text, csv, or edits (merge rows that apply reads, with comments).
// The text and CSV make the capitalised texts they show from the stored
// ones; the edits read every row's.
// The edits name as target the entry the program would really merge into
// (among names of equal key, the nearest) when predict is given.
std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format, const MergePredictor& predict = nullptr);

// How an edits or ignore file names an entry of the snapshot: "#n", or the
// text shown (exact, else the one entry with that key). Empty on success,
// else what is wrong.
std::string ResolveSnapshotName(const Snapshot& snapshot, const std::string& cp437, int& number);

}  // namespace k4
