// The two ways of grouping similar names (see FindSimilarNames).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "similar.h"

namespace k4 {

// Without pairs marked apart: each group is a whole component of the rules'
// edges, found through buckets and runs of packed keys. `alongside` as for
// FindSimilarNames.
std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, const std::function<void()>& alongside = nullptr);

// With pairs marked apart, which may split a component.
std::vector<SimilarGroup> GroupSimilarNamesApart(const Snapshot& snapshot, const IgnoredPairs& ignored);

}  // namespace k4
