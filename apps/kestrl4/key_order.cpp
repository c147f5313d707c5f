#include "key_order.h"

#include <algorithm>
#include <numeric>

namespace k4 {

KeyOrder SortByKey(const Snapshot& snapshot) {
  KeyOrder result;
  const std::size_t n = snapshot.names.size();
  result.keys.resize(n);
  for (std::size_t i = 0; i < n; ++i) result.keys[i] = PackKey(KeyText(snapshot.names[i]));
  const std::vector<PackedKey>& keys = result.keys;
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    if (keys[a] == keys[b]) return a < b;
    return keys[a] < keys[b];
  };
  std::vector<std::uint32_t>& order = result.order;
  order.resize(n);
  if (snapshot.treeOrder.size() == n) {
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(snapshot.treeOrder[i] - 1);
    // Insertion sort mends the few places out of order (names of equal
    // key, which the tree keeps in no particular order; keys that differ
    // only by trailing blanks); a tree far from key order stops it early.
    std::size_t moves = 0;
    const std::size_t budget = n + 64;
    for (std::size_t i = 1; i < n && moves <= budget; ++i) {
      if (i + 16 < n) __builtin_prefetch(&keys[order[i + 16]]);
      const std::uint32_t item = order[i];
      std::size_t j = i;
      while (j > 0 && before(item, order[j - 1])) {
        order[j] = order[j - 1];
        --j;
        ++moves;
      }
      order[j] = item;
    }
    if (moves <= budget) return result;
  }
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), before);
  return result;
}

}  // namespace k4
