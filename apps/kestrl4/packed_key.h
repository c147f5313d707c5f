// A name's sort key packed into three numbers, the first byte highest, so
// that sorting, grouping and hashing by key compare numbers, not strings.
// Name texts hold at most 17 bytes and never a NUL, so the zero padding
// puts a key before every longer key it begins, as the key order does.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace k4 {

struct PackedKey {
  std::array<std::uint64_t, 3> part{};
  // Spelt out: the library's comparisons of arrays go through memcmp.
  friend bool operator==(const PackedKey& a, const PackedKey& b) {
    return ((a.part[0] ^ b.part[0]) | (a.part[1] ^ b.part[1]) | (a.part[2] ^ b.part[2])) == 0;
  }
  friend bool operator<(const PackedKey& a, const PackedKey& b) {
    if (a.part[0] != b.part[0]) return a.part[0] < b.part[0];
    if (a.part[1] != b.part[1]) return a.part[1] < b.part[1];
    return a.part[2] < b.part[2];
  }
};

// The key of a name text (the sort key: a to z upper-cased); the same
// order and equality as CompareKeys of the SortKeys.
inline PackedKey PackKey(std::string_view text) {
  unsigned char bytes[24] = {};
  const std::size_t length = text.size() < sizeof bytes ? text.size() : sizeof bytes;
  std::memcpy(bytes, text.data(), length);
  PackedKey key;
  for (std::size_t p = 0; p < 3; ++p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      unsigned char c = bytes[p * 8 + i];
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      v = v << 8 | c;
    }
    key.part[p] = v;
  }
  return key;
}

struct PackedKeyHash {
  std::size_t operator()(const PackedKey& key) const {
    std::uint64_t h = key.part[0] * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ key.part[1]) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31) ^ key.part[2]) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

}  // namespace k4
