// Peak search and the descending sort of the summary tables. The sort is a quicksort whose
// ranges are first tried by an insertion pass on a small budget of moves: ordered and nearly
// ordered runs (common for statistics already ranked once) finish without partitioning, and a
// three-way partition keeps runs of equal keys out of the further sorting.
#include "procs/statespace/output/peak_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/missing.h"

namespace ssm {
namespace {

// The arrays that move together; keys always, the rest when not null.
struct SortArrays {
  double* keys;
  int32_t* ints;
  double* doubles;
  int32_t* ints2;
  int32_t* ints3;

  void exchange(int32_t i, int32_t j) const {
    std::swap(keys[i], keys[j]);
    if (ints != nullptr) std::swap(ints[i], ints[j]);
    if (doubles != nullptr) std::swap(doubles[i], doubles[j]);
    if (ints2 != nullptr) std::swap(ints2[i], ints2[j]);
    if (ints3 != nullptr) std::swap(ints3[i], ints3[j]);
  }
  // Exchanges the `count` entries from i with the `count` entries from j.
  void exchangeBlocks(int32_t i, int32_t j, int32_t count) const {
    for (int32_t k = 0; k < count; ++k) exchange(i + k, j + k);
  }
};

// A pending range; state 2: its last partition made no exchange across the pivot (its parts
// were already in order), 0 otherwise.
struct SortRange {
  int32_t start;
  int32_t length;
  int32_t state;
};

constexpr int32_t kStackRanges = 64;
constexpr int32_t kShortRange = 8;
constexpr int32_t kShortBudget = 64;  // more than the 21 moves 7 entries can need
constexpr int32_t kNinetherRange = 40;

// Moves each entry back past the predecessors with smaller keys, spending one unit of budget
// per exchange; false when the budget ran out before the range was sorted.
bool insertionPass(const SortArrays& s, const SortRange& r, int32_t budget) {
  const int32_t end = r.start + r.length;
  for (int32_t i = r.start + 1; i < end; ++i)
    for (int32_t j = i; j > r.start && s.keys[j] > s.keys[j - 1]; --j) {
      s.exchange(j, j - 1);
      if (--budget == 0) return false;
    }
  return true;
}

// The position among a, b, c whose key is the median (by "greater than" alone).
int32_t medianOfThree(const double* keys, int32_t a, int32_t b, int32_t c) {
  if (!(keys[a] > keys[b])) {
    if (!(keys[b] > keys[a])) return b;
    std::swap(a, b);
  }
  if (!(keys[c] > keys[b])) return b;
  if (!(keys[c] > keys[a])) return c;
  return a;
}

int32_t pivotPosition(const double* keys, int32_t lo, int32_t m) {
  const int32_t hi = lo + m - 1, mid = lo + m / 2;
  if (m <= kNinetherRange) return medianOfThree(keys, lo, mid, hi);
  const int32_t s = m / 8;
  return medianOfThree(keys, medianOfThree(keys, lo, lo + s, lo + 2 * s),
                       medianOfThree(keys, mid - s, mid, mid + s),
                       medianOfThree(keys, hi - 2 * s, hi - s, hi));
}

// Three-way partition of r around its pivot: the greater keys go to the front part, the
// smaller to the back part, the keys equal to the pivot to their final place between them.
void partition(const SortArrays& s, const SortRange& r, SortRange* greater, SortRange* smaller) {
  const int32_t lo = r.start, hi = r.start + r.length - 1;
  s.exchange(pivotPosition(s.keys, lo, r.length), lo);
  const double p = s.keys[lo];
  int32_t a = lo + 1, b = lo + 1, c = hi, d = hi, state = 2;
  for (;;) {
    for (; b <= c && !(s.keys[b] < p); ++b)
      if (!(s.keys[b] > p)) s.exchange(a++, b);
    for (; c >= b && !(s.keys[c] > p); --c)
      if (!(s.keys[c] < p)) s.exchange(c, d--);
    if (c < b) break;
    s.exchange(b++, c--);
    state = 0;
  }
  const int32_t front = std::min(a - lo, b - a);
  s.exchangeBlocks(lo, b - front, front);
  const int32_t back = std::min(d - c, hi - d);
  s.exchangeBlocks(b, hi - back + 1, back);
  *greater = {lo, b - a, state};
  *smaller = {hi - (d - c) + 1, d - c, state};
}

void sortDescending(const SortArrays& s, int32_t n) {
  if (n < 2) return;
  SortRange stack[kStackRanges];
  int32_t depth = 0;
  SortRange current{0, n, 0};
  int32_t budget = n < kShortRange ? kShortBudget : 1;
  bool insert = true;
  for (;;) {
    if (!insert) {
      SortRange greater{}, smaller{};
      partition(s, current, &greater, &smaller);
      const bool greaterLonger = greater.length > smaller.length;
      const SortRange& longer = greaterLonger ? greater : smaller;
      const SortRange& shorter = greaterLonger ? smaller : greater;
      if (depth < kStackRanges) {
        stack[depth++] = longer;
        current = shorter;
      } else {
        // Cannot happen (the shorter part is at most half its range, so the stack holds
        // fewer than 32 ranges); finish this range without a budget rather than drop a part.
        insertionPass(s, current, INT32_MAX);
        current = {0, 0, 0};
      }
    } else if (insertionPass(s, current, budget)) {
      if (depth == 0) return;
      current = stack[--depth];
    } else {
      insert = false;
      continue;
    }
    // The next range: short ones are finished by insertion, others partitioned or, when their
    // parent's partition found them in order, tried by insertion first.
    if (current.length < kShortRange) {
      insert = true;
      budget = kShortBudget;
    } else if (current.state == 0) {
      insert = false;
    } else {
      insert = true;
      budget = current.length;
    }
  }
}

bool notAValue(double key) { return rtIsMissing(key) || !std::isfinite(key); }

}  // namespace

int32_t sspRankLargest(const int32_t* times, const double* keys, int32_t n, double critical,
                       int32_t* outTimes, double* outKeys, int32_t* outPositions) {
  if (n < 1) return 0;
  std::fill(outTimes, outTimes + n, 0);
  std::fill(outKeys, outKeys + n, 0.0);
  if (outPositions != nullptr) std::fill(outPositions, outPositions + n, 0);
  int32_t count = 0;
  bool open = false;
  double largest = critical;
  for (int32_t j = 0; j < n; ++j) {
    const double key = keys[j];
    const bool above = !notAValue(key) && key > critical;
    if (!above) {
      if (open) {
        ++count;
        open = false;
        largest = critical;
      }
      continue;
    }
    open = true;
    if (key > largest) {
      outKeys[count] = key;
      outTimes[count] = times[j];
      if (outPositions != nullptr) outPositions[count] = j;
      largest = key;
    }
  }
  if (open) ++count;
  sortDescending({outKeys, outTimes, nullptr, outPositions, nullptr}, count);
  return count;
}

void sspSortDescending(int32_t* ints, double* keys, double* doubles, int32_t* ints2,
                       int32_t* ints3, int32_t n) {
  sortDescending({keys, ints, doubles, ints2, ints3}, n);
}

void sspSortDescendingIndexed(int32_t* index, double* keys, int32_t n) {
  sortDescending({keys, index, nullptr, nullptr, nullptr}, n);
}

}  // namespace ssm
