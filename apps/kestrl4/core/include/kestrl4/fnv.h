// FNV-1a, 64 bits: a quick hash of short texts (similar's buckets) and a
// fingerprint of long ones (what a saved review was made of). Not for
// anything an adversary chooses.
#pragma once

#include <cstdint>
#include <string_view>

namespace k4 {

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;
inline std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash = kFnvStart) {
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

}  // namespace k4
