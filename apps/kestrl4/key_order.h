// The names of a snapshot in key order, equal keys by number: the order of
// list and the runs of equal keys that check and similar look for. The
// programs keep the names as a search tree, so the tree's walk is nearly
// always that order already; it is checked, and mended or replaced by a
// full sort when it is not.
#pragma once

#include <cstdint>
#include <vector>

#include "packed_key.h"
#include "snapshot.h"

namespace k4 {

struct KeyOrder {
  std::vector<std::uint32_t> order;  // indices into names, in key order
  std::vector<PackedKey> keys;       // keys[p]: the key of names[order[p]]'s capitalised text (KeyText)
  std::vector<int> uses;             // uses[p]: the uses of names[order[p]], fetched on the way
};

KeyOrder SortByKey(const Snapshot& snapshot);

}  // namespace k4
