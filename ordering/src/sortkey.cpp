// The alphabetical order of names: upper-cased A to Z only, then plain byte
// order, so accented letters of the code page sort after Z.
#include <cstddef>
#include <string>

#include "ordering/ordering.h"
#include "platform/ascii.h"

namespace k4 {

std::string SortKey(const std::string& text) { return AsciiUpper(text); }

int CompareKeys(const std::string& a, const std::string& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace k4
