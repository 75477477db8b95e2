// Dickey-Fuller regressions accumulated as packed cross products and solved by sweeping, the
// rho and tau statistics, their probabilities and the double-root critical values.
#include "diagnose/df_regression.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "diagnose/df_distribution.h"
#include "diagnose/df_tables.h"
#include "diagnose/series_routines.h"
#include "engines/esm/weight_estimation.h"
#include "interval/packed_index.h"
#include "interval/probability.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/fp_guard.h"
#include "statespace/vector_kernels.h"

namespace {

// Pivot tolerance relative to a regressor's own sum of squares: dgsSweepRegression multiplies it
// by the diagonal before sweeping, so the collinearity test does not depend on the units of the
// series.
constexpr double kSweepFactor = 1e-12;

int32_t packedSize(int32_t order) { return order * (order + 1) / 2; }

// Deletes row and column `index` of a packed symmetric matrix of order `order`, in place.
void deletePacked(double* packed, int32_t order, int32_t index) {
  // The write position never passes the read position, which is what makes the in-place move work.
  // With order 3 and index 1 the entries (0,0), (2,0) and (2,2) move to the first three cells;
  // cells beyond the new packed size keep old values.
  int32_t out = 0;
  for (int32_t i = 0; i < order; ++i) {
    if (i == index) continue;
    for (int32_t j = 0; j <= i; ++j) {
      if (j == index) continue;
      packed[out++] = packed[ivlPackedIndex(i, j)];
    }
  }
}

bool overflowed(const double* packed, int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    // The limit is the square root of the largest double, not the largest itself, so a product of
    // two accepted entries in the later sweep stays finite.
    if (std::fabs(packed[i]) >= kRtSqrtLargestRounded) return true;
  }
  return false;
}

void clearRow(DfStatisticsRow* row) {
  row->rho = row->rhoProbability = row->tau = row->tauProbability = kRtMissing;
}

