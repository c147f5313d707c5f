// The groups of similar names without pairs marked apart: the components
// of the three rules' edges. Equal keys lie together in key order; equal
// squeezed texts meet in a hash table; the Soundex rule compares keys only
// within a bucket of one code and lengths at most one apart, each test a few
// operations on packed keys. No pair outside a bucket is looked at.
#include "similar_groups.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "key_order.h"
#include "packed_key.h"

namespace k4 {
namespace {

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
// What squeezing keeps: capitals, digits and bytes 128 on.
bool IsKept(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 128; }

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

// The bytes of a packed key, first byte first.
void Unpack(const PackedKey& key, char (&bytes)[24]) {
  for (std::size_t p = 0; p < 3; ++p) {
    std::uint64_t x = key.part[p];
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(bytes + 8 * p, &x, 8);
  }
}

// The packed form of a text of `length` bytes written backwards: the 24
// bytes reversed, which puts the blanks of padding first, then moved up over
// them.
PackedKey Backwards(const PackedKey& key, std::size_t length) {
  const std::uint64_t reversed[3] = {__builtin_bswap64(key.part[2]), __builtin_bswap64(key.part[1]),
                                     __builtin_bswap64(key.part[0])};
  const std::size_t skip = 24 - length, words = skip / 8, bits = (skip % 8) * 8;
  PackedKey out;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t from = i + words;
    std::uint64_t v = from < 3 ? reversed[from] << bits : 0;
    if (bits != 0 && from + 1 < 3) v |= reversed[from + 1] >> (64 - bits);
    out.part[i] = v;
  }
  return out;
}

// Whether squeezing leaves a packed key as it is: every byte a capital, a
// digit, one of 128 on or the padding, eight at a time.
bool SqueezesToItself(const PackedKey& key) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x80 * kOnes;
  std::uint64_t dropped = 0;
  for (const std::uint64_t x : key.part) {
    const std::uint64_t low7 = x & (0x7F * kOnes);
    const auto within = [&](char low, char high) {
      return (low7 + (0x80 - low) * kOnes) & ~(low7 + (0x80 - high - 1) * kOnes);
    };
    const std::uint64_t nonzero = (low7 + 0x7F * kOnes) | x;
    dropped |= nonzero & ~x & ~within('A', 'Z') & ~within('0', '9') & kHigh;
  }
  return dropped == 0;
}

// How many leading bytes two packed texts share (24 when they are equal),
// without a branch: the pairs of a bucket differ at unforeseeable places.
[[gnu::always_inline]] inline std::size_t CommonBytes(const PackedKey& a, const PackedKey& b) {
  const int z0 = std::countl_zero(a.part[0] ^ b.part[0]);
  const int z1 = std::countl_zero(a.part[1] ^ b.part[1]);
  const int z2 = std::countl_zero(a.part[2] ^ b.part[2]);
  const int bits = z0 < 64 ? z0 : 64 + (z1 < 64 ? z1 : 64 + z2);
  return static_cast<std::size_t>(bits) / 8;
}

// Texts keyed by their packed form, for meeting equal ones: open addressing
// over indices into `entries`.
class PackedTable {
 public:
  explicit PackedTable(std::size_t most) {
    std::size_t size = 64;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, 0);
    entries_.reserve(most);
  }
  static std::size_t Hash(const PackedKey& key) { return PackedKeyHash()(key); }
  // Asks for the first slot a key of this hash probes, ahead of its turn:
  // the table is too large for the cache, and its slots are met at random.
  void Prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  // The name stored under `key` (whose Hash is `hash`), storing `name`
  // there first when there is none.
  std::uint32_t FindOrAdd(const PackedKey& key, std::size_t hash, std::uint32_t name) {
    // A slot holds a check of 32 bits from the hash and 1 + the entry's
    // index, so that most probes read the slot alone.
    const std::uint64_t check = (hash >> 32) | 1;  // never 0: 0 is an empty slot
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
      if ((slots_[at] >> 32) != check) continue;
      const Entry& e = entries_[(slots_[at] & 0xFFFFFFFFu) - 1];
      if (e.key == key) return e.name;
    }
    entries_.push_back({key, name});
    slots_[at] = check << 32 | entries_.size();
    return name;
  }

 private:
  struct Entry {
    PackedKey key;
    std::uint32_t name;
  };
  std::vector<std::uint64_t> slots_;
  std::vector<Entry> entries_;
};

