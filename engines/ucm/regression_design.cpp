// Fixed and random inputs, random-input groups and B-spline regressors over the rows of a
// span. A spline regressor's knot vector gets pads just outside the range of the observed
// values (and of the bounds the description gives), interior knots at quantiles of the
// observations or as given but kept strictly inside the observed range; every row, lead rows
// included, then gets its basis row.
#include "engines/ucm/regression_design.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/spline_season_design.h"
#include "engines/ucm/transfer_design.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/pool_slices.h"
#include "statespace/special_functions.h"
#include "statespace/vector_kernels.h"

using ssn_detail::allocateZeroed;

namespace {

// The square root of 2^-53: the relative margin by which pads and interior knots are moved.
constexpr double kKnotMargin = kRtSqrtHalfEpsilonRounded;

enum class InputKind { kFixed, kRandom, kSpline, kRandomSpline };

InputKind kindOf(const UvInputInfo& input) {
  if (input.splineType == 0) return input.Random != 0 ? InputKind::kRandom : InputKind::kFixed;
  return input.Random != 0 ? InputKind::kRandomSpline : InputKind::kSpline;
}

// The margin m of a range [lo, hi].
double marginOf(double lo, double hi) {
  return hi - lo < 1.0 ? kKnotMargin * (hi - lo) : kKnotMargin;
}

// Smallest and largest non-missing value of x[0..n) (false when there is none).
bool observedRange(const double* x, int32_t n, double* lo, double* hi) {
  bool any = false;
  for (int32_t t = 0; t < n; ++t) {
    if (rtIsMissing(x[t])) continue;
    if (!any || x[t] < *lo) *lo = x[t];
    if (!any || x[t] > *hi) *hi = x[t];
    any = true;
  }
  return any;
}

void writePads(double* knots, int32_t d, int32_t K, double lo, double hi, double m) {
  for (int32_t j = 0; j < d; ++j) {
    knots[j] = lo - m;
    knots[d + K + j] = hi + m;
  }
}

// Knots at quantiles of the observed values: the sorted non-missing values s go into the
// second half of the column buffer (missing values take no part in the order).
void quantileKnots(UvInputInfo& input, const double* x, int32_t n, double* sorted) {
  const int32_t d = input.degree;
  const int32_t K = input.nKnots;
  int32_t count = 0;
  for (int32_t t = 0; t < n; ++t)
    if (!rtIsMissing(x[t])) sorted[count++] = x[t];
  ucmSortDoubles(sorted, count);
  if (count == 0) return;
  double hi = sorted[count - 1];
  double lo = sorted[0];
  if (!rtIsMissing(input.maxInput)) hi = std::max(hi, input.maxInput);
  if (!rtIsMissing(input.minInput)) lo = std::min(lo, input.minInput);
  const double m = marginOf(lo, hi);
  writePads(input.knots, d, K, lo, hi, m);
  for (int32_t j = 0; j < K; ++j) {
    const int64_t product = int64_t{count} * (j + 1);
    const auto q = static_cast<int32_t>(static_cast<double>(product) / (K + 1));
    const double v = sorted[std::min(q, count - 1)];
    double knot = v;
    if (v == sorted[0]) {
      knot = sorted[0] + m;
    } else if (v == sorted[count - 1]) {
      knot = sorted[count - 1] - m;
    }
    input.knots[d + j] = knot;
  }
}

// Given interior knots: sorted, and those at or beyond the observed range moved inside it.
void givenKnots(UvInputInfo& input, const double* x, int32_t n) {
  const int32_t d = input.degree;
  const int32_t K = input.nKnots;
  double xmin = 0.0;
  double xmax = 0.0;
  if (!observedRange(x, n, &xmin, &xmax)) return;
  double hi = xmax;
  double lo = xmin;
  if (!rtIsMissing(input.maxInput)) hi = std::max(hi, input.maxInput);
  if (!rtIsMissing(input.minInput)) lo = std::min(lo, input.minInput);
  writePads(input.knots, d, K, lo, hi, marginOf(lo, hi));
  ucmSortDoubles(input.knots + d, K);
  const double m2 = xmax - xmin < 1.0 ? kKnotMargin * (xmax - xmin) : kKnotMargin;
  for (int32_t j = 0; j < K; ++j) {
    double& v = input.knots[d + j];
    if (v <= xmin) {
      v = xmin + m2;
    } else if (v >= xmax) {
      v = xmax - m2;
    }
  }
}

// Sizes of the arrays of one kind of spline term, allocated together.
struct SplineArrays {
  double** blocks = nullptr;
  int32_t* columns = nullptr;
  int32_t* index = nullptr;
  int32_t* slot = nullptr;
  double* variance = nullptr;
  int32_t* estimate = nullptr;
};

bool allocateSplineArrays(HostPool* pool, int32_t count, bool random, SplineArrays& a) {
  if (count <= 0) return true;
  a.blocks = allocateZeroed<double*>(pool, count);
  a.columns = allocateZeroed<int32_t>(pool, count);
  a.index = allocateZeroed<int32_t>(pool, 2 * int64_t{count});
  if (a.blocks == nullptr || a.columns == nullptr || a.index == nullptr) return false;
  a.slot = a.index + count;
  if (random) {
    a.variance = allocateZeroed<double>(pool, count);
    a.estimate = allocateZeroed<int32_t>(pool, 2 * int64_t{count});
    if (a.variance == nullptr || a.estimate == nullptr) return false;
    a.slot = a.estimate + count;
  }
  return true;
}

int32_t buildPlainInputs(const uv_ucm& u, const double* values, int32_t rows, int32_t width,
                         HostPool* pool, UcmRegressionDesign& design) {
  const int32_t h = design.fixedInputCount;
  const int32_t r = design.randomInputCount;
  if (h >= 1) {
    design.fixedInputIndex = allocateZeroed<int32_t>(pool, 2 * int64_t{h});
    design.fixedInputValues = allocateZeroed<double>(pool, int64_t{rows} * h);
    if (design.fixedInputIndex == nullptr || design.fixedInputValues == nullptr)
      return kUcmNoMemory;
    design.fixedInputSlot = design.fixedInputIndex + h;
    ucmCopyBlock(design.fixedInputValues, h, 0, values, width, h, rows);
    for (int32_t k = 0; k < h; ++k) design.fixedInputIndex[k] = k;
  }
  if (r >= 1) {
    design.randomInputIndex = allocateZeroed<int32_t>(pool, 2 * int64_t{r});
    design.randomInputValues = allocateZeroed<double>(pool, int64_t{rows} * r);
    design.randomInputVariance = allocateZeroed<double>(pool, r);
    design.randomInputEstimate = allocateZeroed<int32_t>(pool, r);
    if (design.randomInputIndex == nullptr || design.randomInputValues == nullptr ||
        design.randomInputVariance == nullptr || design.randomInputEstimate == nullptr)
      return kUcmNoMemory;
    design.randomInputSlot = design.randomInputIndex + r;
    ucmCopyBlock(design.randomInputValues, r, 0, values + h, width, r, rows);
    for (int32_t k = 0; k < r; ++k) {
      const UvInputInfo& input = u.inputInfo[h + k];
      design.randomInputIndex[k] = h + k;
      design.randomInputVariance[k] = input.variance;
      design.randomInputEstimate[k] = input.noest ? 0 : 1;
    }
  }
  return 0;
}

// The random-input groups from input nx on; a group whose first input is fixed is skipped.
// Random inputs that no group covers form a group of their own each, so that every random
// coefficient has a disturbance variance.
int32_t buildGroups(const uv_ucm& u, HostPool* pool, UcmRegressionDesign& design) {
  const int32_t r = design.randomInputCount;
  const int32_t capacity = std::max(u.nrandGroupSize, 0) + r;
  if (capacity == 0) return 0;
  design.randomGroupSizes = allocateZeroed<int32_t>(pool, capacity);
  if (design.randomGroupSizes == nullptr) return kUcmNoMemory;
  int32_t input = u.nx;
  int32_t covered = 0;
  for (int32_t g = 0; g < u.nrandGroupSize; ++g) {
    const int32_t size = u.randGroupSize[g];
    if (input < u.nindep && u.inputInfo[input].Random != 0 && u.inputInfo[input].splineType == 0) {
      design.randomGroupSizes[design.randomGroupCount++] = size;
      covered += size;
    }
    input += size;
  }
  for (; covered < r; ++covered) design.randomGroupSizes[design.randomGroupCount++] = 1;
  return 0;
}

int32_t buildSplineInputs(uv_ucm& u, const double* values, int32_t n, int32_t rows, int32_t width,
                          const SplineArrays& fixed, const SplineArrays& random, double* column,
                          double* work, HostPool* pool) {
  int32_t fixedCount = 0;
  int32_t randomCount = 0;
  for (int32_t i = 0; i < u.nindep; ++i) {
    UvInputInfo& input = u.inputInfo[i];
    if (input.splineType == 0) continue;
    const int32_t d = input.degree;
    const int32_t K = input.nKnots;
    const int32_t S = d + K + 1;
    const int32_t L = K + 2 * d;
    double* block = allocateZeroed<double>(pool, int64_t{rows} * S);
    if (block == nullptr) return kUcmNoMemory;
    ssnGatherStrided(column, values + i, width, rows);
    if (n >= 1) {
      if (input.nknotsGiven) {
        quantileKnots(input, column, n, column + rows);
      } else {
        givenKnots(input, column, n);
      }
    } else if (input.nknotsGiven) {
      return kUcmSplineWithoutData;
    }
    for (int32_t t = 0; t < rows; ++t)
      ucmBasisRow(column[t], d, L, input.knots, block + int64_t{t} * S, work);
    const SplineArrays& a = input.Random ? random : fixed;
    int32_t& k = input.Random ? randomCount : fixedCount;
    a.blocks[k] = block;
    a.columns[k] = S;
    a.index[k] = i;
    if (input.Random) {
      a.variance[k] = input.variance;
      a.estimate[k] = input.noest ? 0 : 1;
    }
    ++k;
  }
  return 0;
}

}  // namespace

