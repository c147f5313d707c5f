// similar as first written.
#include <algorithm>
#include <charconv>
#include <numeric>
#include <unordered_map>

#include "csv.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "reference.h"

namespace k4::reference {

// Groups names that are probably spellings of one another and prints the groups. A Grouper gives
// each name its sort key and collects edges between names whose keys are equal, equal without
// punctuation, or one edit apart within a Soundex code. Run joins the edges not marked as ignored
// into components, and Split turns each component into groups with the preferred target in front.
// FindSimilarNames wraps this, and FormatSimilar prints its result. The groups hold pointers to
// the snapshot's rows, so the snapshot must outlive them.
std::string CsvField(std::string_view text);
std::string SoundexCode(const std::string& key);
bool WithinOneEdit(const std::string& a, const std::string& b);

namespace {

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The key without blanks and punctuation: capitals, digits and bytes 128 on.
std::string Squeezed(const std::string& key) {
  // The keys O'BRIEN and OBRIEN both give OBRIEN, so JoinEqual can link them. A key of nothing but
  // punctuation gives an empty text, which JoinEqual leaves out.
  std::string out;
  for (const char c : key) {
    // Where char is signed, bytes from 128 on are negative, so the test for them needs the
    // unsigned value.
    const auto b = static_cast<unsigned char>(c);
    if (IsLetter(c) || (c >= '0' && c <= '9') || b >= 128) out += c;
  }
  return out;
}

// Disjoint sets over the indices 0..n-1. Each index starts as its own root, and two indices are in
// one set exactly when Find gives the same root for both.
class Components {
 public:
  explicit Components(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Shortens the path as it climbs by pointing each visited index at its grandparent. This changes
  // parent_ but no root, so roots stay valid as map keys as long as no Join follows.
  std::size_t Find(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(std::size_t a, std::size_t b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<std::size_t> parent_;
};

// A name with its sort key; row points into the snapshot and is not owned.
struct Keyed {
  std::string key;
  const NameRow* row;
  int keyUses = 0;  // the uses of every name with this key
};

// Target order: the most used spelling first (all its letter cases
// together), then the most used name of it, then by key and number.
bool BeforeAsTarget(const Keyed& a, const Keyed& b) {
  // With Smith used 7 times and SMITH 5 times, their shared key has 12 uses and goes before Smyth
  // with 9, although Smyth beats either one alone.
  if (a.keyUses != b.keyUses) return a.keyUses > b.keyUses;
  if (a.row->uses() != b.row->uses()) return a.row->uses() > b.row->uses();
  const int c = CompareKeys(a.key, b.key);
  // The number settles the last tie, so the target doesn't depend on the order in which the names
  // arrive.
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
    // A second pass, because a key's total is complete only after every row has been added.
    for (Keyed& name : names_) name.keyUses = keyUses[name.key];
  }

  // Meant for one call per Grouper: it appends to edges_ and moves groups_ out at the end.
  std::vector<SimilarGroup> Run() {
    FindEdges();
    Components components(names_.size());
    for (const auto& [a, b] : edges_) {
      if (!Ignored(a, b)) components.Join(a, b);
    }
    std::unordered_map<std::size_t, std::vector<std::size_t>> members;
    // Marks the components that have an edge, so that names without one are never collected. One
    // end is enough: both ends of a joined edge share a root, and a component left with one name
    // is dropped by Split.
    for (const auto& [a, b] : edges_) {
      members.try_emplace(components.Find(a));
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const auto found = members.find(components.Find(i));
      if (found != members.end()) found->second.push_back(i);
    }
    for (auto& [root, list] : members) Split(list);
    // The hash map yields components in no fixed order. A name is in at most one group, so the
    // target's number makes this order definite.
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
    // Pairs are looked up with the smaller name number first, so IgnoredPairs must hold them that
    // way round.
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
    // Linking neighbours is enough for a run of equal texts: three equal names need two edges, not
    // three.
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
      // Names with fewer than four letters are linked only by equal texts, as one edit would
      // change too much of them. The count also ensures a code of four characters for the indexing
      // below.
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
        // Lengths only rise within a bucket, so the first key that is too long ends the search: a
        // key of 5 is compared with keys of 5 and 6 and stops at 7.
        if (codes[sounded[j]] != codes[sounded[i]] || other.size() > key.size() + 1) break;
        if (WithinOneEdit(key, other)) Edge(sounded[i], sounded[j]);
      }
    }
  }

