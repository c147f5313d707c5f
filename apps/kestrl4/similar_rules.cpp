// The rules of similar names as edges between spellings, each found
// without looking at pairs that cannot meet it: squeezed texts meet in a
// hash table, and the Soundex rule compares keys only within a bucket of one
// code and lengths at most one apart, each test a few operations on packed
// keys.
#include "similar_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace k4 {
namespace {

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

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

// The bytes squeezing drops from each word of a packed key, eight at a
// time: it keeps capitals, digits and bytes 128 on, so a high bit here
// marks each other byte (the zero padding is no byte of the text).
std::array<std::uint64_t, 3> DroppedBytes(const PackedKey& key) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x80 * kOnes;
  std::array<std::uint64_t, 3> dropped{};
  for (std::size_t p = 0; p < 3; ++p) {
    const std::uint64_t x = key.part[p];
    const std::uint64_t low7 = x & (0x7F * kOnes);
    const auto within = [&](char low, char high) {
      return (low7 + (0x80 - low) * kOnes) & ~(low7 + (0x80 - high - 1) * kOnes);
    };
    const std::uint64_t nonzero = (low7 + 0x7F * kOnes) | x;
    dropped[p] = nonzero & ~x & ~within('A', 'Z') & ~within('0', '9') & kHigh;
  }
  return dropped;
}

// Whether squeezing leaves a packed key as it is.
bool SqueezesToItself(const PackedKey& key) {
  const std::array<std::uint64_t, 3> dropped = DroppedBytes(key);
  return (dropped[0] | dropped[1] | dropped[2]) == 0;
}

