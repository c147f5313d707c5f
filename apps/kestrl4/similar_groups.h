// The two ways of grouping similar names (see FindSimilarNames).
#pragma once

#include <cstdint>
#include <vector>

#include "similar.h"

namespace k4 {

// Without pairs marked apart: each group is a whole component of the rules'
// edges, found from each name's keys (similar_rules.h).
std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, SideThreads& side);

// With pairs marked apart, which may split a component.
std::vector<SimilarGroup> GroupSimilarNamesApart(const Snapshot& snapshot, const IgnoredPairs& ignored);

}  // namespace k4
