// The groups of similar names when the user has marked pairs as different
// names: every edge of the rules is kept, so that a component can be split
// again around the names marked apart from its target. Slower than the
// grouping without marked pairs, and for the few runs that give them.
#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "ordering/ordering.h"
#include "similar_groups.h"

namespace k4 {
namespace {

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The key without blanks and punctuation: capitals, digits and bytes 128 on.
std::string Squeezed(const std::string& key) {
  std::string out;
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (IsLetter(c) || (c >= '0' && c <= '9') || b >= 128) out += c;
  }
  return out;
}

struct Keyed {
  std::string key;
  const NameRow* row;
  int keyUses = 0;  // the uses of every name with this key
};

// Target order: the most used spelling first (all its letter cases
// together), then the most used name of it, then by key and number.
bool BeforeAsTarget(const Keyed& a, const Keyed& b) {
  if (a.keyUses != b.keyUses) return a.keyUses > b.keyUses;
  if (a.row->uses() != b.row->uses()) return a.row->uses() > b.row->uses();
  const int c = CompareKeys(a.key, b.key);
  return c != 0 ? c < 0 : a.row->number < b.row->number;
}

class Grouper {
 public:
  Grouper(const Snapshot& snapshot, const IgnoredPairs& ignored) : ignored_(ignored) {
    names_.reserve(snapshot.names.size());
    std::unordered_map<std::string, int> keyUses;
    for (const NameRow& row : snapshot.names) {
      names_.push_back({SortKey(row.capitalised), &row});
      keyUses[names_.back().key] += row.uses();
    }
    for (Keyed& name : names_) name.keyUses = keyUses[name.key];
  }

  std::vector<SimilarGroup> Run() {
    FindEdges();
    Components components(names_.size());
    for (const auto& [a, b] : edges_) {
      if (!Ignored(a, b)) components.Join(a, b);
    }
    std::unordered_map<std::size_t, std::vector<std::size_t>> members;
    for (const auto& [a, b] : edges_) {
      members.try_emplace(components.Find(a));
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const auto found = members.find(components.Find(i));
      if (found != members.end()) found->second.push_back(i);
    }
    for (auto& [root, list] : members) Split(list);
    std::sort(groups_.begin(), groups_.end(), [&](const SimilarGroup& a, const SimilarGroup& b) {
      if (a.movedUses != b.movedUses) return a.movedUses > b.movedUses;
      return a.names.front()->number < b.names.front()->number;
    });
    return std::move(groups_);
  }

 private:
  bool Ignored(std::size_t a, std::size_t b) const {
    if (ignored_.empty()) return false;
    int x = names_[a].row->number, y = names_[b].row->number;
    if (x > y) std::swap(x, y);
    return ignored_.count({x, y}) != 0;
  }

  void Edge(std::size_t a, std::size_t b) { edges_.emplace_back(a, b); }

  // Names sorted by one text: neighbours with equal texts are joined.
  void JoinEqual(const std::vector<std::string>& texts) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
      if (!texts[i].empty()) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (texts[order[k]] == texts[order[k - 1]]) Edge(order[k - 1], order[k]);
    }
  }

  void FindEdges() {
    const std::size_t n = names_.size();
    std::vector<std::string> keys(n), squeezed(n);
    std::vector<std::uint32_t> codes(n);  // Soundex packed in 32 bits; 0 for none
    std::vector<std::uint32_t> sounded;
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = names_[i].key;
      squeezed[i] = Squeezed(keys[i]);
      if (std::count_if(keys[i].begin(), keys[i].end(), IsLetter) >= 4) {
        const std::string code = SoundexCode(keys[i]);
        codes[i] = static_cast<std::uint32_t>(code[0]) << 24 | static_cast<std::uint32_t>(code[1]) << 16 |
                   static_cast<std::uint32_t>(code[2]) << 8 | static_cast<std::uint32_t>(code[3]);
        sounded.push_back(static_cast<std::uint32_t>(i));
      }
    }
    JoinEqual(keys);
    JoinEqual(squeezed);
    // Soundex bucket, then key length: only keys of one bucket and lengths
    // at most one apart are compared; one of each key (equal keys are
    // joined already).
    std::sort(sounded.begin(), sounded.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (codes[a] != codes[b]) return codes[a] < codes[b];
      if (keys[a].size() != keys[b].size()) return keys[a].size() < keys[b].size();
      return keys[a] < keys[b];
    });
    sounded.erase(std::unique(sounded.begin(), sounded.end(),
                              [&](std::uint32_t a, std::uint32_t b) { return keys[a] == keys[b]; }),
                  sounded.end());
    for (std::size_t i = 0; i < sounded.size(); ++i) {
      const std::string& key = keys[sounded[i]];
      for (std::size_t j = i + 1; j < sounded.size(); ++j) {
        const std::string& other = keys[sounded[j]];
        if (codes[sounded[j]] != codes[sounded[i]] || other.size() > key.size() + 1) break;
        if (WithinOneEdit(key, other)) Edge(sounded[i], sounded[j]);
      }
    }
  }

  // One component: the most used name and every name not marked as different
  // from it; the names marked so are grouped again among themselves.
  void Split(std::vector<std::size_t> list) {
    if (list.size() < 2) return;
    const std::size_t target = *std::min_element(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      return BeforeAsTarget(names_[a], names_[b]);
    });
    std::vector<std::size_t> kept, apart;
    for (const std::size_t i : list) (i != target && Ignored(i, target) ? apart : kept).push_back(i);
    if (kept.size() >= 2) {
      std::sort(kept.begin(), kept.end(),
                [&](std::size_t a, std::size_t b) { return BeforeAsTarget(names_[a], names_[b]); });
      SimilarGroup group;
      for (const std::size_t i : kept) group.names.push_back(names_[i].row);
      for (std::size_t k = 1; k < kept.size(); ++k) group.movedUses += group.names[k]->uses();
      groups_.push_back(std::move(group));
    }
    if (apart.size() < 2) return;
    // The edges among the names set apart decide their own groups.
    std::unordered_map<std::size_t, std::size_t> local;
    for (std::size_t k = 0; k < apart.size(); ++k) local[apart[k]] = k;
    Components components(apart.size());
    for (const auto& [a, b] : edges_) {
      const auto x = local.find(a), y = local.find(b);
      if (x != local.end() && y != local.end() && !Ignored(a, b)) components.Join(x->second, y->second);
    }
    std::unordered_map<std::size_t, std::vector<std::size_t>> parts;
    for (std::size_t k = 0; k < apart.size(); ++k) parts[components.Find(k)].push_back(apart[k]);
    for (auto& [root, part] : parts) Split(std::move(part));
  }

  const IgnoredPairs& ignored_;
  std::vector<Keyed> names_;
  std::vector<std::pair<std::size_t, std::size_t>> edges_;
  std::vector<SimilarGroup> groups_;
};

}  // namespace

std::vector<SimilarGroup> GroupSimilarNamesApart(const Snapshot& snapshot, const IgnoredPairs& ignored) {
  return Grouper(snapshot, ignored).Run();
}

}  // namespace k4
