// The Soundex rule: names of one code put into buckets, by length within
// one, so that a pair is tested only when both share a code and their
// lengths are at most one apart, each test a few operations on packed keys.
#include <algorithm>
#include <array>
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

// The pairs of one bucket, in order of length, whose keys are at most one
// edit apart, added to `found`.
void TestBucket(const std::uint32_t* lengths, const std::uint64_t* sets, const PackedKey* keys,
                const std::uint32_t* ids, std::size_t count, std::vector<Join>& found) {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t most = lengths[x] + 1;
    const std::uint64_t set = sets[x];
    for (std::size_t y = x + 1; y < count && lengths[y] <= most; ++y) {
      if (NearSets(set, sets[y]) && OneEditApart(keys[x], keys[y], lengths[y] == lengths[x])) {
        found.push_back({ids[x], ids[y]});
      }
    }
  }
}

}  // namespace

SoundexBuckets::SoundexBuckets(const NameKeys& keys, std::size_t shares)
    : keys_(keys), shares_(std::max<std::size_t>(shares, 1)), counts_(shares_, std::vector<std::uint32_t>(kBuckets)) {}

void SoundexBuckets::CountShare(std::size_t k) {
  std::vector<std::uint32_t>& counts = counts_[k];
  for (std::size_t i = ShareBegin(k); i < ShareBegin(k + 1); ++i) {
    if (keys_.codes[i] != NameKeys::kNoCode) ++counts[keys_.codes[i]];
  }
}

void SoundexBuckets::Place() {
  start_.resize(kBuckets + 1);
  std::uint32_t placed = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    start_[b] = placed;
    for (std::vector<std::uint32_t>& counts : counts_) {
      const std::uint32_t count = counts[b];
      counts[b] = placed;
      placed += count;
    }
  }
  start_[kBuckets] = placed;
  entries_ = KeyColumn<Entry>(placed);  // not zeroed: FillShare writes every entry
}

void SoundexBuckets::FillShare(std::size_t k) {
  std::vector<std::uint32_t>& next = counts_[k];
  for (std::size_t i = ShareBegin(k); i < ShareBegin(k + 1); ++i) {
    const std::uint16_t code = keys_.codes[i];
    if (code != NameKeys::kNoCode) {
      entries_[next[code]++] = {keys_.sets[i], keys_.keys[i], keys_.lengths[i], static_cast<std::uint32_t>(i)};
    }
  }
}

void SoundexBuckets::TestPairs(std::vector<Join>& joins) {
  // The joins are gathered here and handed over at the end: the callers'
  // lists may share a cache line, which two threads writing at once would
  // pass to and fro.
  std::vector<Join> found;
  // The buckets taken are copied out, each in order of length: the lengths
  // and byte sets, which most tests read alone, apart from the keys. A
  // bucket holds its names in number order, which one counting pass by
  // bucket and length keeps.
  constexpr std::size_t kLengths = NameText::kMost + 1;
  std::vector<std::uint32_t> lengths, ids;
  std::vector<std::uint64_t> sets;
  std::vector<PackedKey> keys;
  for (;;) {
    const std::size_t first = next_.fetch_add(kBucketsTaken, std::memory_order_relaxed);
    if (first >= kBuckets) break;
    const std::size_t last = std::min(first + kBucketsTaken, kBuckets);
    const std::uint32_t from = start_[first], count = start_[last] - from;
    lengths.resize(count);
    ids.resize(count);
    sets.resize(count);
    keys.resize(count);
    for (std::size_t b = first; b < last; ++b) {
      const std::uint32_t begin = start_[b], end = start_[b + 1];
      if (begin == end) continue;
      std::array<std::uint32_t, kLengths> place{};
      for (std::uint32_t k = begin; k < end; ++k) ++place[entries_[k].length];
      for (std::uint32_t length = 0, placed = begin - from; length < kLengths; ++length) {
        const std::uint32_t n = place[length];
        place[length] = placed;
        placed += n;
      }
      for (std::uint32_t k = begin; k < end; ++k) {
        const Entry& entry = entries_[k];
        const std::uint32_t at = place[entry.length]++;
        lengths[at] = entry.length;
        ids[at] = entry.name;
        sets[at] = entry.set;
        keys[at] = entry.key;
      }
    }
    for (std::size_t b = first; b < last; ++b) {
      const std::uint32_t begin = start_[b] - from;
      TestBucket(lengths.data() + begin, sets.data() + begin, keys.data() + begin, ids.data() + begin,
                 start_[b + 1] - start_[b], found);
    }
  }
  joins.insert(joins.end(), found.begin(), found.end());
}

}  // namespace k4
