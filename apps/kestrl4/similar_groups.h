// The two ways of grouping similar names (see FindSimilarNames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "similar.h"

namespace k4 {

// The components of the joins between n things (names, at most 32767 of
// them), each named by one of its members.
class Components {
 public:
  explicit Components(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
  std::uint32_t Find(std::uint32_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(std::uint32_t a, std::uint32_t b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<std::uint32_t> parent_;
};

// Without pairs marked apart: each group is a whole component of the rules'
// edges, found from each name's keys (similar_rules.h).
std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, SideThreads& side);
// The same from the keys of every name of the snapshot read already
// (ReadNameKey), all but their uses, which it fills in.
struct NameKeys;
std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, NameKeys& keys, SideThreads& side);

// With pairs marked apart, which may split a component.
std::vector<SimilarGroup> GroupSimilarNamesApart(const Snapshot& snapshot, const IgnoredPairs& ignored);

}  // namespace k4
