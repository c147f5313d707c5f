// The groups of similar names without pairs marked apart: the components
// of the three rules' edges between names (similar_rules.h).
#include "similar_groups.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "alongside.h"
#include "similar_rules.h"

namespace k4 {
namespace {

// Puts `items` in order of their 64-bit `order`, least first, by counting
// on 11 bits at a time, and only on the bits where some orders differ: a
// few thousand groups sort so in a fraction of the time comparing takes.
template <typename T>
void SortByOrder(std::vector<T>& items) {
  constexpr int kDigit = 11;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kDigit) - 1;
  std::uint64_t differ = 0;
  for (const T& item : items) differ |= item.order ^ items.front().order;
  std::vector<T> moved(items.size());
  std::vector<std::uint32_t> start(kMask + 1);
  for (int shift = 0; shift < 64; shift += kDigit) {
    if (((differ >> shift) & kMask) == 0) continue;
    std::fill(start.begin(), start.end(), 0);
    for (const T& item : items) ++start[(item.order >> shift) & kMask];
    std::uint32_t at = 0;
    for (std::uint32_t& first : start) at += std::exchange(first, at);
    for (const T& item : items) moved[start[(item.order >> shift) & kMask]++] = item;
    items.swap(moved);
  }
}

// Runs each(k) for k below count, each a task of one pass.
void RunShared(SideThreads& side, std::size_t count, const std::function<void(std::size_t)>& each) {
  std::vector<std::function<void()>> tasks;
  for (std::size_t k = 0; k < count; ++k) tasks.push_back([&, k] { each(k); });
  side.Run(tasks);
}

// The names are shared out between the threads in more shares than
// threads, so that a thread held up holds up little.
std::size_t NameShares(const SideThreads& side) { return side.Count() == 1 ? 1 : 4 * side.Count(); }

}  // namespace

std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, SideThreads& side) {
  const std::size_t n = snapshot.names.size();
  NameKeys keys(n);
  const std::size_t shares = NameShares(side);
  RunShared(side, shares, [&](std::size_t k) { ReadNameKeys(snapshot, n * k / shares, n * (k + 1) / shares, keys); });
  return GroupSimilarNames(snapshot, keys, side);
}

std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, NameKeys& keys, SideThreads& side) {
  const std::size_t n = snapshot.names.size();
  const std::size_t parts = side.Count();
  const std::size_t shares = NameShares(side);
  const auto shared = [&](std::size_t count, const std::function<void(std::size_t)>& each) {
    RunShared(side, count, each);
  };
  // The names put into their Soundex buckets, a share a thread, their uses
  // read in on the way.
  SoundexBuckets buckets(keys, parts);
  shared(parts, [&](std::size_t k) {
    for (std::size_t i = buckets.ShareBegin(k); i < buckets.ShareBegin(k + 1); ++i) {
      keys.uses[i] = snapshot.names[i].uses();
    }
    buckets.CountShare(k);
  });
  buckets.Place();
  shared(parts, [&](std::size_t k) { buckets.FillShare(k); });

  // Equal squeezed texts meet in a table in one task while the pairs of
  // the Soundex buckets are shared out between the threads.
  std::vector<Join> squeezeJoins;
  std::vector<std::vector<Join>> pairJoins(parts);
  std::vector<int> spellingUses;
  shared(parts, [&](std::size_t k) {
    if (k == 0) {
      squeezeJoins = SqueezeJoins(keys);
      spellingUses = SpellingUses(keys, squeezeJoins);
    }
    buckets.TestPairs(pairJoins[k]);
  });
  Components components(n);
  for (const Join& j : squeezeJoins) components.Join(j.a, j.b);
  for (const std::vector<Join>& joins : pairJoins) {
    for (const Join& j : joins) components.Join(j.a, j.b);
  }

  // The names some rule joined, in number order: the others are alone.
  // Each component of them is a group; its members gathered by group.
  std::vector<std::uint8_t> isJoined(n);
  for (const Join& j : squeezeJoins) isJoined[j.a] = isJoined[j.b] = 1;
  for (const std::vector<Join>& joins : pairJoins) {
    for (const Join& j : joins) isJoined[j.a] = isJoined[j.b] = 1;
  }
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> groupOfRoot(n, kNone), joined, groupOf, sizes;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (isJoined[i] == 0) continue;
    std::uint32_t& group = groupOfRoot[components.Find(i)];
    if (group == kNone) {
      group = static_cast<std::uint32_t>(sizes.size());
      sizes.push_back(0);
    }
    ++sizes[group];
    joined.push_back(i);
    groupOf.push_back(group);
  }
  const std::size_t count = sizes.size();
  std::vector<std::uint32_t> start(count + 1);
  for (std::size_t g = 0; g < count; ++g) start[g + 1] = start[g] + sizes[g];
  // Each member with what orders it as a target: the most used spelling
  // first (all the letter cases of one key together), then the most used
  // name of it, then by key and number. All of it is held in the member,
  // so that the sorts compare what they hold.
  struct Member {
    PackedKey key;
    int spellingUses, uses;
    std::uint32_t name;
  };
  std::vector<Member> members(start[count]);
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < joined.size(); ++k) {
    const std::uint32_t i = joined[k];
    members[fill[groupOf[k]]++] = {keys.keys[i], spellingUses[i], keys.uses[i], i};
  }
  const auto beforeAsTarget = [](const Member& a, const Member& b) {
    if (a.spellingUses != b.spellingUses) return a.spellingUses > b.spellingUses;
    if (a.uses != b.uses) return a.uses > b.uses;
    return a.key == b.key ? a.name < b.name : a.key < b.key;
  };
  // Groups ordered by the uses they would move, most first, then by their
  // target's index among the names: both in one number, for the sort.
  struct Placed {
    std::uint64_t order;
    int movedUses;
    std::uint32_t group;
  };
  // The groups' own sorts, and then the groups made, are shared out
  // between the threads.
  const auto byGroups = [&](const std::function<void(std::size_t)>& each) {
    shared(shares, [&](std::size_t k) {
      for (std::size_t g = count * k / shares; g < count * (k + 1) / shares; ++g) each(g);
    });
  };
  std::vector<Placed> placed(count);
  byGroups([&](std::size_t g) {
    const auto first = members.begin() + start[g], last = members.begin() + start[g + 1];
    if (last - first == 2) {  // most groups
      if (beforeAsTarget(first[1], first[0])) std::swap(first[0], first[1]);
    } else {
      std::sort(first, last, beforeAsTarget);
    }
    int moved = 0;
    for (auto k = first + 1; k != last; ++k) moved += k->uses;
    // Uses are never negative: fewer moved is a larger first half.
    placed[g] = {(std::uint64_t{0x7FFFFFFFu - static_cast<std::uint32_t>(moved)} << 32) | first->name, moved,
                 static_cast<std::uint32_t>(g)};
  });
  SortByOrder(placed);
  std::vector<SimilarGroup> groups(count);
  byGroups([&](std::size_t k) {
    SimilarGroup& group = groups[k];
    group.movedUses = placed[k].movedUses;
    const std::uint32_t g = placed[k].group;
    group.names.reserve(start[g + 1] - start[g]);
    for (std::uint32_t m = start[g]; m < start[g + 1]; ++m) group.names.push_back(&snapshot.names[members[m].name]);
  });
  return groups;
}

}  // namespace k4