// One key as the Soundex rule sees it: its packed form forwards and
// backwards (for the shared beginning and the shared end), its length and
// its place among the spellings.
struct Spelling {
  PackedKey forwards, backwards;
  std::uint32_t length;
  std::uint32_t id;
};

// A spelling to be put into its bucket: its code as a number below
// 26 * 7 * 7 * 7, its length, and where its Spelling is.
struct Sounded {
  std::uint32_t bucket;
  std::uint32_t length;
  std::uint32_t form;
};

// The length of the text a packed key was made from: its bytes up to the
// zero padding (a name text holds no NUL).
std::uint32_t KeyLength(const PackedKey& key) {
  for (std::size_t p = 3; p-- > 0;) {
    if (key.part[p] != 0) return static_cast<std::uint32_t>(8 * p + 8 - std::countr_zero(key.part[p]) / 8);
  }
  return 0;
}

// The letters A to Z of a packed key, eight bytes at a time.
int LetterCount(const PackedKey& key) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  int count = 0;
  for (const std::uint64_t x : key.part) {
    const std::uint64_t low7 = x & (0x7F * kOnes);
    const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    // One high bit a letter: the sum of the bytes' low bits, without a
    // call for the bit count on processors the build does not assume.
    count += static_cast<int>((((fromA & ~pastZ & ~x & (0x80 * kOnes)) >> 7) * kOnes) >> 56);
  }
  return count;
}

// The Soundex code of a text as four bytes in one number, 0 when it holds
// no letter; the letters after the code is whole are not looked at.
std::uint32_t SoundexOf(std::string_view text) {
  // A..Z: the digit of each letter; '0' for the vowels and Y, '-' for H and W.
  static constexpr char kDigits[] = "0123012-02245501262301-202";
  std::uint32_t code = 0;
  int length = 0;  // characters of the code so far
  char last = 0;
  for (const char c : text) {
    if (!IsLetter(c)) continue;
    const char digit = kDigits[c - 'A'];
    if (length == 0) {
      code = static_cast<std::uint32_t>(c);
      length = 1;
      last = digit;
      continue;
    }
    if (digit == '-') continue;  // H and W keep the code before them
    if (digit != '0' && digit != last) {
      code = code << 8 | static_cast<std::uint32_t>(digit);
      if (++length == 4) return code;
    }
    last = digit;
  }
  if (length == 0) return 0;
  for (; length < 4; ++length) code = code << 8 | '0';
  return code;
}

// Whether two keys of lengths a <= b <= a + 1 are at most one edit apart:
// one substitution when a == b, one insertion otherwise. Some place splits
// both into a shared beginning and a shared end around the edit exactly
// when the shared beginning and end together cover the shorter key (less
// the substituted byte).
[[gnu::always_inline]] inline bool OneEditApart(const Spelling& shorter, const Spelling& longer) {
  const std::size_t a = shorter.length;
  const std::size_t begin = std::min(CommonBytes(shorter.forwards, longer.forwards), a);
  const std::size_t end = std::min(CommonBytes(shorter.backwards, longer.backwards), a);
  return begin + end + (longer.length == a ? 1 : 0) >= a;
}

