#include "key_order.h"

#include <algorithm>
#include <numeric>

namespace k4 {
namespace {

PackedKey KeyOf(const NameRow& row) { return PackKey(KeyText(row)); }

// Whether the name at index a comes before the one at b: by key, equal
// keys by number.
bool Before(const PackedKey& keyA, std::uint32_t a, const PackedKey& keyB, std::uint32_t b) {
  if (keyA == keyB) return a < b;
  return keyA < keyB;
}

// The keys made in the tree's order, which as the programs leave a
// database is key order already. Insertion sort mends the few places out
// of order (names of equal key, which the tree keeps in no particular
// order; keys that differ only by trailing blanks); a tree far from key
// order stops it early (false).
bool FollowTree(const Snapshot& snapshot, KeyOrder& result) {
  const std::size_t n = snapshot.names.size();
  std::vector<std::uint32_t>& order = result.order;
  std::vector<PackedKey>& keys = result.keys;
  std::vector<int>& uses = result.uses;
  order.resize(n);
  keys.resize(n);
  uses.resize(n);
  std::size_t moves = 0;
  const std::size_t budget = n + 64;
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&snapshot.names[static_cast<std::size_t>(snapshot.treeOrder[i + kAhead] - 1)]);
    const auto item = static_cast<std::uint32_t>(snapshot.treeOrder[i] - 1);
    const NameRow& row = snapshot.names[item];
    const PackedKey key = KeyOf(row);
    std::size_t j = i;
    while (j > 0 && Before(key, item, keys[j - 1], order[j - 1])) {
      order[j] = order[j - 1];
      keys[j] = keys[j - 1];
      uses[j] = uses[j - 1];
      --j;
      if (++moves > budget) return false;
    }
    order[j] = item;
    keys[j] = key;
    uses[j] = row.uses();
  }
  return true;
}

}  // namespace

KeyOrder SortByKey(const Snapshot& snapshot) {
  KeyOrder result;
  const std::size_t n = snapshot.names.size();
  if (snapshot.treeOrder.size() == n && FollowTree(snapshot, result)) return result;
  std::vector<PackedKey> byName(n);
  for (std::size_t i = 0; i < n; ++i) byName[i] = KeyOf(snapshot.names[i]);
  result.order.resize(n);
  std::iota(result.order.begin(), result.order.end(), 0u);
  std::sort(result.order.begin(), result.order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return Before(byName[a], a, byName[b], b); });
  result.keys.resize(n);
  result.uses.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    result.keys[p] = byName[result.order[p]];
    result.uses[p] = snapshot.names[result.order[p]].uses();
  }
  return result;
}

}  // namespace k4
