// The tree check: one small tree for each fault, the order the faults come
// in, and every tree BuildNameTree makes up to 64 names found sound, walked
// in sorted order.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "ordering/ordering.h"

namespace k4 {

void PrintTo(const TreeFault& f, std::ostream* os) {
  static const char* const kKinds[] = {"link-range", "root", "reached-twice", "unreached", "order"};
  *os << kKinds[static_cast<int>(f.kind)] << " at " << f.name << " (other " << f.other << ", "
      << (f.right ? "right" : "left") << ")";
}

namespace {

using K = TreeFaultKind;

// Name k of the tree: its links and its text, for k = 1..present.
struct Node {
  std::int16_t left, right;
  std::string text;
};

struct Case {
  const char* what;
  int nameCount;
  std::vector<Node> nodes;  // names 1..present
  std::vector<TreeFault> faults;
  std::vector<int> order;
};

TreeCheck Check(const std::vector<Node>& nodes, int nameCount) {
  std::vector<NameLinks> links(1);
  std::vector<std::string> texts(1);
  for (const Node& n : nodes) {
    links.push_back({n.left, n.right});
    texts.push_back(n.text);
  }
  return CheckNameTree(links, texts, nameCount, static_cast<int>(nodes.size()));
}

const std::vector<Case> kCases = {
    {"sound", 3, {{2, 3, "Baker"}, {0, 0, "Adams"}, {0, 0, "Carter"}}, {}, {2, 1, 3}},
    {"link -1, not followed", 3, {{2, 3, "Baker"}, {0, 0, "Adams"}, {-1, 0, "Carter"}},
     {{K::kLinkRange, 3, -1, false}}, {2, 1, 3}},
    {"link N + 1, not followed", 3, {{2, 3, "Baker"}, {0, 4, "Adams"}, {0, 0, "Carter"}},
     {{K::kLinkRange, 2, 4, true}}, {2, 1, 3}},
    {"both links of the root out of range, left first", 2, {{-32768, 3, "Baker"}, {0, 0, "Adams"}},
     {{K::kLinkRange, 1, -32768, false}, {K::kLinkRange, 1, 3, true}, {K::kUnreached, 2}}, {1}},
    {"a link to a name in range without a record: walked with no text", 4,
     {{2, 3, "Baker"}, {0, 0, "Adams"}, {0, 4, "Carter"}}, {{K::kOrder, 4, 3}}, {2, 1, 3, 4}},
    {"a second root heads a tree of its own", 5,
     {{2, 3, "Baker"}, {0, 0, "Adams"}, {0, 0, "Carter"}, {0, 5, "Davis"}, {0, 0, "Evans"}},
     {{K::kRoot, 4}, {K::kUnreached, 4}, {K::kUnreached, 5}}, {2, 1, 3}},
    {"a name without links that nothing reaches is no root", 4,
     {{2, 3, "Baker"}, {0, 0, "Adams"}, {0, 0, "Carter"}, {0, 0, "Davis"}}, {{K::kUnreached, 4}}, {2, 1, 3}},
    {"a cycle back to the root, after a bad link", 3, {{2, 3, "Baker"}, {0, 0, "Adams"}, {-1, 1, "Carter"}},
     {{K::kLinkRange, 3, -1, false}, {K::kRoot, 1}, {K::kReachedTwice, 1, 3, true}}, {2, 1, 3}},
    {"two links to one name", 3, {{2, 3, "Baker"}, {0, 0, "Adams"}, {2, 0, "Carter"}},
     {{K::kReachedTwice, 2, 3, false}}, {2, 1, 3}},
    {"a name its own child", 2, {{2, 0, "Baker"}, {2, 0, "Adams"}}, {{K::kReachedTwice, 2, 2, false}}, {2, 1}},
    {"out of order", 3, {{2, 3, "Baker"}, {0, 0, "Adams"}, {0, 0, "Able"}}, {{K::kOrder, 3, 1}}, {2, 1, 3}},
    {"every step out of order", 3, {{2, 3, "Baker"}, {0, 0, "Carter"}, {0, 0, "Able"}},
     {{K::kOrder, 1, 2}, {K::kOrder, 3, 1}}, {2, 1, 3}},
    // By the key, "de Vries" sorts before "Dixon" although its first byte is
    // higher, and "SMITH" and "Smith" are equal, neither before the other.
    {"the sort key, not the bytes", 3, {{2, 3, "Dixon"}, {0, 0, "de Vries"}, {0, 0, "Dixon"}}, {}, {2, 1, 3}},
    {"equal keys", 2, {{0, 2, "Smith"}, {0, 0, "SMITH"}}, {}, {1, 2}},
    {"lower-case letters sort as capitals, among the other bytes", 2, {{0, 2, "a"}, {0, 0, "["}}, {}, {1, 2}},
    {"a capital after the same lower-case letter's bytes", 2, {{0, 2, "["}, {0, 0, "a"}},
     {{K::kOrder, 2, 1}}, {1, 2}},
    {"no names", 0, {}, {}, {}},
    {"a count of 0 checks the links only", 0, {{1, 0, "Adams"}}, {{K::kLinkRange, 1, 1, false}}, {}},
    {"names counted but none present: name 1 is walked", 2, {}, {}, {1}},
};

TEST(CheckNameTree, EachFaultOnASmallTree) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const TreeCheck check = Check(c.nodes, c.nameCount);
    EXPECT_EQ(check.faults, c.faults);
    EXPECT_EQ(check.order, c.order);
  }
}

