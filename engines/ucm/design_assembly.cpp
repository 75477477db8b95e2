// Assembly of the regression blocks into the two design matrices of the state-space model:
// the fixed columns (plain fixed inputs, fixed spline regressors without their last basis
// column, fixed spline seasons, the numerator columns of transfer-function inputs) and the
// random ones in the same order, with one variance group per random-input group, random
// spline regressor and random spline season.
#include <algorithm>
#include <cstring>

#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

// The blocks of one kind of term, copied side by side into a design matrix from `column` on:
// each block keeps its first `columns - drop` columns.
int32_t placeBlocks(double* design, int32_t width, int32_t column, int32_t rows, int32_t count,
                    double* const* blocks, const int32_t* columns, int32_t drop) {
  // Returns the first free column, where the next kind of term begins. With drop 1, blocks of 5
  // and 4 columns placed from column 2 fill 2..5 and 6..8, and 9 is returned.
  for (int32_t k = 0; k < count; ++k) {
    const int32_t kept = columns[k] - drop;
    // The source stride stays the full columns[k] although fewer are copied; using kept would
    // shear the rows of a block that loses its last column.
    ucmCopyBlock(design, width, column, blocks[k], columns[k], kept, rows);
    column += kept;
  }
  return column;
}

// Must be given the same drop as placeBlocks for the same kind of term, or the matrix width and
// the columns placed in it disagree.
int32_t keptColumns(int32_t count, const int32_t* columns, int32_t drop) {
  int32_t total = 0;
  for (int32_t k = 0; k < count; ++k) total += columns[k] - drop;
  return total;
}

}  // namespace

// Copies the first w columns of a row-major block with row length s into columns c..c + w - 1 of a
// target with row length a, for r rows.
void ucmCopyBlock(double* target, int32_t a, int32_t c, const double* source, int32_t s, int32_t w,
                  int32_t r) {
  // An empty block, or one that would run past the end of the target row, is skipped without any
  // signal to the caller.
  if (w <= 0 || int64_t{c} + w > a) return;
  for (int32_t t = 0; t < r; ++t)
    std::memcpy(target + int64_t{t} * a + c, source + int64_t{t} * s, sizeof(double) * w);
}

void ucmSortInts(int32_t* values, int32_t count) {
  if (count > 1) std::sort(values, values + count);
}

void ucmSortDoubles(double* values, int32_t count) {
  if (count > 1) std::sort(values, values + count);
}

