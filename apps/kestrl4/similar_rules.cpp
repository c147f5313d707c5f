// The rules of similar names read from each name on its own, and the two
// that join equal texts: the keys and squeezed texts meet in one hash table.
#include "similar_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace k4 {
namespace {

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

// The set of the bytes a name's key holds, each byte as a bit (its low six
// bits say which, so some share one). One substitution changes at most two
// bits of it, one insertion at most one: a cheap test that most pairs of a
// Soundex bucket fail, before the exact one. A name's key has at most 17
// bytes, two words and the first byte of the third, all taken in no loop
// that depends on the length; the bit of the zero padding is in every set.
std::uint64_t ByteSet(const PackedKey& key) {
  static constexpr auto kBit = [] {  // each byte's bit, looked up: a shift by a variable is slower
    std::array<std::uint64_t, 256> bit{};
    for (std::size_t b = 0; b < bit.size(); ++b) bit[b] = std::uint64_t{1} << (b & 63);
    return bit;
  }();
  const auto bits = [](std::uint64_t w) {
    return (kBit[w & 255] | kBit[(w >> 8) & 255]) | (kBit[(w >> 16) & 255] | kBit[(w >> 24) & 255]) |
           (kBit[(w >> 32) & 255] | kBit[(w >> 40) & 255]) | (kBit[(w >> 48) & 255] | kBit[w >> 56]);
  };
  return bits(key.part[0]) | bits(key.part[1]) | kBit[key.part[2] >> 56] | 1;
}

// Names keyed by their squeezed texts, for meeting equal ones: open
// addressing over the names' indices. A slot holds a check of 32 bits from
// the hash and 1 + the index, so that most probes read the slot alone.
class SqueezedTable {
 public:
  explicit SqueezedTable(const NameKeys& keys) : keys_(keys) {
    std::size_t size = 64;
    while (size < 2 * keys.squeezed.size()) size *= 2;
    slots_.assign(size, 0);
  }
  // Asks for the first slot a hash probes, ahead of its turn: the slots
  // are met at random.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  // The first name stored of the squeezed text of `name`, storing `name`
  // itself when there is none.
  std::uint32_t FindOrAdd(std::uint32_t name) {
    const std::uint64_t hash = keys_.hashes[name];
    const std::uint64_t check = (hash >> 32) | 1;  // never 0: 0 is an empty slot
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
      if ((slots_[at] >> 32) != check) continue;
      const auto met = static_cast<std::uint32_t>(slots_[at] & 0xFFFFFFFFu) - 1;
      if (keys_.squeezed[met] == keys_.squeezed[name]) return met;
    }
    slots_[at] = check << 32 | (name + 1);
    return name;
  }

 private:
  const NameKeys& keys_;
  std::vector<std::uint64_t> slots_;
};

}  // namespace

std::uint32_t SoundexOf(std::string_view text) {
  // Each byte's Soundex digit, looked up: '0' for the vowels and Y, '-'
  // for H and W (which keep the digit before them), 0 for no letter.
  static constexpr auto kDigit = [] {
    std::array<unsigned char, 256> digit{};
    const char* const digits = "0123012-02245501262301-202";  // A to Z
    for (int c = 0; c < 26; ++c) digit['A' + c] = digit['a' + c] = static_cast<unsigned char>(digits[c]);
    return digit;
  }();
  const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n && kDigit[byte[at]] == 0) ++at;
  if (at == n) return 0;
  std::uint32_t code = byte[at] & ~0x20u;  // the first letter, as a capital
  unsigned last = kDigit[byte[at]];
  int length = 1;
  for (++at; at < n; ++at) {
    const unsigned digit = kDigit[byte[at]];
    if (digit == 0 || digit == '-') continue;
    if (digit != '0' && digit != last) {
      code = code << 8 | digit;
      if (++length == 4) return code;
    }
    last = digit;
  }
  for (; length < 4; ++length) code = code << 8 | '0';
  return code;
}

void ReadNameKey(std::size_t i, std::string_view stored, NameKeys& keys) {
  const std::string_view text = KeyText(stored);
  keys.lengths[i] = static_cast<std::uint8_t>(text.size());
  keys.codes[i] = NameKeys::kNoCode;
  keys.sets[i] = 0;
  const PackedKey key = PackKey(text);  // zero for no text
  keys.keys[i] = key;
  PackedKey& squeezed = keys.squeezed[i];
  if (SqueezesToItself(key) || !SqueezedKey(key, squeezed)) squeezed = key;
  keys.hashes[i] = PackedKeyHash()(squeezed);
  if (LetterCount(key) < 4) return;
  const std::uint32_t code = SoundexOf(text);
  const auto digit = [&](int shift) { return ((code >> shift) & 0xFF) - '0'; };
  keys.codes[i] = static_cast<std::uint16_t>(((code >> 24) - 'A') * 343 + digit(16) * 49 + digit(8) * 7 + digit(0));
  keys.sets[i] = ByteSet(key);
}

void ReadNameKeys(const Snapshot& snapshot, std::size_t begin, std::size_t end, NameKeys& keys) {
  for (std::size_t i = begin; i < end; ++i) {
    ReadNameKey(i, snapshot.names[i].stored, keys);
    keys.uses[i] = snapshot.names[i].uses();
  }
}

std::vector<Join> SqueezeJoins(const NameKeys& keys) {
  // Each name meets the first of its squeezed text.
  std::vector<Join> joins;
  SqueezedTable table(keys);
  const std::size_t n = keys.squeezed.size();
  constexpr std::size_t kAhead = 8;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) table.Prefetch(keys.hashes[i + kAhead]);
    if (keys.lengths[i] == 0) continue;
    const std::uint32_t met = table.FindOrAdd(i);
    if (met != i) joins.push_back({i, met});
  }
  return joins;
}

std::vector<int> SpellingUses(const NameKeys& keys, const std::vector<Join>& squeezeJoins) {
  std::vector<int> uses(keys.uses.begin(), keys.uses.end());
  // The joins by the name they meet; each such name with those that meet
  // it sorted by key, so that the names of one key lie together.
  std::vector<Join> byMet = squeezeJoins;
  std::sort(byMet.begin(), byMet.end(), [](const Join& x, const Join& y) { return x.b != y.b ? x.b < y.b : x.a < y.a; });
  std::vector<std::uint32_t> together;
  for (std::size_t k = 0; k < byMet.size();) {
    const std::uint32_t met = byMet[k].b;
    together.assign(1, met);
    for (; k < byMet.size() && byMet[k].b == met; ++k) together.push_back(byMet[k].a);
    std::sort(together.begin(), together.end(),
              [&](std::uint32_t x, std::uint32_t y) { return keys.keys[x] < keys.keys[y]; });
    for (std::size_t run = 0; run < together.size();) {
      std::size_t end = run;
      int sum = 0;
      for (; end < together.size() && keys.keys[together[end]] == keys.keys[together[run]]; ++end) {
        sum += keys.uses[together[end]];
      }
      for (; run < end; ++run) uses[together[run]] = sum;
    }
  }
  return uses;
}

}  // namespace k4
