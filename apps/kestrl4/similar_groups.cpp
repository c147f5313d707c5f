// The groups of similar names without pairs marked apart: the components
// of the three rules' edges between names (similar_rules.h).
#include "similar_groups.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>

#include "alongside.h"
#include "similar_rules.h"

namespace k4 {
namespace {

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

}  // namespace

std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, SideThread& side) {
  const std::size_t n = snapshot.names.size();
  // Each name read into its keys, half the names on each thread.
  NameKeys keys(n);

  // Equal squeezed texts meet in a table while the Soundex buckets are
  // made, whose pairs are then shared out between the two threads.
  std::vector<Join> squeezeJoins, sideJoins, mainJoins;
  std::vector<int> spellingUses;
  std::optional<SoundexBuckets> buckets;
  enum : int { kBuilding, kBuilt, kFailed };
  std::atomic<int> state{kBuilding};
  side.Run(
      [&] {
        squeezeJoins = SqueezeJoins(keys);
        spellingUses = SpellingUses(keys, squeezeJoins);
        WaitWhile(state, kBuilding);
        if (state.load(std::memory_order_acquire) == kBuilt) buckets->TestPairs(sideJoins);
      },
      [&] {
        try {
          buckets.emplace(keys);
        } catch (...) {
          state.store(kFailed, std::memory_order_release);
          state.notify_one();
          throw;
        }
        state.store(kBuilt, std::memory_order_release);
        state.notify_one();
        buckets->TestPairs(mainJoins);
      });
  Components components(n);
  for (const std::vector<Join>* joins : {&squeezeJoins, &sideJoins, &mainJoins}) {
    for (const Join& j : *joins) components.Join(j.a, j.b);
  }

  // The components of two names or more, their names gathered by
  // component, in number order.
  std::vector<std::uint32_t> rootOf(n), namesIn(n);
  for (std::uint32_t i = 0; i < n; ++i) ++namesIn[rootOf[i] = components.Find(i)];
  std::vector<std::uint32_t> start(n + 1);
  for (std::size_t r = 0; r < n; ++r) start[r + 1] = start[r] + (namesIn[r] >= 2 ? namesIn[r] : 0);
  // Each member with what orders it as a target: the most used spelling
  // first (all the letter cases of one key together), then the most used
  // name of it, then by key and number. All of it is held in the member,
  // so that the sorts compare what they hold.
  struct Member {
    PackedKey key;
    int spellingUses, uses;
    std::uint32_t name;
  };
  std::vector<Member> members(start[n]);
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (namesIn[rootOf[i]] >= 2) members[fill[rootOf[i]]++] = {keys.keys[i], spellingUses[i], keys.uses[i], i};
  }
  const auto beforeAsTarget = [](const Member& a, const Member& b) {
    if (a.spellingUses != b.spellingUses) return a.spellingUses > b.spellingUses;
    if (a.uses != b.uses) return a.uses > b.uses;
    return a.key == b.key ? a.name < b.name : a.key < b.key;
  };
  // Groups ordered by the uses they would move, most first, then by their
  // target's number.
  struct Placed {
    int movedUses;
    std::uint32_t target, root;  // the target's index among the names
  };
  std::vector<Placed> placed;
  for (std::uint32_t r = 0; r < n; ++r) {
    if (namesIn[r] < 2) continue;
    const auto first = members.begin() + start[r], last = members.begin() + start[r + 1];
    if (last - first == 2) {  // most groups
      if (beforeAsTarget(first[1], first[0])) std::swap(first[0], first[1]);
    } else {
      std::sort(first, last, beforeAsTarget);
    }
    int moved = 0;
    for (auto k = first + 1; k != last; ++k) moved += k->uses;
    placed.push_back({moved, first->name, r});
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.movedUses != b.movedUses) return a.movedUses > b.movedUses;
    return a.target < b.target;
  });
  std::vector<SimilarGroup> groups(placed.size());
  for (std::size_t g = 0; g < placed.size(); ++g) {
    SimilarGroup& group = groups[g];
    group.movedUses = placed[g].movedUses;
    group.names.reserve(namesIn[placed[g].root]);
    for (std::uint32_t k = start[placed[g].root]; k < start[placed[g].root + 1]; ++k) {
      group.names.push_back(&snapshot.names[members[k].name]);
    }
  }
  return groups;
}

}  // namespace k4
