// A name's sort key packed into three numbers, the first byte highest, so
// that sorting, grouping and hashing by key compare numbers, not strings.
// Name texts hold at most 17 bytes and never a NUL, so the zero padding
// puts a key before every longer key it begins, as the key order does.
#pragma once

#include <array>
#include <bit>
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

// The key of a name text of at most 24 bytes (the sort key: a to z
// upper-cased); the same order and equality as CompareKeys of the SortKeys.
inline PackedKey PackKey(std::string_view text) {
  // The text's bytes as three words, first byte lowest, zeros after its
  // end. Each word is loaded straight from the text (the last one from its
  // last eight bytes, shifted down): gathering the bytes in a buffer first
  // would make the processor wait for the small stores before every load.
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
  const std::size_t n = text.size() < 24 ? text.size() : 24;
  const char* data = text.data();
  std::uint64_t words[3] = {0, 0, 0};
  const auto load = [](const char* at, std::size_t size) {
    std::uint64_t x = 0;
    std::memcpy(&x, at, size);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
  };
  if (n >= 8) {
    const std::size_t whole = n / 8, rest = n % 8;
    for (std::size_t p = 0; p < whole; ++p) words[p] = load(data + 8 * p, 8);
    if (rest != 0) words[whole] = load(data + n - 8, 8) >> (8 * (8 - rest));
  } else if (n >= 4) {
    words[0] = load(data, 4) | load(data + n - 4, 4) << (8 * (n - 4));
  } else {
    for (std::size_t i = 0; i < n; ++i) words[0] |= std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  PackedKey key;
  for (std::size_t p = 0; p < 3; ++p) {
    std::uint64_t x = words[p];
    // Eight bytes at once: the high bit of each byte of `small` says a to z
    // (bytes of 128 on never are: their own high bit clears it).
    const std::uint64_t low7 = x & (0x7F * kOnes);
    const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
    const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t small = fromA & ~pastZ & ~x & (0x80 * kOnes);
    x -= small >> 2;  // 0x20 off each small letter
    key.part[p] = __builtin_bswap64(x);  // the first byte highest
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