  // One component: the most used name and every name not marked as different
  // from it; the names marked so are grouped again among themselves.
  void Split(std::vector<std::size_t> list) {
    // A single name has nothing to merge with. The recursion ends because the target always stays
    // in kept, so each further call gets a shorter list.
    if (list.size() < 2) return;
    const std::size_t target = *std::min_element(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      return BeforeAsTarget(names_[a], names_[b]);
    });
    std::vector<std::size_t> kept, apart;
    // An ignored pair can still share a component through a third name. With edges 1-4 and 4-2,
    // the pair 1-2 ignored and 1 as target, 4 is kept and 2 is set apart.
    for (const std::size_t i : list) (i != target && Ignored(i, target) ? apart : kept).push_back(i);
    if (kept.size() >= 2) {
      std::sort(kept.begin(), kept.end(),
                [&](std::size_t a, std::size_t b) { return BeforeAsTarget(names_[a], names_[b]); });
      SimilarGroup group;
      for (const std::size_t i : kept) group.names.push_back(names_[i].row);
      // Starts at 1 because the sort has put the target first, and its own uses do not move.
      for (std::size_t k = 1; k < kept.size(); ++k) group.movedUses += group.names[k]->uses();
      groups_.push_back(std::move(group));
    }
    if (apart.size() < 2) return;
    // The edges among the names set apart decide their own groups.
    std::unordered_map<std::size_t, std::size_t> local;
    // Components needs indices from 0, so the names set apart are renumbered. An edge that leads
    // to a kept name finds no entry and no longer connects anything.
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

void AppendNumber(std::string& out, long value, int width = 0) {
  // 24 characters hold any 64-bit value with its sign, so the conversion cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(end - digits);
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(digits, end);
}

std::string Number(int n) { return "#" + std::to_string(n); }
std::string Uses(int n) { return std::to_string(n) + (n == 1 ? " use" : " uses"); }

}  // namespace

// The first letter and up to three digits, filled with zeros: SMITH and SCHMIDT both give S530. A
// key without letters gives an empty string.
std::string SoundexCode(const std::string& key) {
  // A..Z: the digit of each letter; '0' for the vowels and Y, '-' for H and W.
  static constexpr char kDigits[] = "0123012-02245501262301-202";
  std::string code;
  char last = 0;
  for (const char c : key) {
    if (!IsLetter(c)) continue;
    const char digit = kDigits[c - 'A'];
    if (code.empty()) {
      code += c;
      last = digit;
      continue;
    }
    // Skipped before last is updated, so in ASHCRAFT the C after SH counts as a repeat of the S
    // and the code is A261.
    if (digit == '-') continue;  // H and W keep the code before them
    if (digit != '0' && digit != last) code += digit;
    // A vowel sets last to '0', so the same digit counts again after it: TITLE gives T340, with
    // the second T coded.
    last = digit;
    if (code.size() == 4) break;
  }
  if (!code.empty()) code.resize(4, '0');
  return code;
}

// True for equal texts, one replaced character, or one added or removed. Two swapped neighbours
// count as two edits.
bool WithinOneEdit(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  std::size_t p = 0;
  while (p < shorter.size() && shorter[p] == longer[p]) ++p;
  if (p == shorter.size()) return true;  // equal, or one letter added at the end
  // After the first difference, equal lengths skip one character in both texts and unequal lengths
  // only in the longer. SMITH and SMYTH, like SMTH and SMITH, then compare TH with TH.
  const std::size_t skip = shorter.size() == longer.size() ? 1 : 0;
  return std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(p + skip), shorter.end(),
                    longer.begin() + static_cast<std::ptrdiff_t>(p + 1));
}

std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored) {
  return Grouper(snapshot, ignored).Run();
}

std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format) {
  std::string out;
  if (format == "csv") {
    out = "group,number,name,uses,target\r\n";
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (const NameRow* row : groups[g].names) {
        AppendNumber(out, static_cast<long>(g + 1));
        out += ',';
        AppendNumber(out, row->number);
        out += ',' + CsvField(Cp437ToUtf8(row->capitalised)) + ',';
        AppendNumber(out, row->uses());
        out += ',';
        AppendNumber(out, groups[g].names.front()->number);
        out += "\r\n";
      }
    }
    return out;
  }
  // The merge rows were not rewritten for speed: they come from the tool's
  // own formatter, over the groups found here.
  if (format == "edits") return k4::FormatSimilar(snapshot, groups, format);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const NameRow& target = *groups[g].names.front();
    out += "Group " + std::to_string(g + 1) + ": " + Uses(groups[g].movedUses) +
           " would move into " + Cp437ToUtf8(target.capitalised) + " (" + Number(target.number) + ")\n";
    for (const NameRow* row : groups[g].names) {
      out += "  ";
      std::string number = Number(row->number);
      out += std::string(number.size() < 7 ? 7 - number.size() : 0, ' ') + number + "  ";
      out += Cp437ToUtf8(row->capitalised);
      // Padded by the CP437 length, one byte per character; the UTF-8 text has more bytes for
      // accented letters and would get too few blanks.
      out.append(row->capitalised.size() < 17 ? 17 - row->capitalised.size() : 0, ' ');
      AppendNumber(out, row->uses(), 7);
      out += '\n';
    }
  }
  out += std::to_string(groups.size()) + (groups.size() == 1 ? " group" : " groups") + " of similar names.\n";
  return out;
}

}  // namespace k4::reference
