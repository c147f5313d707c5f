// The two ways of grouping similar names (see FindSimilarNames).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "similar.h"

namespace k4 {

// The Soundex code of a key as four bytes in one number (0 when the key
// holds no letter), and the number of letters A to Z it holds.
std::uint32_t PackedSoundex(std::string_view key, int& letters);

// Without pairs marked apart: each group is a whole component of the rules'
// edges, found through buckets and runs of packed keys.
std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot);

// With pairs marked apart, which may split a component.
std::vector<SimilarGroup> GroupSimilarNamesApart(const Snapshot& snapshot, const IgnoredPairs& ignored);

}  // namespace k4
