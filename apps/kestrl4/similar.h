// The groups of kestrl4 similar: names that are probably one name spelt
// differently. Two names belong together when their keys are equal (letter
// case only), when they are equal once blanks and punctuation are dropped, or
// when both have four letters or more, the same Soundex code and keys at most
// one edit apart. Names are first put into buckets by those codes, so no
// pair outside a bucket is ever compared.
#pragma once

#include <cstdint>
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

// American Soundex of the letters of a key (others are skipped): the first
// letter and three digits; empty when the key holds no letter.
std::string SoundexCode(const std::string& key);
// Whether two texts are at most one insertion, deletion or substitution apart.
bool WithinOneEdit(const std::string& a, const std::string& b);

// format: text, csv, or edits (merge rows that apply reads, with comments).
std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format);

// How an edits or ignore file names an entry of the snapshot: "#n", or the
// text shown (exact, else the one entry with that key). Empty on success,
// else what is wrong.
std::string ResolveSnapshotName(const Snapshot& snapshot, const std::string& cp437, int& number);

}  // namespace k4
