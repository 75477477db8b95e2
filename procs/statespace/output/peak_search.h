// The ranking of break, shock and outlier statistics for the summary tables, on the parallel
// arrays the stored-model writers keep: the peak search (one candidate per run of consecutive
// time points above a critical value) and an in-place descending sort that carries companion
// arrays along with its keys.
#pragma once

#include <cstdint>

namespace ssm {

// Reduces n keys in time order to their peaks: each run of consecutive keys strictly above
// `critical` that no missing (or otherwise non-finite) key interrupts gives one peak, the run's
// largest key at the earliest position where it occurs. A key equal to the critical value ends
// a run; a run that reaches the last key counts. The first n entries of the outputs are zeroed,
// then the peaks' keys, times (times[position]) and positions (null: not wanted) fill their
// first entries in decreasing key order. Returns the number of peaks (0 when n < 1). The
// inputs are not changed; the outputs must not overlap them.
int32_t sspRankLargest(const int32_t* times, const double* keys, int32_t n, double critical,
                       int32_t* outTimes, double* outKeys, int32_t* outPositions);

// Sorts keys[0..n) into decreasing order in place, applying every exchange to `ints` and to
// each of `doubles`, `ints2` and `ints3` that is not null, so every companion entry stays
// beside its key. No allocation, no recursion; an input already in decreasing order is left
// as it is; equal keys end in no defined order.
void sspSortDescending(int32_t* ints, double* keys, double* doubles, int32_t* ints2,
                       int32_t* ints3, int32_t n);

// The same sort with one index array.
void sspSortDescendingIndexed(int32_t* index, double* keys, int32_t n);

}  // namespace ssm
