// The Soundex rule: names of one code put into buckets, by length within
// one, so that a pair is tested only when both share a code and their
// lengths are at most one apart, each test a few operations on packed keys.
#include <algorithm>
#include <bit>
#include <cstddef>

#include "similar_rules.h"

namespace k4 {
namespace {

// How many leading bytes two packed texts share (24 when they are equal),
// without a branch: the pairs of a bucket differ at unforeseeable places.
[[gnu::always_inline]] inline std::size_t CommonBytes(const PackedKey& a, const PackedKey& b) {
  const int z0 = std::countl_zero(a.part[0] ^ b.part[0]);
  const int z1 = std::countl_zero(a.part[1] ^ b.part[1]);
  const int z2 = std::countl_zero(a.part[2] ^ b.part[2]);
  const int bits = z0 < 64 ? z0 : 64 + (z1 < 64 ? z1 : 64 + z2);
  return static_cast<std::size_t>(bits) / 8;
}

// Whether two byte sets differ in at most two bits.
bool NearSets(std::uint64_t a, std::uint64_t b) {
  std::uint64_t differ = a ^ b;
  differ &= differ - 1;  // one bit off
  differ &= differ - 1;  // and another
  return differ == 0;
}

// A name to be put into its bucket: its code as a bucket number, its
// length and its index.
struct Sounded {
  std::uint32_t bucket;
  std::uint32_t length;
  std::uint32_t name;
};

// The high bit of each byte of x that is not zero.
std::uint64_t NonzeroBytes(std::uint64_t x) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

// Whether a key is at most one edit from a key of the same length (one
// substitution: at most one byte differs), or from one a byte longer (one
// insertion: the bytes before the first place where the two differ and
// those after the last place where they differ once the longer is moved
// up a byte cover the shorter). Keys are padded with zeros, which no text
// holds, so padding never passes for a byte of the text.
[[gnu::always_inline]] inline bool OneEditApart(const PackedKey& shorter, const PackedKey& longer, bool sameLength) {
  if (sameLength) {
    const std::uint64_t d0 = NonzeroBytes(shorter.part[0] ^ longer.part[0]);
    const std::uint64_t d1 = NonzeroBytes(shorter.part[1] ^ longer.part[1]);
    const std::uint64_t d2 = NonzeroBytes(shorter.part[2] ^ longer.part[2]);
    const int words = (d0 != 0) + (d1 != 0) + (d2 != 0);
    const std::uint64_t d = d0 | d1 | d2;
    return words <= 1 && (d & (d - 1)) == 0;
  }
  const std::size_t first = CommonBytes(shorter, longer);
  std::uint64_t moved[3];
  for (std::size_t w = 0; w < 3; ++w) {
    moved[w] = shorter.part[w] ^ (longer.part[w] << 8 | (w + 1 < 3 ? longer.part[w + 1] >> 56 : 0));
  }
  // One past the last byte that differs from the moved-up longer key.
  std::size_t end = 0;
  for (std::size_t w = 0; w < 3; ++w) {
    if (moved[w] != 0) end = 8 * w + 8 - static_cast<std::size_t>(std::countr_zero(moved[w])) / 8;
  }
  return end <= first;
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

}  // namespace

SoundexBuckets::SoundexBuckets(const NameKeys& keys) {
  std::vector<Sounded> sounded;  // the names with a Soundex code (four letters or more)
  const std::size_t n = keys.codes.size();
  sounded.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (keys.codes[i] != NameKeys::kNoCode) sounded.push_back({keys.codes[i], keys.lengths[i], i});
  }
  SortByBucketAndLength(sounded);
  const std::size_t count = sounded.size();
  lengths_.resize(count);
  ids_.resize(count);
  sets_.resize(count);
  keys_.resize(count);
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) {
      __builtin_prefetch(&keys.keys[sounded[k + kAhead].name]);
      __builtin_prefetch(&keys.sets[sounded[k + kAhead].name]);
    }
    if (k == 0 || sounded[k].bucket != sounded[k - 1].bucket) start_.push_back(static_cast<std::uint32_t>(k));
    const PackedKey& key = keys.keys[sounded[k].name];
    lengths_[k] = sounded[k].length;
    ids_[k] = sounded[k].name;
    sets_[k] = keys.sets[sounded[k].name];
    keys_[k] = key;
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
          if (NearSets(set, sets_[y]) && OneEditApart(keys_[x], keys_[y], lengths_[y] == lengths_[x])) {
            found.push_back({ids_[x], ids_[y]});
          }
        }
      }
    }
  }
  joins.insert(joins.end(), found.begin(), found.end());
}

}  // namespace k4
