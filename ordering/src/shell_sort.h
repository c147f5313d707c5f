// The one Shell sort of both programs, over positions 1 to n of whatever the
// caller holds: the caller says when the entry at j sorts after the one at
// j + gap, and how two entries trade places. The method is not stable, and
// the order it leaves equal keys in is part of the programs' behaviour, so
// it is written exactly once.
#pragma once

namespace k4 {

template <class Greater, class Exchange>
void ShellSort(int n, Greater greater, Exchange exchange) {
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap; i <= n - 1; ++i) {
      for (int j = i - gap + 1; j >= 1; j -= gap) {
        if (!greater(j, j + gap)) break;
        exchange(j, j + gap);
      }
    }
  }
}

}  // namespace k4
