// The in-memory sort of KESTRL4A: the order of the key, the entries moved
// whole, and the order the Shell sort leaves equal keys in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "ordering/ordering.h"
#include "sort_test_support.h"

namespace k4 {
namespace {

using test::Key;
using test::RandomNames;
using test::ReferenceShellSort;

// A loaded table: position k holds name k; uses and links carry marks that
// let a test see whether they travelled.
MemoryNameTable LoadedTable(const std::vector<std::string>& names) {
  const int n = static_cast<int>(names.size());
  MemoryNameTable table(n);
  for (int k = 1; k <= n; ++k) {
    table.WriteNameEntry(k, NameEntry{names[k - 1], static_cast<std::int16_t>(k % 20000),
                                      static_cast<std::int16_t>(k), 0, 0});
  }
  return table;
}

std::vector<std::string> Texts(const MemoryNameTable& table) {
  return {table.texts.begin() + 1, table.texts.end()};
}

struct OrderCase {
  const char* what;
  std::vector<std::string> sorted;  // the order the sort must give
};

const std::vector<OrderCase>& OrderCases() {
  static const std::vector<OrderCase> cases = {
      {"Mac and Mc", {"MacDonald", "MacKay", "Mayer", "McDonald", "Mead"}},
      {"a prefix first", {"SMITH", "SMITHE", "SMITHERS"}},
      {"de among DE", {"Dale", "de Vries", "Dean", "Debney", "DeLacy", "Dexter", "Dz"}},
      {"bytes above Z last",
       {"Able", "zeta", "Zz", "[Bracket", "\x80ngstrom", "\x8Ekerman", "\x9A" "ber", "\xFF"}},
      {"blank, apostrophe and hyphen before letters",
       {"O Neil", "O'Brien", "O-Hara", "Oakes", "OBrien"}},
      {"neighbours of the letters", {"@home", "Apple", "Zulu", "[", "`x", "{y"}},
      {"empty name first", {"", "A", "a b"}},
      {"NUL bytes, and keys alike in their first 8 bytes",
       {"A", std::string("A\0", 2), std::string("A\0\0", 3), "A\x01", "ABCDEFGH", std::string("ABCDEFGH\0", 9),
        "abcdefghA", "ABCDEFGHB", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPR"}},
  };
  return cases;
}

TEST(SortInMemory, GivesTheKeyOrderWhateverTheStartingOrder) {
  for (const OrderCase& c : OrderCases()) {
    for (unsigned seed = 0; seed < 6; ++seed) {
      std::vector<std::string> shuffled = c.sorted;
      std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
      MemoryNameTable table = LoadedTable(shuffled);
      SortNameTable(table);
      EXPECT_EQ(Texts(table), c.sorted) << c.what << ", seed " << seed;
    }
  }
}

// Sorts `names` and checks: keys in order; every entry moved whole (text,
// use count and name number together); the name numbers a permutation; the
// links left where they were; equal keys where the Shell sort leaves them.
// Returns how long the sort itself took.
std::chrono::duration<double> CheckMemorySort(const std::vector<std::string>& names) {
  const int n = static_cast<int>(names.size());
  MemoryNameTable table = LoadedTable(names);
  for (int k = 1; k <= n; ++k) {
    table.lefts[k] = static_cast<std::int16_t>(-k);
    table.rights[k] = static_cast<std::int16_t>(k % 97);
  }
  const auto started = std::chrono::steady_clock::now();
  SortNameTable(table);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  std::set<int> numbers;
  for (int k = 1; k <= n; ++k) {
    const int number = table.numbers[k];
    EXPECT_TRUE(number >= 1 && number <= n) << "position " << k;
    if (number < 1 || number > n) return took;
    numbers.insert(number);
    EXPECT_EQ(table.texts[k], names[number - 1]) << "position " << k;
    EXPECT_EQ(table.uses[k], number % 20000) << "position " << k;
    EXPECT_EQ(table.lefts[k], -k);
    EXPECT_EQ(table.rights[k], k % 97);
    if (k > 1) {
      EXPECT_LE(Key(table.texts[k - 1]), Key(table.texts[k])) << "position " << k;
    }
  }
  EXPECT_EQ(static_cast<int>(numbers.size()), n);

  std::vector<std::pair<std::string, int>> reference(static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) reference[k] = {Key(names[k - 1]), k};
  ReferenceShellSort(reference, n, [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int k = 1; k <= n; ++k) EXPECT_EQ(table.numbers[k], reference[k].second) << "position " << k;
  return took;
}

TEST(SortInMemory, RandomNamesSortWithEqualKeysWhereTheShellSortLeavesThem) {
  for (const int n : {0, 1, 2, 3, 7, 50, 51, 100, 333, 1000, 4097}) {
    SCOPED_TRACE(n);
    CheckMemorySort(RandomNames(n, static_cast<unsigned>(n) * 7 + 1));
  }
}

TEST(SortInMemory, NamesEqualButForCaseKeepTheShellSortOrder) {
  // Every one of these has the key SMITH; only the exchanges forced by the
  // other names move them, so their order tells the method apart from a
  // stable or a different unstable sort.
  CheckMemorySort({"Smith", "Adams", "SMITH", "smith", "Brown", "SmItH", "Aaron", "sMITH", "Smith",
                   "Zoe", "smiTH", "Abel"});
}

TEST(SortInMemory, LargestTable) {
  const std::chrono::duration<double> took = CheckMemorySort(RandomNames(32767, 4));
  std::cout << "in-memory sort of 32767 names: " << took.count() << " s\n";
}

}  // namespace
}  // namespace k4
