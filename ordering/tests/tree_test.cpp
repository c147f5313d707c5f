// The tree links: the worked shapes for seven names, the smallest tables,
// and on tables of every size a search tree rooted at name 1 that holds
// every name once and stays shallow. Both stores give the same links.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dbfiles/nametable.h"
#include "ordering/ordering.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

const std::string kDir = "C:\\TVR\\DATA\\";

// A sorted table of n names with name 1 at position `root` and the other
// numbers spread over the remaining positions, so that a link holding a
// position instead of a number is seen.
std::vector<int> NumbersWithRootAt(int n, int root, unsigned seed) {
  std::vector<int> others(static_cast<std::size_t>(n - 1));
  std::iota(others.begin(), others.end(), 2);
  std::shuffle(others.begin(), others.end(), std::mt19937(seed));
  others.insert(others.begin() + (root - 1), 1);
  return others;
}

// The text at position k, in key order by position as a sorted table has it.
std::string TextAt(int k) {
  const std::string digits = std::to_string(k);
  return "N" + std::string(5 - digits.size(), '0') + digits;
}

void Fill(NameTable& table, const std::vector<int>& numbers) {
  for (int k = 1; k <= table.size(); ++k) {
    table.WriteNameEntry(k, NameEntry{TextAt(k), static_cast<std::int16_t>(k % 4000),
                                      static_cast<std::int16_t>(numbers[k - 1]), 0, 0});
  }
}

std::vector<std::pair<int, int>> Links(NameTable& table) {
  std::vector<std::pair<int, int>> links;
  for (int k = 1; k <= table.size(); ++k) {
    const NameEntry entry = table.ReadNameEntry(k);
    links.emplace_back(entry.left, entry.right);
  }
  return links;
}

struct SevenCase {
  int root;
  // For positions 1 to 7: the positions whose name numbers the left and
  // right link receive, 0 for none.
  std::vector<std::pair<int, int>> childPositions;
};

const std::vector<SevenCase> kSevenCases = {
    {4, {{0, 0}, {1, 3}, {0, 0}, {2, 5}, {0, 6}, {0, 7}, {0, 0}}},
    {1, {{0, 4}, {0, 3}, {0, 0}, {2, 5}, {0, 6}, {0, 7}, {0, 0}}},
    {7, {{0, 0}, {1, 3}, {0, 0}, {2, 5}, {0, 6}, {0, 0}, {4, 0}}},
};

TEST(BuildNameTree, SevenNamesTakeTheWorkedShapes) {
  for (const SevenCase& c : kSevenCases) {
    SCOPED_TRACE(c.root);
    const std::vector<int> numbers = NumbersWithRootAt(7, c.root, 5);
    std::vector<std::pair<int, int>> expected;
    auto number = [&](int position) { return position == 0 ? 0 : numbers[position - 1]; };
    for (const auto& [left, right] : c.childPositions) expected.emplace_back(number(left), number(right));

    MemoryNameTable memory(7);
    Fill(memory, numbers);
    BuildNameTree(memory);
    EXPECT_EQ(Links(memory), expected) << "in memory";

    MemoryFileServices files;
    WorkFileNameTable work(files, kDir, 7);
    Fill(work, numbers);
    BuildNameTree(work);
    EXPECT_EQ(Links(work), expected) << "in the work file";
  }
}

TEST(BuildNameTree, SmallestTables) {
  struct Case {
    std::vector<int> numbers;  // by position
    std::vector<std::pair<int, int>> links;
  };
  const std::vector<Case> cases = {
      {{1}, {{0, 0}}},
      {{1, 2}, {{0, 2}, {0, 0}}},  // name 1 first: the other hangs right
      {{2, 1}, {{0, 0}, {2, 0}}},  // name 1 last: the other hangs left
  };
  for (const Case& c : cases) {
    MemoryNameTable table(static_cast<int>(c.numbers.size()));
    Fill(table, c.numbers);
    BuildNameTree(table);
    EXPECT_EQ(Links(table), c.links) << "name numbers by position: " << ::testing::PrintToString(c.numbers);
  }
}

