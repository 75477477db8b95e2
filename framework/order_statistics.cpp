// Order statistics by selection (Hoare's quickselect with a Bentley-McIlroy three-way
// partition): moSelectOrderStatistic finds the values of given ranks of an array without
// sorting it. Extreme ranks come from one scan; only parts that hold requested ranks are
// partitioned further. Pending parts wait on a fixed stack in the routine's frame.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

#include "framework/series_statistics.h"
#include "runtime/missing.h"

namespace {

// Pending parts. Both parts of a split are kept only when both hold ranks; the smaller one is
// worked on at once and the larger one waits. The part being worked on is then at most half of
// the part it came from, so with d tasks waiting it holds at most n / 2^d values; since a part
// is split only when it holds at least 11 values, d never exceeds 27 for any n below 2^31 and
// any number of ranks.
constexpr int kTaskStackSize = 31;
// Positions of the smallest and of the largest value remembered by the extremes scan.
constexpr int32_t kRememberedPositions = 32;
// Parts of at most this many values are sorted by straight insertion.
constexpr int32_t kInsertionSortLimit = 10;
// Parts of at most this many values take the median of three as pivot, larger ones the
// median of three medians of three (Tukey's ninther).
constexpr int32_t kMedianOfThreeLimit = 40;

// A part of the array with the ranks that fall into it.
struct Task {
  int32_t first;  // the part is values[first..last]
  int32_t last;
  int32_t rankFirst;  // its ranks are ranks[rankFirst..rankLast]
  int32_t rankLast;
  int32_t offset;  // number of values below the part in ascending order
  double above;    // value of the rank just above the part (read only for its top rank)
};

// Where the answers go: out[i] and, when asked for, outNext[i].
struct Answers {
  double* out;
  double* outNext;

  void set(int32_t i, double value, double next) const {
    out[i] = value;
    if (outNext != nullptr) outNext[i] = next;
  }
};

// The 0-based rank that ranks[i] selects: a fractional rank selects the next whole one.
int32_t wholeRank(const double* ranks, int32_t i) {
  return static_cast<int32_t>(std::ceil(ranks[i]));
}

// The smallest or the largest value, how often it occurs and where it was first seen.
struct Extreme {
  double value = 0.0;
  int32_t count = 0;
  int32_t positions[kRememberedPositions] = {};  // ascending

