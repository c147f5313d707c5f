// The groups of similar names without pairs marked apart: the components
// of the three rules' edges. Equal keys lie together in key order and make
// one spelling; the other two rules join spellings (similar_rules.h).
#include "similar_groups.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>

#include "alongside.h"
#include "key_order.h"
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

std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot, const std::function<void()>& alongside) {
  const std::size_t n = snapshot.names.size();
  // The names' keys in key order, their uses, and the spellings: the
  // names of one key (a run of that order) are one spelling, for the rules
  // look at keys, never at names. A name of no text is a spelling of its
  // own that nothing joins.
  std::vector<PackedKey> keys;
  std::vector<std::uint32_t> order, placeOf(n);  // place to name, name to place
  std::vector<int> uses;
  std::vector<std::uint32_t> spellingAt(n);  // the spelling of the name at each place
  std::vector<int> spellingUses;             // the uses of all its names
  std::vector<std::uint32_t> firstPlace;     // where its names begin
  const auto spellings = [&] {
    KeyOrder sorted = SortByKey(snapshot);
    order = std::move(sorted.order);
    keys = std::move(sorted.keys);
    uses = std::move(sorted.uses);
    for (std::size_t p = 0; p < n; ++p) placeOf[order[p]] = static_cast<std::uint32_t>(p);
    spellingUses.reserve(n);
    firstPlace.reserve(n);
    for (std::size_t p = 0; p < n;) {
      const auto id = static_cast<std::uint32_t>(spellingUses.size());
      firstPlace.push_back(static_cast<std::uint32_t>(p));
      const bool empty = keys[p] == PackedKey();
      int runUses = 0;
      std::size_t end = p;
      for (; end < n && (end == p || (!empty && keys[end] == keys[p])); ++end) {
        spellingAt[end] = id;
        runUses += uses[end];
      }
      spellingUses.push_back(runUses);
      p = end;
    }
  };

  // The squeezed texts are found from the names alongside all that: the
  // key order, the spellings and the Soundex buckets, whose pairs are then
  // shared out between the two. The caller's work goes with the squeezed
  // texts, the shorter side.
  std::vector<Join> squeezeJoins, sideJoins, mainJoins;
  std::optional<SoundexBuckets> buckets;
  enum : int { kBuilding, kBuilt, kFailed };
  std::atomic<int> state{kBuilding};
  RunAlongside(
      [&] {
        squeezeJoins = SqueezeJoins(snapshot);
        if (alongside) alongside();
        state.wait(kBuilding, std::memory_order_acquire);
        if (state.load(std::memory_order_acquire) == kBuilt) buckets->TestPairs(sideJoins);
      },
      [&] {
        try {
          spellings();
          buckets.emplace(keys, firstPlace);
        } catch (...) {
          state.store(kFailed, std::memory_order_release);
          state.notify_one();
          throw;
        }
        state.store(kBuilt, std::memory_order_release);
        state.notify_one();
        buckets->TestPairs(mainJoins);
      });
  const std::size_t m = spellingUses.size();
  Components components(m);
  for (const Join& j : squeezeJoins) components.Join(spellingAt[placeOf[j.a]], spellingAt[placeOf[j.b]]);
  for (const Join& j : sideJoins) components.Join(j.a, j.b);
  for (const Join& j : mainJoins) components.Join(j.a, j.b);

  // The components of two names or more, their places in key order
  // gathered by component.
  std::vector<std::uint32_t> rootOf(m), namesIn(m);
  for (std::uint32_t s = 0; s < m; ++s) rootOf[s] = components.Find(s);
  for (std::size_t p = 0; p < n; ++p) ++namesIn[rootOf[spellingAt[p]]];
  std::vector<std::uint32_t> start(m + 1);
  for (std::size_t r = 0; r < m; ++r) start[r + 1] = start[r] + (namesIn[r] >= 2 ? namesIn[r] : 0);
  // Each member with what orders it as a target, so that the sorts below
  // compare what they hold: the most used spelling first (all its letter
  // cases together), then the most used name of it, then by key and
  // number, which is key order.
  struct Member {
    int spellingUses, uses;
    std::uint32_t place;
  };
  std::vector<Member> members(start[m]);
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t p = 0; p < n; ++p) {
    const std::uint32_t r = rootOf[spellingAt[p]];
    if (namesIn[r] >= 2) members[fill[r]++] = {spellingUses[spellingAt[p]], uses[p], p};
  }
  const auto beforeAsTarget = [](const Member& a, const Member& b) {
    if (a.spellingUses != b.spellingUses) return a.spellingUses > b.spellingUses;
    if (a.uses != b.uses) return a.uses > b.uses;
    return a.place < b.place;
  };
  // Groups ordered by the uses they would move, most first, then by their
  // target's number.
  struct Placed {
    int movedUses;
    std::uint32_t target, root;  // the target's index among the names
  };
  std::vector<Placed> placed;
  for (std::uint32_t r = 0; r < m; ++r) {
    if (namesIn[r] < 2) continue;
    const auto first = members.begin() + start[r], last = members.begin() + start[r + 1];
    std::sort(first, last, beforeAsTarget);
    int moved = 0;
    for (auto k = first + 1; k != last; ++k) moved += k->uses;
    placed.push_back({moved, order[first->place], r});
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
      group.names.push_back(&snapshot.names[order[members[k].place]]);
    }
  }
  return groups;
}

}  // namespace k4
