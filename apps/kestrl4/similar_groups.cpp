// The groups of similar names without pairs marked apart: the components
// of the three rules' edges between names (similar_rules.h).
#include "similar_groups.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <optional>

#include "alongside.h"
#include "similar_rules.h"

namespace k4 {
std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, SideThreads& side) {
  const std::size_t n = snapshot.names.size();
  // Each name read into its keys, the names shared out between the threads.
  NameKeys keys(n);
  const std::size_t parts = side.Count();
  std::vector<std::function<void()>> tasks;
  for (std::size_t k = 0; k < parts; ++k) {
    tasks.push_back([&, k] { ReadNameKeys(snapshot, n * k / parts, n * (k + 1) / parts, keys); });
  }
  side.Run(tasks);

  // Equal squeezed texts meet in a table while the Soundex buckets are
  // made, whose pairs are then shared out between all the threads.
  std::vector<Join> squeezeJoins;
  std::vector<std::vector<Join>> pairJoins(std::max<std::size_t>(parts, 2));  // the table's task tests pairs too
  std::vector<int> spellingUses;
  std::optional<SoundexBuckets> buckets;
  enum : int { kBuilding, kBuilt, kFailed };
  std::atomic<int> state{kBuilding};
  const auto testPairs = [&](std::size_t k) {
    WaitWhile(state, kBuilding);
    if (state.load(std::memory_order_acquire) == kBuilt) buckets->TestPairs(pairJoins[k]);
  };
  tasks.assign(1, [&] {
    try {
      buckets.emplace(keys);
    } catch (...) {
      state.store(kFailed, std::memory_order_release);
      state.notify_all();
      throw;
    }
    state.store(kBuilt, std::memory_order_release);
    state.notify_all();
    buckets->TestPairs(pairJoins[0]);
  });
  tasks.push_back([&] {
    squeezeJoins = SqueezeJoins(keys);
    spellingUses = SpellingUses(keys, squeezeJoins);
    testPairs(1);
  });
  for (std::size_t k = 2; k < parts; ++k) tasks.push_back([&, k] { testPairs(k); });
  side.Run(tasks);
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
  const auto shared = [&](const std::function<void(std::size_t)>& each) {
    tasks.clear();
    for (std::size_t k = 0; k < parts; ++k) {
      tasks.push_back([&, k] {
        for (std::size_t g = count * k / parts; g < count * (k + 1) / parts; ++g) each(g);
      });
    }
    side.Run(tasks);
  };
  std::vector<Placed> placed(count);
  shared([&](std::size_t g) {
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
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.order < b.order; });
  std::vector<SimilarGroup> groups(count);
  shared([&](std::size_t k) {
    SimilarGroup& group = groups[k];
    group.movedUses = placed[k].movedUses;
    const std::uint32_t g = placed[k].group;
    group.names.reserve(sizes[g]);
    for (std::uint32_t m = start[g]; m < start[g + 1]; ++m) group.names.push_back(&snapshot.names[members[m].name]);
  });
  return groups;
}

}  // namespace k4