// Takes the byte `fromLow` places from the low end of word `w` out of a
// packed key: the bytes after it move up one place, a zero comes in last.
void RemoveByte(PackedKey& key, std::size_t w, unsigned fromLow) {
  const std::uint64_t x = key.part[w];
  const std::uint64_t before = fromLow == 7 ? 0 : ~std::uint64_t{0} << (8 * (fromLow + 1));
  const std::uint64_t after = (std::uint64_t{1} << (8 * fromLow)) - 1;
  const auto firstOf = [&](std::size_t v) { return v < 3 ? key.part[v] >> 56 : 0; };
  key.part[w] = (x & before) | ((x & after) << 8) | firstOf(w + 1);
  for (std::size_t v = w + 1; v < 3; ++v) key.part[v] = key.part[v] << 8 | firstOf(v + 1);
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

// The set of the bytes a key holds, each byte as a bit (its low six bits
// say which, so some share one). One substitution changes at most two bits
// of it, one insertion at most one: a cheap test that most pairs of a
// bucket fail, before the exact one. All 24 bytes are taken, in no loop
// that depends on the length: the zero padding, which every key has, puts
// the same bit into every set.
std::uint64_t ByteSet(const PackedKey& key) {
  std::uint64_t set = 0;
  for (const std::uint64_t word : key.part) {
    for (int shift = 0; shift < 64; shift += 8) set |= std::uint64_t{1} << ((word >> shift) & 63);
  }
  return set;
}

// Whether two byte sets differ in at most two bits.
bool NearSets(std::uint64_t a, std::uint64_t b) {
  std::uint64_t differ = a ^ b;
  differ &= differ - 1;  // one bit off
  differ &= differ - 1;  // and another
  return differ == 0;
}

// A spelling to be put into its bucket: its code as a number below
// 26 * 7 * 7 * 7, its length, which it is and where its key is.
struct Sounded {
  std::uint32_t bucket;
  std::uint32_t length;
  std::uint32_t spelling;
  std::uint32_t place;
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

}  // namespace

namespace {

// Soundex read letter by letter: the code so far, how many characters it
// has, and the digit of the letter before (H and W leave it as it is).
struct SoundexState {
  std::uint32_t code = 0;
  int length = 0;
  char last = 0;
  bool Done() const { return length == 4; }
  // Takes in the next byte of the text.
  void Take(char c) {
    // A..Z: the digit of each letter; '0' for the vowels and Y, '-' for H and W.
    static constexpr char kDigits[] = "0123012-02245501262301-202";
    if (!IsLetter(c)) return;
    const char digit = kDigits[c - 'A'];
    if (length == 0) {
      code = static_cast<std::uint32_t>(c);
      length = 1;
      last = digit;
      return;
    }
    if (digit == '-') return;
    if (digit != '0' && digit != last) {
      code = code << 8 | static_cast<std::uint32_t>(digit);
      ++length;
    }
    last = digit;
  }
  // The code once the text has ended: filled up with zeros, 0 for no letter.
  std::uint32_t Code() const {
    if (length == 0) return 0;
    std::uint32_t filled = code;
    for (int k = length; k < 4; ++k) filled = filled << 8 | '0';
    return filled;
  }
};

}  // namespace

std::uint32_t SoundexOf(std::string_view text) {
  SoundexState state;
  for (std::size_t at = 0; at < text.size() && !state.Done(); ++at) state.Take(text[at]);
  return state.Code();
}

std::uint32_t PackedSoundex(std::string_view key, int& letters) {
  letters = static_cast<int>(std::count_if(key.begin(), key.end(), IsLetter));
  return SoundexOf(key);
}

namespace {

// Whether two keys of lengths a <= b <= a + 1 are at most one edit apart:
// one substitution when a == b, one insertion otherwise. Some place splits
// both into a shared beginning and a shared end around the edit exactly
// when the shared beginning and end together cover the shorter key (less
// the substituted byte).
[[gnu::always_inline]] inline bool OneEditApart(const PackedKey* forwards, const PackedKey* backwards,
                                                const std::uint32_t* lengths, std::size_t shorter,
                                                std::size_t longer) {
  const std::size_t a = lengths[shorter];
  const std::size_t begin = std::min(CommonBytes(forwards[shorter], forwards[longer]), a);
  const std::size_t end = std::min(CommonBytes(backwards[shorter], backwards[longer]), a);
  return begin + end + (lengths[longer] == a ? 1 : 0) >= a;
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
  pass(items, by, sizeof(PackedKey::part) + 1, [](const Sounded& s) { return s.length; });
  pass(by, items, 26 * 343, [](const Sounded& s) { return s.bucket; });
}

// The text of a key without its blanks and punctuation, packed; false when
// nothing is left. The few bytes dropped are taken out in place, the last
// first, so that those before keep their places.
bool SqueezedKey(const PackedKey& key, PackedKey& out) {
  std::array<std::uint64_t, 3> dropped = DroppedBytes(key);
  out = key;
  for (std::size_t w = 3; w-- > 0;) {
    for (; dropped[w] != 0; dropped[w] &= dropped[w] - 1) {
      RemoveByte(out, w, static_cast<unsigned>(std::countr_zero(dropped[w])) / 8);  // the word's last dropped byte
    }
  }
  return !(out == PackedKey());
}


}  // namespace

std::vector<Join> SqueezeJoins(const Snapshot& snapshot) {
  // The squeezed text of each name that has one: first the keys that
  // squeezing leaves as they are, then those of the punctuated names.
  struct Squeezed {
    PackedKey text;
    std::size_t hash;
    std::uint32_t name;
  };
  const std::size_t n = snapshot.names.size();
  std::vector<Squeezed> squeezed;
  squeezed.reserve(n);
  std::vector<std::pair<PackedKey, std::uint32_t>> punctuated;  // keys squeezing changes
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string_view text = KeyText(snapshot.names[i]);
    if (text.empty()) continue;
    const PackedKey key = PackKey(text);
    if (SqueezesToItself(key)) {
      squeezed.push_back({key, PackedTable::Hash(key), i});  // its own squeezed text
    } else {
      punctuated.emplace_back(key, i);
    }
  }
  const std::size_t unchanged = squeezed.size();
  for (const auto& [key, name] : punctuated) {
    PackedKey text;
    if (SqueezedKey(key, text)) squeezed.push_back({text, PackedTable::Hash(text), name});
  }
  // Each squeezed text meets the key that is already that text, or the
  // first name squeezed to it.
  std::vector<Join> joins;
  PackedTable squeezedTexts(squeezed.size());
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < squeezed.size(); ++k) {
    if (k + kAhead < squeezed.size()) squeezedTexts.Prefetch(squeezed[k + kAhead].hash);
    const Squeezed& q = squeezed[k];
    const std::uint32_t met = squeezedTexts.FindOrAdd(q.text, q.hash, q.name);
    if (k >= unchanged && met != q.name) joins.push_back({q.name, met});
  }
  return joins;
}

