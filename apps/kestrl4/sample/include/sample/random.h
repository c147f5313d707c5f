// A small seeded generator (splitmix64) with its own integer and real draws,
// so that one seed gives the same database on every compiler and library.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace k4 {

class DemoRandom {
 public:
  explicit DemoRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), from the top 53 bits.
  double Real() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [0, n); n > 0.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Real() * static_cast<double>(n)); }
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<std::size_t>(high - low + 1))); }
  bool Chance(double p) { return Real() < p; }
  // Skewed towards the front: index i is drawn with a weight falling off like
  // 1/sqrt(i), as a few surnames and given names dominate a family file.
  std::size_t Skewed(std::size_t n) {
    const double u = Real();
    return static_cast<std::size_t>(u * u * static_cast<double>(n));
  }
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(i)]);
  }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

 private:
  std::uint64_t state_;
};

}  // namespace k4
