// KESTRL4A's sort: the Shell sort over the whole table in memory. An
// exchange moves the name text, the use count and the name number of two
// positions together; the links are still all 0 and stay where they are.

#include <string>
#include <utility>
#include <vector>

#include "ordering/ordering.h"
#include "shell_sort.h"

namespace k4 {

void SortNameTable(MemoryNameTable& table) {
  const int n = table.size();
  if (n <= 1) return;

  // The keys are worked out once per position and travel with their
  // entries, so that a large table is not upper-cased again at every
  // comparison.
  std::vector<std::string> keys(static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) keys[k] = SortKey(table.texts[k]);

  ShellSort(
      n, [&](int a, int b) { return CompareKeys(keys[a], keys[b]) > 0; },
      [&](int a, int b) {
        std::swap(keys[a], keys[b]);
        std::swap(table.texts[a], table.texts[b]);
        std::swap(table.uses[a], table.uses[b]);
        std::swap(table.numbers[a], table.numbers[b]);
      });
}

}  // namespace k4
