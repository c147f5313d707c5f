// KESTRL4A's sort: the Shell sort over the whole table in memory. An
// exchange moves the name text, the use count and the name number of two
// positions together; the links are still all 0 and stay where they are.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ordering/ordering.h"
#include "platform/ascii.h"
#include "shell_sort.h"

namespace k4 {

namespace {

unsigned char KeyByte(char c) {
  return static_cast<unsigned char>(AsciiUpper(c));
}

// The first 8 bytes of a text's sort key as one number, high byte first and
// 0 after the key's end: numbers that differ order their keys as
// CompareKeys does; equal numbers leave it to the whole keys.
std::uint64_t KeyPrefix(const std::string& text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix <<= 8;
    if (i < text.size()) prefix |= KeyByte(text[i]);
  }
  return prefix;
}

// CompareKeys(SortKey(a), SortKey(b)) > 0, without making the keys.
bool KeyGreater(const std::string& a, const std::string& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = KeyByte(a[i]), y = KeyByte(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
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

  // The sort moves only small places that point at the entries, which stay
  // where they are until it is done. Every comparison has the outcome it
  // has on the keys themselves, so the exchanges, and the order left among
  // equal keys, are those of the Shell sort over the entries.
  std::vector<Place> places(static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) places[k] = Place{KeyPrefix(table.texts[k]), k};

  ShellSort(
      n,
      [&](int a, int b) {
        const Place& x = places[a];
        const Place& y = places[b];
        if (x.prefix != y.prefix) return x.prefix > y.prefix;
        return KeyGreater(table.texts[x.from], table.texts[y.from]);
      },
      [&](int a, int b) { std::swap(places[a], places[b]); });

  // Each entry to the position its place ended at, cycle by cycle, in
  // place: position k takes the entry from places[k].from.
  for (int start = 1; start <= n; ++start) {
    if (places[start].from == 0 || places[start].from == start) continue;
    std::string text = std::move(table.texts[start]);
    const std::int16_t uses = table.uses[start], number = table.numbers[start];
    int k = start;
    for (;;) {
      const int from = places[k].from;
      places[k].from = 0;  // done
      if (from == start) {
        table.texts[k] = std::move(text);
        table.uses[k] = uses;
        table.numbers[k] = number;
        break;
      }
      table.texts[k] = std::move(table.texts[from]);
      table.uses[k] = table.uses[from];
      table.numbers[k] = table.numbers[from];
      k = from;
    }
  }
}

}  // namespace k4