void ucmBasisRow(double x, int32_t d, int32_t L, const double* t, double* row, double* scratch) {
  const int32_t S = L - d + 1;
  double* values = scratch;
  int32_t left = d;
  const int32_t status =
      ssnBsplineBasis(x, d, L, &left, t, values, scratch + d + 1, scratch + 2 * d + 1);
  if (status == kSsnBsplineBadArguments) return;  // a missing value: the row stays zero
  if (status == kSsnBsplineRightOfRange || (status == kSsnBsplineInside && x == t[L - 1])) {
    row[S - 1] = 1.0;
  } else if (status == kSsnBsplineLeftOfRange) {
    row[0] = 1.0;
  } else {
    for (int32_t j = 0; j <= d; ++j) row[left - d + j] = values[j];
  }
}

int32_t ucmBuildDesign(uv_ucm& u, const double* values, int32_t n, int32_t lead, HostPool* pool,
                       UcmRegressionDesign& design) {
  const int32_t rows = n + lead;
  const int32_t width = u.nindep + ucmTransferInputWidth(u);
  if (int32_t s = ucmBuildTransferColumns(u, values, rows, width, pool, design); s != 0) return s;
  if (u.nindep + u.nsplseason == 0) return 0;
  int32_t maxDegree = 0;
  int32_t maxKnots = 0;
  for (int32_t i = 0; i < u.nindep; ++i) {
    const UvInputInfo& input = u.inputInfo[i];
    switch (kindOf(input)) {
      case InputKind::kFixed:
        ++design.fixedInputCount;
        break;
      case InputKind::kRandom:
        ++design.randomInputCount;
        break;
      case InputKind::kSpline:
      case InputKind::kRandomSpline:
        (input.Random ? design.randomSplineInputCount : design.splineInputCount) += 1;
        maxDegree = std::max(maxDegree, input.degree);
        maxKnots = std::max(maxKnots, input.nKnots);
        break;
    }
  }
  const SplineSeasonNeeds seasons = ucmCountSplineSeasons(u, design);
  maxDegree = std::max(maxDegree, seasons.maxDegree);

  if (int32_t s = buildPlainInputs(u, values, rows, width, pool, design); s != 0) return s;
  if (int32_t s = buildGroups(u, pool, design); s != 0) return s;
  const int32_t splines = design.splineInputCount + design.randomSplineInputCount;
  if (splines == 0 && u.nsplseason == 0) return 0;

  SplineArrays fixed;
  SplineArrays random;
  if (!allocateSplineArrays(pool, design.splineInputCount, false, fixed) ||
      !allocateSplineArrays(pool, design.randomSplineInputCount, true, random))
    return kUcmNoMemory;
  design.splineInputBlocks = fixed.blocks;
  design.splineInputColumns = fixed.columns;
  design.splineInputIndex = fixed.index;
  design.splineInputSlot = fixed.slot;
  design.randomSplineInputBlocks = random.blocks;
  design.randomSplineInputColumns = random.columns;
  design.randomSplineInputIndex = random.index;
  design.randomSplineInputVariance = random.variance;
  design.randomSplineInputEstimate = random.estimate;
  design.randomSplineInputSlot = random.slot;

  // One work area for every spline term: the basis scratch of the largest degree, or the
  // largest spline season's layout (its constraint rows included).
  const int64_t workDoubles = std::max<int64_t>(3 * int64_t{maxDegree} + 1, seasons.workDoubles);
  double* column = allocateZeroed<double>(pool, 2 * int64_t{std::max(rows, 1)});
  double* work = allocateZeroed<double>(pool, workDoubles);
  if (column == nullptr || work == nullptr) return kUcmNoMemory;
  if (splines > 0) {
    const int32_t s =
        buildSplineInputs(u, values, n, rows, width, fixed, random, column, work, pool);
    if (s != 0) return s;
  }
  return ucmBuildSplineSeasons(u, rows, pool, work, design);
}