TEST(BuildNameTree, NoNamesLinkNothing) {
  MemoryFileServices files;
  WorkFileNameTable work(files, kDir, 0);
  BuildNameTree(work);
  EXPECT_TRUE(files.files().empty());
  MemoryNameTable memory(0);
  EXPECT_NO_THROW(BuildNameTree(memory));
}

// The tree as the name file holds it, found sound by the tree check, walked
// in the order of the positions, and no deeper than log2 n + 3.
void CheckSearchTree(MemoryNameTable& table) {
  const int n = table.size();
  std::vector<NameLinks> links(static_cast<std::size_t>(n) + 1);
  std::vector<std::string> texts(static_cast<std::size_t>(n) + 1);
  std::vector<int> byPosition;
  for (int k = 1; k <= n; ++k) {
    const auto number = static_cast<std::size_t>(table.numbers[k]);
    ASSERT_TRUE(number >= 1 && number <= static_cast<std::size_t>(n)) << "position " << k;
    links[number] = {table.lefts[k], table.rights[k]};
    texts[number] = table.texts[k];
    byPosition.push_back(table.numbers[k]);
  }
  const TreeCheck check = CheckNameTree(links, texts, n, n);
  ASSERT_TRUE(check.faults.empty()) << check.faults.size() << " faults, the first at name " << check.faults[0].name;
  ASSERT_EQ(check.order, byPosition);

  // Sound, so the descent from the root meets every name once and ends.
  int height = 0;
  std::vector<std::pair<int, int>> below = {{1, 1}};  // (name, depth)
  while (!below.empty()) {
    const auto [name, depth] = below.back();
    below.pop_back();
    height = std::max(height, depth);
    const NameLinks& node = links[static_cast<std::size_t>(name)];
    for (const int child : {int{node.left}, int{node.right}}) {
      if (child != 0) below.emplace_back(child, depth + 1);
    }
  }
  EXPECT_LE(height, std::log2(n) + 3) << "names " << n;
}

TEST(BuildNameTree, EveryNameOnceInKeyOrderAndShallow) {
  std::mt19937 rng(99);
  std::vector<int> sizes = {3, 4, 5, 6, 8, 9, 15, 16, 17, 31, 32, 33, 100, 1000, 4095, 4096, 4097, 32766, 32767};
  for (int i = 0; i < 20; ++i) sizes.push_back(std::uniform_int_distribution<int>(3, 32767)(rng));
  for (const int n : sizes) {
    for (const int root : {1, 2, (n + 1) / 2, n - 1, n, std::uniform_int_distribution<int>(1, n)(rng)}) {
      SCOPED_TRACE("names " + std::to_string(n) + ", name 1 at " + std::to_string(root));
      MemoryNameTable table(n);
      Fill(table, NumbersWithRootAt(n, root, static_cast<unsigned>(n + root)));
      BuildNameTree(table);
      CheckSearchTree(table);
      for (int k = 1; k <= n; ++k) {
        ASSERT_EQ(table.texts[k], TextAt(k));
        ASSERT_EQ(table.uses[k], k % 4000);
      }
    }
  }
}

TEST(BuildNameTree, LargestTableInBothStores) {
  const int n = 32767;
  const std::vector<int> numbers = NumbersWithRootAt(n, 12345, 1);
  MemoryNameTable memory(n);
  Fill(memory, numbers);
  auto started = std::chrono::steady_clock::now();
  BuildNameTree(memory);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::cout << "tree links of 32767 names in memory: " << took.count() << " s\n";
  CheckSearchTree(memory);

  MemoryFileServices files;
  WorkFileNameTable work(files, kDir, n);
  Fill(work, numbers);
  started = std::chrono::steady_clock::now();
  BuildNameTree(work);
  took = std::chrono::steady_clock::now() - started;
  std::cout << "tree links of 32767 names in the work file (memory files): " << took.count() << " s\n";
  EXPECT_EQ(Links(work), Links(memory));
}

}  // namespace
}  // namespace k4