SoundexBuckets::SoundexBuckets(const std::vector<PackedKey>& keys, const std::vector<std::uint32_t>& firstPlace) {
  std::vector<Sounded> sounded;  // the spellings with a Soundex code (four letters or more)
  sounded.reserve(firstPlace.size());
  // Keys in key order share their beginnings, and Soundex reads a text
  // from its start: a key takes up the reading of the key before where the
  // two part, from the state kept there (or has its code, when that was
  // made before they part).
  PackedKey before;
  std::array<SoundexState, 25> states;  // states[k]: before reading byte k of `before`
  std::size_t read = 0;                 // how many bytes of `before` were read
  for (std::uint32_t s = 0; s < firstPlace.size(); ++s) {
    const PackedKey& key = keys[firstPlace[s]];
    const std::uint32_t length = KeyLength(key);
    if (length == 0 || LetterCount(key) < 4) continue;
    std::size_t at = std::min(CommonBytes(before, key), read);
    if (!states[at].Done()) {
      char bytes[24];
      Unpack(key, bytes);
      SoundexState state = states[at];
      for (; at < length && !state.Done(); ++at) {
        state.Take(bytes[at]);
        states[at + 1] = state;
      }
      read = at;
      before = key;
    }
    const std::uint32_t code = states[read].Code();
    const auto digit = [&](int shift) { return ((code >> shift) & 0xFF) - '0'; };
    sounded.push_back(
        {((code >> 24) - 'A') * 343 + digit(16) * 49 + digit(8) * 7 + digit(0), length, s, firstPlace[s]});
  }
  SortByBucketAndLength(sounded);
  const std::size_t count = sounded.size();
  lengths_.resize(count);
  ids_.resize(count);
  sets_.resize(count);
  forwards_.resize(count);
  backwards_.resize(count);
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(&keys[sounded[k + kAhead].place]);
    if (k == 0 || sounded[k].bucket != sounded[k - 1].bucket) start_.push_back(static_cast<std::uint32_t>(k));
    const PackedKey& key = keys[sounded[k].place];
    lengths_[k] = sounded[k].length;
    ids_[k] = sounded[k].spelling;
    sets_[k] = ByteSet(key);
    forwards_[k] = key;
    backwards_[k] = Backwards(key, sounded[k].length);
  }
  start_.push_back(static_cast<std::uint32_t>(count));
}

void SoundexBuckets::TestPairs(std::vector<Join>& joins) {
  // The joins are gathered here and handed over at the end: the callers'
  // lists may share a cache line, which two threads writing at once would
  // pass to and fro.
  std::vector<Join> found;
  const std::size_t buckets = start_.size() - 1;
  for (;;) {
    const std::size_t first = next_.fetch_add(kBucketsTaken, std::memory_order_relaxed);
    if (first >= buckets) break;
    const std::size_t last = std::min(first + kBucketsTaken, buckets);
    // Within a bucket, the keys whose lengths are at most one apart.
    for (std::size_t i = first; i < last; ++i) {
      const std::size_t end = start_[i + 1];
      for (std::size_t x = start_[i]; x < end; ++x) {
        const std::uint32_t most = lengths_[x] + 1;
        const std::uint64_t set = sets_[x];
        for (std::size_t y = x + 1; y < end && lengths_[y] <= most; ++y) {
          if (NearSets(set, sets_[y]) && OneEditApart(forwards_.data(), backwards_.data(), lengths_.data(), x, y)) {
            found.push_back({ids_[x], ids_[y]});
          }
        }
      }
    }
  }
  joins.insert(joins.end(), found.begin(), found.end());
}

}  // namespace k4