// Puts `items` in order of bucket, then length, with two counting passes.
void SortByBucketAndLength(std::vector<Sounded>& items) {
  std::vector<Sounded> by(items.size());
  const auto pass = [](const std::vector<Sounded>& from, std::vector<Sounded>& to, std::size_t range, auto digit) {
    std::vector<std::uint32_t> start(range + 1);
    for (const Sounded& s : from) ++start[digit(s) + 1];
    for (std::size_t d = 1; d <= range; ++d) start[d] += start[d - 1];
    for (const Sounded& s : from) to[start[digit(s)]++] = s;
  };
  pass(items, by, NameText::kMost + 1, [](const Sounded& s) { return s.length; });
  pass(by, items, 26 * 343, [](const Sounded& s) { return s.bucket; });
}

// The text of a key without its blanks and punctuation, packed; false when
// nothing is left.
bool SqueezedKey(const PackedKey& key, std::uint32_t length, PackedKey& out) {
  char bytes[24];
  Unpack(key, bytes);
  char kept[24];
  std::size_t count = 0;
  for (std::size_t k = 0; k < length; ++k) {
    kept[count] = bytes[k];
    count += IsKept(bytes[k]) ? 1 : 0;  // written always, kept or written over: no branch
  }
  if (count == 0) return false;
  out = PackKey(std::string_view(kept, count));
  return true;
}

}  // namespace

std::uint32_t PackedSoundex(std::string_view key, int& letters) {
  letters = static_cast<int>(std::count_if(key.begin(), key.end(), IsLetter));
  return SoundexOf(key);
}