// Valid range of a set of values (false when there is none).
struct Range {
  double low = 0.0;
  double high = 0.0;
  bool any = false;
  void add(double v) {
    if (!any) {
      low = high = v;
      any = true;
    } else {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // An empty range has width 0, so it fails the same constancy tests as a series of equal values.
  double width() const { return any ? high - low : 0.0; }
};

// The coefficient table of a solved block.
void fillCoefficients(DfRegressionBlock* b) {
  const int32_t r = b->rank;
  // After the sweep the last diagonal cell holds the residual sum of squares. Rounding can push it
  // slightly below zero on a near-perfect fit, hence the floor.
  const double sse = std::max(0.0, b->swept[ivlPackedIndex(r, r)]);
  b->sse = sse;
  const double n = static_cast<double>(b->rows);
  b->sseOverN = sse / n;
  b->errorVariance = b->errorDf > 0 ? sse / static_cast<double>(b->errorDf) : kRtMissing;
  b->rootMse =
      !rtIsMissing(b->errorVariance) && b->errorVariance > 0.0 ? std::sqrt(b->errorVariance) : 0.0;
  // `kept` counts positions in the reduced swept matrix while j runs over all regressors. With
  // three regressors and column 1 dropped, j = 2 reads row 1 of the matrix.
  int32_t kept = 0;
  for (int32_t j = 0; j < b->regressors; ++j) {
    DfCoefficient& c = b->coefficients[j];
    if (b->collinear[j] == '1') {
      // A dropped regressor gets estimate 0 rather than missing, so the filter in dgsDfRegression
      // and the lag sum in dgsDfStatistics can use it as a term that contributes nothing.
      c = {0.0, kRtMissing, kRtMissing, kRtMissing, 0.0};
      continue;
    }
    // The swept last row holds the estimates, and the swept diagonal holds the inverse cross
    // products that scale the error variance.
    c.estimate = b->swept[ivlPackedIndex(r, kept)];
    const double v = rtIsMissing(b->errorVariance)
                         ? 0.0
                         : b->errorVariance * b->swept[ivlPackedIndex(kept, kept)];
    c.standardError = v > 0.0 ? std::sqrt(v) : 0.0;
    // A standard error of practically zero, which includes the case without error degrees of
    // freedom, makes the t value missing instead of dividing.
    c.tValue = c.standardError < kRtSqrtSmallestRounded ? kRtMissing : c.estimate / c.standardError;
    c.spare = kRtMissing;
    c.estimated = 1.0;
    ++kept;
  }
}

// Adds one row to the block's accumulator; false when the accumulation overflowed. The caller
// keeps the exception flags once around its rows (an FpFlagScope).
bool addRow(DfRegressionBlock* b) {
  // Only a return of 1 raises the count, so `rows` can be smaller than the number of rows offered.
  // Degrees of freedom, rho and the size checks all rest on this count.
  if (esmPackedScaledOuterRows(b->row.data(), b->order, 1.0, b->accumulator.data()) == 1) {
    ++b->rows;
  }
  return !overflowed(b->accumulator.data(), b->packedSize);
}

void startAccumulation(DfRegressionBlock* b) {
  std::fill(b->accumulator.begin(), b->accumulator.end(), 0.0);
  b->rows = 0;
}

double dependentSumOfSquares(const DfRegressionBlock& b) {
  // The dependent variable is always the last entry of a row, so its raw, uncentred sum of squares
  // is the last diagonal cell.
  return b.accumulator[ivlPackedIndex(b.regressors, b.regressors)];
}

// Solves, fills the table and the statistics; false when the sweep fails.
bool solveMain(UnitRootWork* work) {
  if (dgsSweepRegression(&work->main) != 0) return false;
  // The order is fixed: the table reads the swept matrix and the rank, and the statistics read the
  // table.
  fillCoefficients(&work->main);
  dgsDfStatistics(work);
  return true;
}

// Probability function of a family (0 rho, 1 tau) and case.
int32_t familyProbability(int32_t family, int32_t deterministic, double x, int64_t n,
                          int32_t season, double* out) {
  using Fn = int32_t (*)(double, int64_t, int32_t, double*);
  static constexpr Fn kFunctions[2][3] = {
      {dgsDfRhoProbZeroMean, dgsDfRhoProbSingleMean, dgsDfRhoProbTrend},
      {dgsDfTauProbZeroMean, dgsDfTauProbSingleMean, dgsDfTauProbTrend}};
  // Neither index is checked here; dgsDfProbabilities rejects a deterministic case outside 0..2
  // before this is reached.
  return kFunctions[family][deterministic](x, n, season, out);
}

// Probability of one statistic, with the interpolation over the log season for the seasons
// that have no approximation of their own.
double statisticProbability(int32_t family, double x, int64_t n, int32_t deterministic,
                            int32_t season) {
  if (rtIsMissing(x) || std::isnan(x)) return kRtMissing;
  // These cutoffs come before the season and size checks, so a statistic of 150 yields 0.9999 even
  // where no approximation exists.
  if (x > 100.0) return 0.9999;
  if (x < -100.0) return 0.0001;
  double p = 0.0;
  if (season == 1 || season == 2 || season == 4 || season == 6 || season == 12) {
    if (familyProbability(family, deterministic, x, n, season, &p) != 0) return kRtMissing;
    return std::min(p, 0.9999);
  }
  // The interpolation evaluates all five nodes, and the node for season 12 needs at least 24 rows.
  if (season <= 0 || n < 24) return kRtMissing;
  static constexpr int32_t kNodes[5] = {1, 2, 4, 6, 12};
  double z[5];
  for (int32_t k = 0; k < 5; ++k) {
    if (familyProbability(family, deterministic, x, n, kNodes[k], &p) != 0) return kRtMissing;
    // Interpolating normal scores instead of probabilities lets the weighted sum take any real
    // value and still map back into 0..1.
    z[k] = esmNormalQuantile(p);
  }
  // Lagrange interpolation of degree 4 in ln S on the nodes ln 1, ln 2, ln 4, ln 6, ln 12.
  const double u = std::log(static_cast<double>(season));
  double zs = 0.0;
  // The weights sum to 1 and some are negative. For season 3 they are about -0.026, 0.321, 1.000,
  // -0.321 and 0.026 on seasons 1, 2, 4, 6 and 12.
  for (int32_t k = 0; k < 5; ++k) {
    double basis = 1.0;
    for (int32_t j = 0; j < 5; ++j) {
      if (j == k) continue;
      const double lj = std::log(static_cast<double>(kNodes[j]));
      basis *= (u - lj) / (std::log(static_cast<double>(kNodes[k])) - lj);
    }
    zs += basis * z[k];
  }
  return std::clamp(ivlNormalCdf(zs), 0.0001, 0.9999);
}

// Non-seasonal regressions of one lag p into row i of the three result arrays.
void nonSeasonalLag(const double* y, int64_t n, const double* d, int32_t p, size_t i,
                    UnitRootWork* work, std::vector<double>* full) {
  // Clearing all three cases first means that every early return below leaves this lag's results
  // missing.
  for (auto& r : work->results) clearRow(&r[i]);
  work->lag = p;
  work->deterministic = 2;
  DfRegressionBlock& b = work->main;
  // Sized for the largest model: constant, time, lagged level and p lagged differences.
  dgsSizeRegressionBlock(&b, p + 3);
  // Row t needs y[t - 1] and d[t - p], so p = 0 still starts at 1. For p >= 1 the first row reads
  // d[0], which dgsAdfRegressions has set to missing.
  const int64_t first = std::max<int64_t>(p, 1);
  if (n - first < p + 3) return;
  startAccumulation(&b);
  const FpFlagScope keptFlags;  // the caller's exception flags, kept once around the rows
  double tau = 0.0;
  for (int64_t t = first; t < n; ++t) {
    // Time advances for every candidate row, even one that is not counted, so gaps in the series
    // keep their true spacing on the trend.
    tau += 1.0;
    b.row[0] = 1.0;
    b.row[1] = tau;
    b.row[2] = y[t - 1];
    for (int32_t j = 1; j <= p; ++j) b.row[2 + j] = d[t - j];
    b.row[p + 3] = d[t];
    if (!addRow(&b)) return;
  }
  b.dependentSumOfSquares = dependentSumOfSquares(b);
  // The row count must exceed the regressors of the trend model; the check is made once and covers
  // the two smaller models too.
  if (b.dependentSumOfSquares < kRtSqrtSmallestRounded || p + 3 >= b.rows) return;
  *full = b.accumulator;
  const int64_t rows = b.rows;
  // Trend, then single mean without the time variable, then zero mean without the constant.
  const int32_t deleted[3] = {-1, 1, 0};
  for (int32_t c = 2; c >= 0; --c) {
    const int32_t k = c + p + 1;
    dgsSizeRegressionBlock(&b, k);
    // Each case starts again from the full matrix. For c = 0 and p = 1 the order falls from 5 to
    // 3, leaving the lagged level, one lagged difference and the dependent variable.
    std::vector<double> reduced = *full;
    int32_t order = p + 4;
    for (int32_t step = 2; step > c; --step) {
      deletePacked(reduced.data(), order, deleted[3 - step]);
      --order;
    }
    std::copy(reduced.begin(), reduced.begin() + b.packedSize, b.accumulator.begin());
    // Sizing reset the row count to 0, so it must be restored before solving; error degrees of
    // freedom and rho use it.
    b.rows = rows;
    b.dependentSumOfSquares = dependentSumOfSquares(b);
    // Must be set before solveMain, since dgsDfStatistics uses it as the column of the lagged
    // level.
    work->deterministic = c;
    if (solveMain(work)) work->results[c][i] = work->statistics;
  }
}

}  // namespace

void dgsSizeRegressionBlock(DfRegressionBlock* block, int32_t k) {
  // Prepares a block for k regressors plus the dependent variable. All accumulated data and
  // earlier results in these arrays are lost, so call it before adding rows, never between adding
  // and solving.
  block->regressors = k;
  block->order = k + 1;
  block->packedSize = packedSize(k + 1);
  block->row.assign(k + 1, 0.0);
  block->diagonal.assign(k + 1, 0.0);
  block->pivotFlags.assign(k + 1, '0');
  block->accumulator.assign(block->packedSize, 0.0);
  block->swept.assign(block->packedSize, 0.0);
  block->collinear.assign(k, '0');
  block->coefficients.assign(k, DfCoefficient{});
  block->rank = 0;
  block->rows = 0;
  block->errorDf = 0;
}

int32_t dgsUnitRootWorkInit(int32_t setUp, int32_t regressionType, int32_t deterministicTerms,
                            int32_t season, int32_t maximumLag, int32_t lagCount,
                            const int32_t* lagList, int64_t n, UnitRootWork* work) {
  *work = UnitRootWork{};
  if (setUp == 0) return 0;
  try {
    work->regressionType = regressionType;
    work->season = season;
    // -1 asks for the default: constant only for a seasonal series, constant and trend otherwise.
    work->deterministicTerms = deterministicTerms == -1 ? (season > 1 ? 1 : 2) : deterministicTerms;
    work->lag = maximumLag;
    work->maximumLag = maximumLag;
    work->lagCount = lagCount;
    // Only the pointer is kept, so the caller's lag list must outlive the workspace's use.
    work->lagList = lagList;
    work->differencesFlag = 1;
    const int32_t p = std::max(maximumLag, 0);
    if (season > 1) {
      dgsSizeRegressionBlock(&work->auxiliary, p);
      // Holds the filtered differences (n), the filtered levels (n) and the autoregressive
      // coefficients (p), with two cells over: n = 100 and p = 3 give 205. Later calls must
      // therefore not use a longer series or a lag above maximumLag.
      work->filterBuffer.assign(static_cast<size_t>(2 * n + p + 2), 0.0);
    }
    dgsSizeRegressionBlock(&work->main, work->deterministicTerms + p + 1);
    if (lagCount >= 1) {
      for (auto& r : work->results) r.assign(static_cast<size_t>(lagCount), DfStatisticsRow{});
    }
  } catch (const std::bad_alloc&) {
    *work = UnitRootWork{};
    return 1;
  }
  return 0;
}

int32_t dgsSweepRegression(DfRegressionBlock* b) {
  const int32_t k = b->regressors;
  std::fill(b->collinear.begin(), b->collinear.end(), '0');
  // r is the number of regressors still in the model. Each pass either sweeps all r of them or
  // drops one and starts over from the accumulator, because a partial sweep has already altered
  // the matrix.
  int32_t r = k;
  for (;;) {
    // Copy the accumulator and delete the rows and columns of the dropped regressors.
    std::copy(b->accumulator.begin(), b->accumulator.end(), b->swept.begin());
    int32_t order = k + 1;
    // Going from the highest index down keeps the lower indices valid, as deleting a column shifts
    // only those after it.
    for (int32_t j = k - 1; j >= 0; --j) {
      if (b->collinear[j] == '1') deletePacked(b->swept.data(), order--, j);
    }
    std::fill(b->pivotFlags.begin(), b->pivotFlags.end(), '0');
    // The diagonal is saved before any sweep, since each sweep changes the remaining pivots and
    // the tolerance must refer to the original sizes.
    for (int32_t i = 0; i <= r; ++i) b->diagonal[i] = b->swept[ivlPackedIndex(i, i)];
    int32_t failing = -1;
    for (int32_t i = 0; i < r; ++i) {
      // The block's row buffer serves as scratch space here, so its contents do not survive a
      // solve.
      ssnPackedSweep(b->swept.data(), i, r + 1, b->pivotFlags.data(), b->row.data(),
                     kSweepFactor * b->diagonal[i]);
      if (b->pivotFlags[i] != '1') {
        failing = i;
        break;
      }
    }
    if (failing < 0) break;
    // The first remaining regressor has nothing before it to be collinear with; its failure means
    // that its own pivot is unusable, and the solve is given up.
    if (failing == 0) return -1;
    // Mark the failing regressor, counted among all k.
    int32_t kept = -1;
    for (int32_t j = 0; j < k; ++j) {
      if (b->collinear[j] == '1') continue;
      // Translates a position among the kept regressors into one among all k. With column 1 of
      // four already dropped, failing position 2 is column 3.
      if (++kept == failing) {
        b->collinear[j] = '1';
        break;
      }
    }
    --r;
  }
  b->rank = r;
  // Dropped regressors do not cost a degree of freedom.
  b->errorDf = b->rows - r;
  return 0;
}

double dgsGuardedDivide(double a, double b) {
  if (rtIsMissing(a) || rtIsMissing(b)) return kRtMissing;
  if (rtRatioOverflows(a, b)) {
    if (a == 0.0) return 0.0;
    if (b == 0.0) return kRtMissing;
    return rtMissingFromChar(a * b > 0.0 ? u'I' : u'M');
  }
  return a / b;
}

void dgsDfStatistics(UnitRootWork* work) {
  const DfRegressionBlock& b = work->main;
  const int32_t c = work->deterministic;
  // The deterministic columns come first, so their number is also the index of the lagged level.
  const DfCoefficient& level = b.coefficients[c];
  double gamma = level.estimate;
  double tau = level.tValue;
  // With the flag at 0 the dependent variable is the level itself, so the coefficient is tested
  // against 1, not 0, and the table's t value does not apply. An estimate of 0.9 with standard
  // error 0.05 gives gamma -0.1 and tau -2.
  if (work->differencesFlag == 0) {
    gamma = level.estimate - 1.0;
    tau = dgsGuardedDivide(gamma, level.standardError);
  }
  // Rho is corrected for the lagged differences: gamma -0.1 with lag coefficients 0.3 and 0.2
  // becomes -0.2, and 100 rows give rho -20. Seasonal models skip this because their levels were
  // already filtered. Tau is not rescaled.
  if (work->season == 1 && work->lag >= 1) {
    double sum = 0.0;
    for (int32_t i = 1; i <= work->lag; ++i) {
      const double phi = b.coefficients[c + i].estimate;
      if (!rtIsMissing(phi)) sum += phi;
    }
    gamma = dgsGuardedDivide(gamma, 1.0 - sum);
  }
  DfStatisticsRow& row = work->statistics;
  row.rho = rtIsMissing(gamma) ? kRtMissing : static_cast<double>(b.rows) * gamma;
  row.tau = tau;
  dgsDfProbabilities(&row, b.rows, c, work->season);
}

void dgsDfProbabilities(DfStatisticsRow* row, int64_t rows, int32_t deterministic, int32_t season) {
  // Unsupported combinations return with the probabilities left as they were, not set to missing.
  if (season > 12 || deterministic < 0 || deterministic > 2 || rows < 0 ||
      (deterministic == 2 && season > 1)) {
    return;
  }
  row->rhoProbability = statisticProbability(0, row->rho, rows, deterministic, season);
  row->tauProbability = statisticProbability(1, row->tau, rows, deterministic, season);
}

int32_t dgsAdfRegressions(const double* y, int64_t n, UnitRootWork* work, double* differences) {
  // The whole list is checked before anything is computed, so a negative lag leaves the results
  // untouched.
  for (int32_t l = 0; l < work->lagCount; ++l) {
    if (work->lagList[l] < 0) return kDgsDfBadArgument;
  }
  if (work->lagCount < 0) return kDgsDfBadArgument;
  if (work->season > 1) {
    const int32_t c0 = work->deterministicTerms;
    for (int32_t l = 0; l < work->lagCount; ++l) {
      const int32_t p = work->lagList[l];
      work->lag = p;
      // Must agree with the branch in dgsDfRegression: without lags it regresses the level, with
      // lags the filtered difference.
      work->differencesFlag = p >= 1 ? 1 : 0;
      // Seasonal models have no trend case, so the third result array is not written here.
      for (int32_t c = std::min(c0, 1); c >= 0; --c) {
        work->deterministic = c;
        // Both blocks are resized for each case, as dgsDfRegression takes its regressor count from
        // the main block and expects the auxiliary one to hold p.
        dgsSizeRegressionBlock(&work->auxiliary, p);
        dgsSizeRegressionBlock(&work->main, c + p + 1);
        const int32_t status = dgsDfRegression(y, n, work, differences);
        if (status == 0) {
          work->results[c][l] = work->statistics;
        } else {
          // A failed regression only blanks its own cell; the other lags and cases go on and the
          // function still returns success.
          clearRow(&work->results[c][l]);
        }
      }
    }
    return kDgsDfOk;
  }
  if (n < 2) return kDgsDfTooFew;
  differences[0] = kRtMissing;
  Range levels;
  Range diffs;
  int64_t valid = 0;
  if (!rtIsMissing(y[0])) levels.add(y[0]);
  for (int64_t t = 1; t < n; ++t) {
    if (rtIsMissing(y[t]) || rtIsMissing(y[t - 1])) {
      differences[t] = kRtMissing;
      continue;
    }
    differences[t] = y[t] - y[t - 1];
    diffs.add(differences[t]);
    // Apart from y[0], a level counts only where its difference exists, so an isolated value
    // between gaps cannot make a constant series look variable.
    levels.add(y[t]);
    ++valid;
  }
  if (valid < 3) return kDgsDfTooFew;
  if (levels.width() < kRtSqrtSmallestRounded) return kDgsDfConstant;
  // Constant differences mean an exact straight line, which leaves nothing to regress.
  if (diffs.width() < kRtSqrtSmallestRounded) return kDgsDfConstantDiff;
  // Shared by the lags so that its storage can be reused.
  std::vector<double> full;
  for (int32_t l = 0; l < work->lagCount; ++l) {
    nonSeasonalLag(y, n, differences, work->lagList[l], static_cast<size_t>(l), work, &full);
  }
  return kDgsDfOk;
}

int32_t dgsDfRegression(const double* y, int64_t n, UnitRootWork* work, double* differences) {
  const int32_t p = work->lag;
  const int32_t s = work->season;
  const int32_t c = work->deterministic;
  if (p < 0 || s < 0 || s > 12 || c < 0 || c > 2 || (c == 2 && s >= 2)) {
    return kDgsDfBadArgument;
  }
  DfRegressionBlock& main = work->main;
  // The caller must have sized the main block to match c and p.
  const int32_t k = main.regressors;
  // The seasonal differences are written into the caller's array, which must hold n values.
  double* w = differences;
  const FpFlagScope keptFlags;  // the caller's exception flags, kept once around the rows
  Range levels;
  Range diffs;
  int64_t valid = 0;
  // The bound also covers a series shorter than one season.
  for (int64_t t = 0; t < std::min<int64_t>(s, n); ++t) {
    w[t] = kRtMissing;
    if (!rtIsMissing(y[t])) levels.add(y[t]);
  }
  for (int64_t t = s; t < n; ++t) {
    if (rtIsMissing(y[t]) || rtIsMissing(y[t - s])) {
      w[t] = kRtMissing;
      continue;
    }
    w[t] = y[t] - y[t - s];
    diffs.add(w[t]);
    levels.add(y[t]);
    ++valid;
  }
  if (valid < k) return kDgsDfTooFew;
  if (levels.width() < kRtSqrtSmallestRounded) return kDgsDfConstant;
  if (diffs.width() < kRtSqrtSmallestRounded) return kDgsDfConstantDiff;
  // Without lags no filter is needed, and the level is regressed directly on the level one season
  // earlier.
  if (p == 0) {
    if (n - s < k) return kDgsDfTooFew;
    startAccumulation(&main);
    for (int64_t t = s; t < n; ++t) {
      int32_t j = 0;
      if (c == 1) main.row[j++] = 1.0;
      main.row[j++] = y[t - s];
      main.row[j] = y[t];
      if (!addRow(&main)) return kDgsDfOverflow;
    }
  } else {
    // Step 1: autoregression of the seasonal differences on their p lags, no constant.
    DfRegressionBlock& aux = work->auxiliary;
    if (n - p < p) return kDgsDfTooFew;
    startAccumulation(&aux);
    for (int64_t t = p; t < n; ++t) {
      for (int32_t j = 1; j <= p; ++j) aux.row[j - 1] = w[t - j];
      aux.row[p] = w[t];
      if (!addRow(&aux)) return kDgsDfOverflow;
    }
    if (dependentSumOfSquares(aux) < kRtSqrtSmallestRounded) return kDgsDfConstant;
    // At least one error degree of freedom must remain before the autoregression is solved.
    if (aux.rows <= p) return kDgsDfTooFew;
    if (dgsSweepRegression(&aux) != 0) return kDgsDfUnsolvable;
    fillCoefficients(&aux);
    double* filteredW = work->filterBuffer.data();
    double* filteredY = filteredW + n;
    double* phi = filteredY + n;
    // A collinear lag has estimate 0 and so drops out of the filter.
    for (int32_t j = 0; j < p; ++j) phi[j] = aux.coefficients[j].estimate;
    // Step 2: filter the differences and the levels by the autoregression.
    int64_t validW = 0;
    int64_t validY = 0;
    // Computes x[t] minus the sum of phi[j - 1] x[t - j]. With p = 1 and phi 0.5, the values 2, 4,
    // 6 become missing, 3, 4. One missing value in the window makes the output missing, so a gap
    // spreads over the p following positions.
    auto filter = [&](const double* x, double* out) {
      int64_t count = 0;
      for (int64_t t = 0; t < n; ++t) {
        if (t < p || rtIsMissing(x[t])) {
          out[t] = kRtMissing;
          continue;
        }
        double v = x[t];
        bool missing = false;
        for (int32_t j = 1; j <= p && !missing; ++j) {
          if (rtIsMissing(x[t - j])) missing = true;
          v -= phi[j - 1] * x[t - j];
        }
        out[t] = missing ? kRtMissing : v;
        count += missing ? 0 : 1;
      }
      return count;
    };
    validW = filter(w, filteredW);
    // The levels use the coefficients estimated from the differences, so both sides of the main
    // regression pass through the same filter.
    validY = filter(y, filteredY);
    if (validW <= k || validY <= k) return kDgsDfTooFew;
    // Step 3: the main regression on the filtered series.
    const int64_t t0 = std::max<int64_t>(s, p);
    if (n - t0 < k) return kDgsDfTooFew;
    startAccumulation(&main);
    for (int64_t t = t0; t < n; ++t) {
      int32_t j = 0;
      if (c == 1) main.row[j++] = 1.0;
      main.row[j++] = filteredY[t - s];
      // The lagged differences enter unfiltered; only the lagged level and the dependent variable
      // are filtered.
      for (int32_t i = 1; i <= p; ++i) main.row[j++] = w[t - i];
      main.row[j] = filteredW[t];
      if (!addRow(&main)) return kDgsDfOverflow;
    }
  }
  main.dependentSumOfSquares = dependentSumOfSquares(main);
  if (main.dependentSumOfSquares < kRtSqrtSmallestRounded) return kDgsDfConstant;
  if (main.rows <= k) return kDgsDfTooFew;
  if (!solveMain(work)) return kDgsDfUnsolvable;
  return kDgsDfOk;
}

void dgsDoubleRootCritical(int32_t season, int64_t n, double* block) {
  if (season < 1 || season > 12) season = 1;
  // Sizes outside 50..1000 use the nearer end, so the fitted line is not extrapolated.
  const double size = std::clamp(static_cast<double>(n), 50.0, 1000.0);
  const FpFlagScope keptFlags;  // the caller's exception flags, kept once around the rows
  for (int32_t c = 0; c < 3; ++c) {
    // Each table row holds a sample size followed by the quantiles of eleven levels.
    const auto& rows = dgs_tables::kDoubleRootQuantiles[season - 1][c];
    double lnq[11];
    for (int32_t level = 0; level < 11; ++level) {
      // Least-squares line of ln q on the sample size over the table's eight sizes.
      double packed[6] = {0, 0, 0, 0, 0, 0};
      for (const auto& row : rows) {
        const double v[3] = {1.0, row[0], std::log(row[1 + level])};
        esmPackedScaledOuterRows(v, 3, 1.0, packed);
      }
      char flags[3];
      double scratch[6];
      dgsSweepRank(packed, 2, 3, flags, 1e-12, scratch);
      // After sweeping the two regressors, the last packed row holds the intercept and the slope.
      lnq[level] = packed[ivlPackedIndex(2, 0)] + packed[ivlPackedIndex(2, 1)] * size;
    }
    double* out = block + 5 * c;
    // Each case owns five cells: the statistic, supplied by the caller in cell 0, the critical
    // values at 0.90, 0.95 and 0.99 (levels 1, 6 and 10 of the grid from 0.89), and the p-value.
    out[1] = std::exp(lnq[1]);
    out[2] = std::exp(lnq[6]);
    out[3] = std::exp(lnq[10]);
    // Line ln q(level) = a + m level over the eleven levels 0.89 .. 0.99.
    double packed[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t level = 0; level < 11; ++level) {
      const double v[3] = {1.0, 0.89 + 0.01 * level, lnq[level]};
      esmPackedScaledOuterRows(v, 3, 1.0, packed);
    }
    char flags[3];
    double scratch[6];
    dgsSweepRank(packed, 2, 3, flags, 1e-12, scratch);
    const double a = packed[ivlPackedIndex(2, 0)];
    const double m = packed[ivlPackedIndex(2, 1)];
    const double f = out[0];
    if (rtIsMissing(f)) {
      out[4] = kRtMissing;
    } else if (f <= 0.0) {
      out[4] = 0.9999;
    } else {
      const double l = std::log(f);
      // Inverts the line to get the level of the statistic, then takes the upper tail. With a = -1
      // and m = 3, a statistic of 6.36 has log 1.85, level 2.85 / 3 = 0.95 and p-value 0.05.
      // Levels at or beyond 0 and 1 get the fixed end values.
      out[4] = l <= a ? 0.9999 : l >= a + m ? 0.00009 : 1.0 - (l - a) / m;
    }
  }
}