  void restart(double v, int32_t i) {
    value = v;
    count = 0;
    note(i);
  }
  void note(int32_t i) {
    if (count < kRememberedPositions) positions[count] = i;
    ++count;
  }
};

struct Extremes {
  Extreme low;
  Extreme high;
  double aboveLow = 0.0;  // the smallest value above the minimum, when hasAboveLow
  bool hasAboveLow = false;
};

// One scan for the minimum (with the smallest value above it) and/or the maximum.
void scanExtremes(const double* values, int32_t n, bool wantLow, bool wantHigh, Extremes& e) {
  e.low.restart(values[0], 0);
  e.high.restart(values[0], 0);
  e.aboveLow = values[0];
  for (int32_t i = 1; i < n; ++i) {
    const double v = values[i];
    if (wantLow) {
      if (v < e.low.value) {
        e.aboveLow = e.low.value;
        e.hasAboveLow = true;
        e.low.restart(v, i);
      } else if (v == e.low.value) {
        e.low.note(i);
      } else if (v > e.low.value && (!e.hasAboveLow || v < e.aboveLow)) {
        e.aboveLow = v;
        e.hasAboveLow = true;
      }
    }
    if (wantHigh) {
      if (v > e.high.value) {
        e.high.restart(v, i);
      } else if (v == e.high.value) {
        e.high.note(i);
      }
    }
  }
}

// Swaps the values equal to the extreme to values[0..), the remembered positions first and,
// when some are left over, by a pass over the rest. Gives the size of the block formed.
int32_t gatherToFront(double* values, int32_t n, const Extreme& e) {
  int32_t block = 0;
  const int32_t remembered = std::min(e.count, kRememberedPositions);
  for (int32_t j = 0; j < remembered; ++j) {
    const int32_t p = e.positions[j];
    if (p >= block && values[p] == e.value) std::swap(values[block++], values[p]);
  }
  if (block < e.count) {
    for (int32_t i = block; i < n; ++i) {
      if (values[i] == e.value) std::swap(values[block++], values[i]);
    }
  }
  return block;
}

// Swaps the values of values[begin..n) equal to the extreme to the back of the array. The
// minimum block may have moved some of them away from their remembered positions: a position
// is taken only when it still holds the extreme, and the pass finds the others.
int32_t gatherToBack(double* values, int32_t begin, int32_t n, const Extreme& e) {
  int32_t slot = n - 1;  // next free place at the back
  for (int32_t j = std::min(e.count, kRememberedPositions) - 1; j >= 0; --j) {
    const int32_t p = e.positions[j];
    if (p >= begin && p <= slot && values[p] == e.value) std::swap(values[slot--], values[p]);
  }
  if (n - 1 - slot < e.count) {
    for (int32_t i = slot; i >= begin; --i) {
      if (values[i] == e.value) std::swap(values[i], values[slot--]);
    }
  }
  return n - 1 - slot;
}

double medianOfThree(double a, double b, double c) {
  if (a < b) {
    if (b < c) return b;
    return a < c ? c : a;
  }
  if (a < c) return a;
  return b < c ? c : b;
}

double choosePivot(const double* v, int32_t first, int32_t last) {
  const int32_t s = last - first + 1;
  const int32_t middle = first + s / 2;
  if (s <= kMedianOfThreeLimit) return medianOfThree(v[first], v[middle], v[last]);
  const int32_t eighth = s / 8;
  const int32_t quarter = s / 4;
  return medianOfThree(medianOfThree(v[first], v[first + eighth], v[first + quarter]),
                       medianOfThree(v[middle - eighth], v[middle], v[middle + eighth]),
                       medianOfThree(v[last - quarter], v[last - eighth], v[last]));
}

// Result of the three-way partition of values[first..last]: values equal to the pivot in
// [first, lessFirst) and (greaterLast, last], below it in [lessFirst, greaterFirst), above it
// in [greaterFirst, greaterLast].
struct Split {
  int32_t lessFirst;
  int32_t greaterFirst;
  int32_t greaterLast;
};

// Bentley-McIlroy partition: the left scan passes values below the pivot, the right scan
// values above it; a value equal to the pivot is swapped to its scan's end of the part. Every
// index is bounds-checked, so even values that do not compare (NaN) cannot run a scan off the
// part, and the part shrinks on every split (the pivot is one of its values).
Split partitionThreeWay(double* v, int32_t first, int32_t last, double pivot) {
  int32_t a = first;  // end of the left equal block
  int32_t b = first;  // left scan
  int32_t c = last;   // right scan
  int32_t d = last;   // start of the right equal block, less one
  for (;;) {
    while (b <= c && v[b] <= pivot) {
      if (v[b] == pivot) std::swap(v[a++], v[b]);
      ++b;
    }
    while (b <= c && v[c] >= pivot) {
      if (v[c] == pivot) std::swap(v[c], v[d--]);
      --c;
    }
    if (b > c) break;
    std::swap(v[b++], v[c--]);
  }
  return {a, b, d};
}

// Sorts a small part by straight insertion and reads its ranks off it.
void answerSmallPart(double* v, const double* ranks, const Answers& answers, const Task& t) {
  for (int32_t i = t.first + 1; i <= t.last; ++i) {
    const double x = v[i];
    int32_t j = i;
    for (; j > t.first && v[j - 1] > x; --j) v[j] = v[j - 1];
    v[j] = x;
  }
  for (int32_t i = t.rankFirst; i <= t.rankLast; ++i) {
    const int32_t p = t.first + (wholeRank(ranks, i) - t.offset);
    assert(p >= t.first && p <= t.last);
    answers.set(i, v[p], p < t.last ? v[p + 1] : t.above);
  }
}

// Works off the first task and every part split from it that holds ranks.
void selectInTasks(double* v, const double* ranks, const Answers& answers, Task task) {
  Task waiting[kTaskStackSize];
  int depth = 0;
  for (;;) {
    for (;;) {  // work on `task` until no part of it holds ranks
      if (task.last - task.first + 1 <= kInsertionSortLimit) {
        answerSmallPart(v, ranks, answers, task);
        break;
      }
      const double pivot = choosePivot(v, task.first, task.last);
      const Split split = partitionThreeWay(v, task.first, task.last, pivot);
      const int32_t below = split.greaterFirst - split.lessFirst;
      const int32_t equal = (split.lessFirst - task.first) + (task.last - split.greaterLast);
      const int32_t aboveCount = split.greaterLast - split.greaterFirst + 1;
      const int32_t largestBelowRank = task.offset + below - 1;
      const int32_t smallestAboveRank = task.offset + below + equal;

      // The values of the ranks largestBelowRank..smallestAboveRank; the two ends are scanned
      // for on demand (the one above the part is the task's own `above` when it is empty).
      bool haveLargestBelow = false;
      bool haveSmallestAbove = false;
      double largestBelow = pivot;
      double smallestAbove = task.above;
      auto rankValue = [&](int32_t k) {
        if (k == largestBelowRank) {
          if (!haveLargestBelow) {
            largestBelow = *std::max_element(v + split.lessFirst, v + split.greaterFirst);
            haveLargestBelow = true;
          }
          return largestBelow;
        }
        if (k < smallestAboveRank) return pivot;
        if (!haveSmallestAbove && aboveCount > 0) {
          smallestAbove = *std::min_element(v + split.greaterFirst, v + split.greaterLast + 1);
        }
        haveSmallestAbove = true;
        return smallestAbove;
      };

      int32_t i = task.rankFirst;
      while (i <= task.rankLast && wholeRank(ranks, i) < largestBelowRank) ++i;
      const Task lower{
          split.lessFirst, split.greaterFirst - 1, task.rankFirst, i - 1, task.offset, pivot};
      for (; i <= task.rankLast; ++i) {
        const int32_t k = wholeRank(ranks, i);
        if (k >= smallestAboveRank) break;
        answers.set(i, rankValue(k), rankValue(k + 1));
      }
      const Task upper{split.greaterFirst, split.greaterLast, i,
                       task.rankLast,      smallestAboveRank, task.above};

      const bool lowerHasRanks = lower.rankFirst <= lower.rankLast;
      const bool upperHasRanks = upper.rankFirst <= upper.rankLast;
      if (lowerHasRanks && upperHasRanks) {
        const bool lowerIsSmaller = below <= aboveCount;
        assert(depth < kTaskStackSize);
        waiting[depth++] = lowerIsSmaller ? upper : lower;
        task = lowerIsSmaller ? lower : upper;
      } else if (lowerHasRanks) {
        task = lower;
      } else if (upperHasRanks) {
        task = upper;
      } else {
        break;
      }
    }
    if (depth == 0) return;
    task = waiting[--depth];
  }
}

void answerAll(const Answers& answers, int32_t from, int32_t to, double value) {
  for (int32_t i = from; i <= to; ++i) answers.set(i, value, value);
}

}  // namespace

