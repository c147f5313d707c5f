// The new tree links over the sorted table. The root stays name 1 wherever
// it now sorts; each side is filled by halving the range of positions
// between a node and the bounds of its range. A candidate that already has
// a link is a node placed earlier (a bound), so it is passed over. The
// halving never reaches position N, which the last step hangs under N - 1.

#include <algorithm>

#include "ordering/ordering.h"
#include "platform/fatal.h"

namespace k4 {
namespace {

bool IsUnlinked(const NameEntry& entry) { return entry.left == 0 && entry.right == 0; }

void LinkSubtree(NameTable& table, int c, int lo, int hi) {
  const int l = (lo + c) / 2;
  const int r = (c + hi) / 2;
  const NameEntry left = table.ReadNameEntry(l);
  const NameEntry right = table.ReadNameEntry(r);
  NameEntry node = table.ReadNameEntry(c);
  const bool takeLeft = l != c && IsUnlinked(left);
  const bool takeRight = r != c && IsUnlinked(right);
  if (takeLeft) node.left = left.number;
  if (takeRight) node.right = right.number;
  table.WriteNameEntry(c, node);
  if (takeLeft) LinkSubtree(table, l, lo, c);
  if (takeRight) LinkSubtree(table, r, c, hi);
}

}  // namespace

void BuildNameTree(NameTable& table) {
  const int n = table.size();
  if (n <= 0) return;

  // Every entry is looked at, as the whole table is scanned for name 1.
  int root = 0;
  for (int k = 1; k <= n; ++k) {
    if (table.ReadNameEntry(k).number == 1 && root == 0) root = k;
  }
  if (root == 0) throw ProgramEnd(1, "error: name 1 is missing from the name table");

  LinkSubtree(table, root, 1, n);

  if (root != n) {
    NameEntry beforeLast = table.ReadNameEntry(n - 1);
    if (beforeLast.right == 0) {
      beforeLast.right = table.ReadNameEntry(n).number;
      table.WriteNameEntry(n - 1, beforeLast);
    }
  }
}

// The check of a tree as a name file holds it: the links are taken as far as
// they are in range, the roots counted by who links to whom, then one
// in-order walk from name 1 that enters no name twice, so that a cycle ends
// the branch instead of the walk.
TreeCheck CheckNameTree(std::span<const NameLinks> links, std::span<const std::string> texts, int nameCount,
                        int present) {
  TreeCheck check;
  const auto size = static_cast<std::size_t>(std::max({nameCount, present, 0})) + 1;
  std::vector<NameLinks> followed(size);  // the links in range; none for a name without a record
  std::vector<int> parents(size);
  for (int k = 1; k <= present; ++k) {
    const NameLinks& given = links[static_cast<std::size_t>(k)];
    NameLinks& kept = followed[static_cast<std::size_t>(k)];
    for (const bool right : {false, true}) {
      const std::int16_t link = right ? given.right : given.left;
      if (link < 0 || link > nameCount) {
        check.faults.push_back({TreeFaultKind::kLinkRange, k, link, right});
        continue;
      }
      (right ? kept.right : kept.left) = link;
      if (link != 0) ++parents[static_cast<std::size_t>(link)];
    }
  }
  if (nameCount <= 0) return check;

  if (parents[1] != 0) check.faults.push_back({TreeFaultKind::kRoot, 1, 0, false});
  for (int k = 2; k <= present; ++k) {
    const NameLinks& node = followed[static_cast<std::size_t>(k)];
    if (parents[static_cast<std::size_t>(k)] == 0 && (node.left != 0 || node.right != 0)) {
      check.faults.push_back({TreeFaultKind::kRoot, k, 0, false});
    }
  }

  static const std::string kNoRecord;
  const auto textOf = [&](int k) -> const std::string& {
    return k <= present ? texts[static_cast<std::size_t>(k)] : kNoRecord;
  };
  std::vector<bool> seen(size);
  // The name a link leads to, or 0 when there is none or it was met before.
  const auto enter = [&](int from, bool right, int to) {
    if (to == 0) return 0;
    if (seen[static_cast<std::size_t>(to)]) {
      check.faults.push_back({TreeFaultKind::kReachedTwice, to, from, right});
      return 0;
    }
    seen[static_cast<std::size_t>(to)] = true;
    return to;
  };
  std::vector<int> stack;
  std::string previousKey;
  int previous = 0;  // the name walked last; 0 before the first
  seen[1] = true;
  int current = 1;
  while (current != 0 || !stack.empty()) {
    while (current != 0) {
      stack.push_back(current);
      current = enter(current, false, followed[static_cast<std::size_t>(current)].left);
    }
    current = stack.back();
    stack.pop_back();
    check.order.push_back(current);
    std::string key = SortKey(textOf(current));
    if (previous != 0 && CompareKeys(previousKey, key) > 0) {
      check.faults.push_back({TreeFaultKind::kOrder, current, previous, false});
    }
    previousKey = std::move(key);
    previous = current;
    current = enter(current, true, followed[static_cast<std::size_t>(current)].right);
  }
  for (int k = 1; k <= present; ++k) {
    if (!seen[static_cast<std::size_t>(k)]) check.faults.push_back({TreeFaultKind::kUnreached, k, 0, false});
  }
  return check;
}

}  // namespace k4
