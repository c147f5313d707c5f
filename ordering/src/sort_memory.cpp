// KESTRL4A's sort: the Shell sort over the whole table in memory. An
// exchange moves the name text, the use count and the name number of two
// positions together; the links are still all 0 and stay where they are.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ordering/ordering.h"
#include "shell_sort.h"

namespace k4 {

namespace {

// The first 8 bytes of a key as one number, high byte first and 0 after
// its end: numbers that differ order their keys as CompareKeys does; equal
// numbers leave it to the whole keys.
std::uint64_t KeyPrefix(const std::string& key) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix <<= 8;
    if (i < key.size()) prefix |= static_cast<unsigned char>(key[i]);
  }
  return prefix;
}

// What one position holds while the sort runs: the prefix of its key and
// the position its entry came from.
struct Place {
  std::uint64_t prefix;
  int from;
};

}  // namespace

void SortNameTable(MemoryNameTable& table) {
  const int n = table.size();
  if (n <= 1) return;

  // The keys are worked out once per entry and stay where they are; the
  // sort moves only small places that point at them, and the entries are
  // moved to where their places ended up once it is done. Every comparison
  // has the outcome it has on the keys themselves, so the exchanges, and
  // the order left among equal keys, are those of the Shell sort over the
  // entries.
  std::vector<std::string> keys(static_cast<std::size_t>(n) + 1);
  std::vector<Place> places(static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    keys[k] = SortKey(table.texts[k]);
    places[k] = Place{KeyPrefix(keys[k]), k};
  }

  ShellSort(
      n,
      [&](int a, int b) {
        const Place& x = places[a];
        const Place& y = places[b];
        if (x.prefix != y.prefix) return x.prefix > y.prefix;
        return CompareKeys(keys[x.from], keys[y.from]) > 0;
      },
      [&](int a, int b) { std::swap(places[a], places[b]); });

  std::vector<std::string> texts(static_cast<std::size_t>(n) + 1);
  std::vector<std::int16_t> uses(texts.size(), 0), numbers(texts.size(), 0);
  for (int k = 1; k <= n; ++k) {
    const auto from = static_cast<std::size_t>(places[k].from);
    texts[k] = std::move(table.texts[from]);
    uses[k] = table.uses[from];
    numbers[k] = table.numbers[from];
  }
  // Element 0 holds no entry and keeps whatever it held.
  texts[0] = std::move(table.texts[0]);
  uses[0] = table.uses[0];
  numbers[0] = table.numbers[0];
  table.texts = std::move(texts);
  table.uses = std::move(uses);
  table.numbers = std::move(numbers);
}

}  // namespace k4