// Expects the counts, blocks and start variances of the separate terms to be in d already; it adds
// the totals, both design matrices and the variance groups.
int32_t ucmStateDimensions(const uv_ucm& u, int32_t rows, HostPool* pool, UcmRegressionDesign& d) {
  // Example: 2 fixed inputs, one spline input of 5 columns, one spline season of 3 and 1 transfer
  // column give 2 + 4 + 3 + 1 = 10.
  const int32_t F = d.fixedInputCount + keptColumns(d.splineInputCount, d.splineInputColumns, 1) +
                    keptColumns(d.splineSeasonCount, d.splineSeasonColumns, 0) +
                    d.transferColumnCount;
  const int32_t R = d.randomInputCount +
                    keptColumns(d.randomSplineInputCount, d.randomSplineInputColumns, 1) +
                    keptColumns(d.randomSplineSeasonCount, d.randomSplineSeasonColumns, 0);
  const int32_t G = d.randomGroupCount + d.randomSplineInputCount + d.randomSplineSeasonCount;
  d.rows = rows;
  d.fixedColumns = F;
  d.randomColumns = R;
  d.regressionColumns = F + R;
  d.randomInputs = d.randomInputCount;
  d.nindep = u.nindep;
  d.nx = u.nx;
  d.varianceGroupCount = G;
  if (G > 0) {
    // One allocation serves two arrays of G entries: the sizes in the first half and the estimate
    // flags in the second, reached through varianceGroupEstimate. That pointer has no storage of
    // its own.
    d.varianceGroupSizes = allocateZeroed<int32_t>(pool, 2 * int64_t{G});
    d.varianceGroupStart = allocateZeroed<double>(pool, G);
    d.varianceGroupKind = allocateZeroed<int32_t>(pool, G);
    if (d.varianceGroupSizes == nullptr || d.varianceGroupStart == nullptr ||
        d.varianceGroupKind == nullptr)
      return kUcmNoMemory;
    d.varianceGroupEstimate = d.varianceGroupSizes + G;
  }
  if (F > 0) {
    d.fixedDesign = allocateZeroed<double>(pool, int64_t{rows} * F);
    if (d.fixedDesign == nullptr) return kUcmNoMemory;
    // Blocks go in the order in which F was summed, each starting where the previous one ended, so
    // the transfer columns finish exactly at column F.
    ucmCopyBlock(d.fixedDesign, F, 0, d.fixedInputValues, d.fixedInputCount, d.fixedInputCount,
                 rows);
    int32_t column = d.fixedInputCount;
    column = placeBlocks(d.fixedDesign, F, column, rows, d.splineInputCount, d.splineInputBlocks,
                         d.splineInputColumns, 1);
    column = placeBlocks(d.fixedDesign, F, column, rows, d.splineSeasonCount, d.splineSeasonBlocks,
                         d.splineSeasonColumns, 0);
    ucmCopyBlock(d.fixedDesign, F, column, d.transferValues, d.transferColumnCount,
                 d.transferColumnCount, rows);
  }
  if (R > 0) {
    d.randomDesign = allocateZeroed<double>(pool, int64_t{rows} * R);
    if (d.randomDesign == nullptr) return kUcmNoMemory;
    ucmCopyBlock(d.randomDesign, R, 0, d.randomInputValues, d.randomInputCount, d.randomInputCount,
                 rows);
    int32_t column = d.randomInputCount;
    column = placeBlocks(d.randomDesign, R, column, rows, d.randomSplineInputCount,
                         d.randomSplineInputBlocks, d.randomSplineInputColumns, 1);
    placeBlocks(d.randomDesign, R, column, rows, d.randomSplineSeasonCount,
                d.randomSplineSeasonBlocks, d.randomSplineSeasonColumns, 0);
  }
  // Variance groups: each random-input group takes the variance of its first input.
  int32_t g = 0;
  // Index of the group's first input among the random inputs: group sizes 2 and 3 give 0, then 2.
  int32_t first = 0;
  for (int32_t k = 0; k < d.randomGroupCount; ++k, ++g) {
    d.varianceGroupSizes[g] = d.randomGroupSizes[k];
    const bool inside = first < d.randomInputCount;
    // A group that starts beyond the random inputs has no input to read from, so it gets a missing
    // start value and is marked for estimation.
    d.varianceGroupStart[g] = inside ? d.randomInputVariance[first] : kRtMissing;
    d.varianceGroupEstimate[g] = inside ? d.randomInputEstimate[first] : 1;
    d.varianceGroupKind[g] = 5;
    first += d.randomGroupSizes[k];
  }
  // g runs on through all three loops, so groups follow the column order of the random design.
  // ucmStoreRandomInputVariances walks them in this same order when it writes variances back;
  // change both together.
  for (int32_t k = 0; k < d.randomSplineInputCount; ++k, ++g) {
    // One less than the block's columns, matching the last column dropped when the block was
    // placed. Seasons below keep their full width.
    d.varianceGroupSizes[g] = d.randomSplineInputColumns[k] - 1;
    d.varianceGroupStart[g] = d.randomSplineInputVariance[k];
    d.varianceGroupEstimate[g] = d.randomSplineInputEstimate[k];
    d.varianceGroupKind[g] = 17;
  }
  for (int32_t k = 0; k < d.randomSplineSeasonCount; ++k, ++g) {
    d.varianceGroupSizes[g] = d.randomSplineSeasonColumns[k];
    d.varianceGroupStart[g] = d.randomSplineSeasonVariance[k];
    d.varianceGroupEstimate[g] = d.randomSplineSeasonEstimate[k];
    d.varianceGroupKind[g] = 18;
  }
  return 0;
}