std::vector<SimilarGroup> GroupSimilarNames(const Snapshot& snapshot) {
  const std::size_t n = snapshot.names.size();
  const KeyOrder sorted = SortByKey(snapshot);
  const std::vector<std::uint32_t>& order = sorted.order;
  // The rules look at keys, never at names, so everything below works in
  // key order: the keys and uses are fetched into it once, and the names of
  // one key (a run of it) are one spelling. A name of no text is a
  // spelling of its own that nothing joins.
  std::vector<PackedKey> keys(n);
  std::vector<int> uses(n);
  for (std::size_t p = 0; p < n; ++p) {
    constexpr std::size_t kAhead = 16;
    if (p + kAhead < n) {
      __builtin_prefetch(&sorted.keys[order[p + kAhead]]);
      __builtin_prefetch(&snapshot.names[order[p + kAhead]].individualUses);
    }
    keys[p] = sorted.keys[order[p]];
    uses[p] = snapshot.names[order[p]].uses();
  }
  std::vector<std::uint32_t> spellingAt(n);  // the spelling of the name at each place
  std::vector<int> spellingUses;             // the uses of all its names
  spellingUses.reserve(n);
  std::vector<Spelling> forms;  // the spellings with a Soundex code (four letters or more)
  std::vector<Sounded> sounded;
  forms.reserve(n);
  sounded.reserve(n);
  // The squeezed text of each spelling that has one: first the keys that
  // squeezing leaves as they are, then those of the punctuated spellings.
  struct Squeezed {
    PackedKey text;
    std::size_t hash;
    std::uint32_t id;
  };
  std::vector<Squeezed> squeezed;
  squeezed.reserve(n);
  std::vector<std::uint32_t> punctuated;  // places of spellings whose key squeezing changes
  punctuated.reserve(n);

  for (std::size_t p = 0; p < n;) {
    const PackedKey& key = keys[p];
    const std::uint32_t length = KeyLength(key);
    const auto id = static_cast<std::uint32_t>(spellingUses.size());
    if (length == 0) {
      spellingAt[p] = id;
      spellingUses.push_back(uses[p]);
      ++p;
      continue;
    }
    int runUses = 0;
    std::size_t end = p;
    for (; end < n && keys[end] == key; ++end) {
      spellingAt[end] = id;
      runUses += uses[end];
    }
    spellingUses.push_back(runUses);
    if (SqueezesToItself(key)) {
      squeezed.push_back({key, PackedTable::Hash(key), id});  // its own squeezed text
    } else {
      punctuated.push_back(static_cast<std::uint32_t>(p));
    }
    if (LetterCount(key) >= 4) {
      char bytes[24];
      Unpack(key, bytes);
      const std::uint32_t code = SoundexOf(std::string_view(bytes, length));
      const auto digit = [&](int shift) { return ((code >> shift) & 0xFF) - '0'; };
      sounded.push_back({((code >> 24) - 'A') * 343 + digit(16) * 49 + digit(8) * 7 + digit(0), length,
                         static_cast<std::uint32_t>(forms.size())});
      forms.push_back({key, Backwards(key, length), length, id});
    }
    p = end;
  }
  const std::size_t m = spellingUses.size();
  Components components(m);

  // Equal once blanks and punctuation are dropped: each squeezed text meets
  // the key that is already that text, or the first spelling squeezed to it.
  const std::size_t unchanged = squeezed.size();
  for (const std::uint32_t p : punctuated) {
    PackedKey text;
    if (SqueezedKey(keys[p], KeyLength(keys[p]), text)) squeezed.push_back({text, PackedTable::Hash(text), spellingAt[p]});
  }
  PackedTable squeezedTexts(squeezed.size());
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < squeezed.size(); ++k) {
    if (k + kAhead < squeezed.size()) squeezedTexts.Prefetch(squeezed[k + kAhead].hash);
    const Squeezed& q = squeezed[k];
    const std::uint32_t met = squeezedTexts.FindOrAdd(q.text, q.hash, q.id);
    if (k >= unchanged) components.Join(q.id, met);
  }

  // One Soundex code and at most one edit: keys of one bucket whose lengths
  // are at most one apart, the bucket's spellings fetched together.
  SortByBucketAndLength(sounded);
  std::vector<Spelling> bucket;
  for (std::size_t i = 0; i < sounded.size();) {
    bucket.clear();
    std::size_t end = i;
    for (; end < sounded.size() && sounded[end].bucket == sounded[i].bucket; ++end) {
      if (end + kAhead < sounded.size()) __builtin_prefetch(&forms[sounded[end + kAhead].form]);
      bucket.push_back(forms[sounded[end].form]);
    }
    i = end;
    for (std::size_t x = 0; x < bucket.size(); ++x) {
      for (std::size_t y = x + 1; y < bucket.size() && bucket[y].length <= bucket[x].length + 1; ++y) {
        if (OneEditApart(bucket[x], bucket[y])) components.Join(bucket[x].id, bucket[y].id);
      }
    }
  }

  // The components of two names or more, their places in key order
  // gathered by component.
  std::vector<std::uint32_t> rootOf(m), namesIn(m);
  for (std::uint32_t s = 0; s < m; ++s) rootOf[s] = components.Find(s);
  for (std::size_t p = 0; p < n; ++p) ++namesIn[rootOf[spellingAt[p]]];
  std::vector<std::uint32_t> start(m + 1);
  for (std::size_t r = 0; r < m; ++r) start[r + 1] = start[r] + (namesIn[r] >= 2 ? namesIn[r] : 0);
  std::vector<std::uint32_t> members(start[m]);
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t p = 0; p < n; ++p) {
    const std::uint32_t r = rootOf[spellingAt[p]];
    if (namesIn[r] >= 2) members[fill[r]++] = p;
  }
  // Each in target order: the most used spelling first (all its letter
  // cases together), then the most used name of it, then by key and
  // number, which is key order.
  const auto beforeAsTarget = [&](std::uint32_t a, std::uint32_t b) {
    const int ua = spellingUses[spellingAt[a]], ub = spellingUses[spellingAt[b]];
    if (ua != ub) return ua > ub;
    if (uses[a] != uses[b]) return uses[a] > uses[b];
    return a < b;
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
    for (auto k = first + 1; k != last; ++k) moved += uses[*k];
    placed.push_back({moved, order[*first], r});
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
      group.names.push_back(&snapshot.names[order[members[k]]]);
    }
  }
  return groups;
}

}  // namespace k4