int32_t moSelectOrderStatistic(int32_t n, double* values, int32_t m, const double* ranks,
                               double* out, double* outNext) {
  if (n <= 0 || m <= 0 || values == nullptr || ranks == nullptr || out == nullptr) return -1;
  // Written so that a NaN rank fails every test.
  if (!(ranks[0] >= -1.0) || !(ranks[m - 1] <= static_cast<double>(n) - 1.0)) return -1;
  for (int32_t i = 1; i < m; ++i) {
    if (!(ranks[i] >= ranks[i - 1])) return -1;
  }

  const Answers answers{out, outNext};
  int32_t lo = 0;      // ranks[lo..hi] are still open
  int32_t hi = m - 1;  // (ranks are non-decreasing, so the open ones stay contiguous)
  const bool wantLow = wholeRank(ranks, lo) <= 0;
  const bool wantHigh = wholeRank(ranks, hi) >= n - 1;
  Extremes ext;
  if (wantLow || wantHigh) scanExtremes(values, n, wantLow, wantHigh, ext);

  // Rank -1 stands before the smallest value: its value and the following one are both the
  // minimum. Rank 0 is followed by the minimum again when it repeats.
  for (; lo <= hi && wholeRank(ranks, lo) <= 0; ++lo) {
    const bool minimumFollows = wholeRank(ranks, lo) < 0 || ext.low.count > 1 || !ext.hasAboveLow;
    answers.set(lo, ext.low.value, minimumFollows ? ext.low.value : ext.aboveLow);
  }
  for (; hi >= lo && wholeRank(ranks, hi) >= n - 1; --hi) {
    answers.set(hi, ext.high.value, ext.high.value);
  }
  if (lo > hi) return 0;

  // Ranks remain between the extremes: gather the blocks of extreme values at the ends.
  int32_t frontBlock = 0;
  int32_t backBlock = 0;
  if (wantLow) {
    if (ext.low.count == n) {  // every value is the minimum
      answerAll(answers, lo, hi, ext.low.value);
      return 0;
    }
    frontBlock = gatherToFront(values, n, ext.low);
  }
  if (wantHigh) {
    if (ext.high.count == n) {
      answerAll(answers, lo, hi, ext.high.value);
      return 0;
    }
    backBlock = gatherToBack(values, frontBlock, n, ext.high);
  }
  for (; lo <= hi && wholeRank(ranks, lo) < frontBlock; ++lo) {
    const bool minimumFollows = wholeRank(ranks, lo) + 1 < frontBlock;
    answers.set(lo, ext.low.value, minimumFollows ? ext.low.value : ext.aboveLow);
  }
  for (; hi >= lo && wholeRank(ranks, hi) >= n - backBlock; --hi) {
    answers.set(hi, ext.high.value, ext.high.value);
  }
  if (lo > hi) return 0;

  // The top rank of the first task is followed by the maximum block when there is one; without
  // it the task reaches rank n - 1, which never gets here, and `above` is never read.
  const double aboveFirstTask = backBlock > 0 ? ext.high.value : kRtMissing;
  selectInTasks(values, ranks, answers,
                Task{frontBlock, n - 1 - backBlock, lo, hi, frontBlock, aboveFirstTask});
  return 0;
}