// The text of position k of a sorted table: ascending by key, in mixed case
// so that the key, not the bytes, puts them in order ("aZ" before "Ba").
std::string SortedText(int k) {
  const int i = k - 1;
  std::string text(2, ' ');
  text[0] = static_cast<char>((i / 26) % 2 == 0 ? 'a' + i / 26 : 'A' + i / 26);
  text[1] = static_cast<char>((i % 26) % 2 == 0 ? 'A' + i % 26 : 'a' + i % 26);
  return text;
}

TEST(CheckNameTree, EveryTreeBuildNameTreeMakesIsSound) {
  for (int n = 0; n <= 64; ++n) {
    for (int root = 1; root <= std::max(n, 1); ++root) {
      SCOPED_TRACE("names " + std::to_string(n) + ", name 1 at " + std::to_string(root));
      // Name numbers by position: 1 at `root`, the others in turn, reversed
      // so that numbers and positions differ.
      std::vector<int> numbers;
      for (int k = n; k >= 2; --k) numbers.push_back(k);
      if (n > 0) numbers.insert(numbers.begin() + (root - 1), 1);
      MemoryNameTable table(n);
      for (int k = 1; k <= n; ++k) {
        table.WriteNameEntry(k, NameEntry{SortedText(k), 0, static_cast<std::int16_t>(numbers[k - 1]), 0, 0});
      }
      BuildNameTree(table);

      std::vector<NameLinks> links(static_cast<std::size_t>(n) + 1);
      std::vector<std::string> texts(static_cast<std::size_t>(n) + 1);
      for (int k = 1; k <= n; ++k) {
        const NameEntry entry = table.ReadNameEntry(k);
        links[static_cast<std::size_t>(entry.number)] = {entry.left, entry.right};
        texts[static_cast<std::size_t>(entry.number)] = entry.text;
      }
      const TreeCheck check = CheckNameTree(links, texts, n, n);
      EXPECT_EQ(check.faults, std::vector<TreeFault>{});
      EXPECT_EQ(check.order, numbers) << "the names by position";
    }
  }
}

TEST(CheckNameTree, SortedTextsAscendByKeyNotByBytes) {
  for (int k = 1; k < 64; ++k) {
    ASSERT_LT(CompareKeys(SortKey(SortedText(k)), SortKey(SortedText(k + 1))), 0) << k;
  }
  EXPECT_GT(SortedText(26), SortedText(27)) << "a byte comparison would put these the other way";
}

}  // namespace
}  // namespace k4
