// The new tree links over the sorted table. The root stays name 1 wherever
// it now sorts; each side is filled by halving the range of positions
// between a node and the bounds of its range. A candidate that already has
// a link is a node placed earlier (a bound), so it is passed over. The
// halving never reaches position N, which the last step hangs under N - 1.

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

}  // namespace k4
