// The information-criterion order table (see info_criterion_table.h).
#include "diagnose/info_criterion_table.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "diagnose/df_regression.h"
#include "diagnose/series_routines.h"
#include "engines/esm/weight_estimation.h"
#include "interval/packed_index.h"
#include "interval/serial_correlation.h"
#include "runtime/autocovariance.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/fp_guard.h"

namespace {

// Floor for both the lag 0 autocovariance and the recursion's remaining variance, each of which is
// a divisor.
constexpr double kTiny = kRtSqrtSmallestRounded;

// The residual sum of squares and rank of the regression of y_s on (e_{s-q} .. e_{s-1},
// y_{s-p} .. y_{s-1}) over the complete rows s >= max(p, q) of the arrays from position t.
struct CellFit {
  double sse = kRtMissing;
  int32_t rank = 0;
  int64_t rows = 0;
};

// Residual lags come first, then the series' own lags, each from oldest to newest, and the
// dependent last. For p = 1 and q = 2 a row is e[s-2], e[s-1], y[s-1], y[s]. Starting at max(p, q)
// keeps each index at zero or above.
CellFit fitCell(const double* y, const double* e, int64_t length, int32_t p, int32_t q) {
  CellFit fit;
  const int32_t m = p + q;
  DfRegressionBlock block;
  dgsSizeRegressionBlock(&block, m);
  const FpFlagScope keptFlags;  // the caller's exception flags, kept once around the rows
  for (int64_t s = std::max(p, q); s < length; ++s) {
    int32_t j = 0;
    for (int32_t h = q; h >= 1; --h) block.row[j++] = e[s - h];
    for (int32_t h = p; h >= 1; --h) block.row[j++] = y[s - h];
    block.row[m] = y[s];
    if (esmPackedScaledOuterRows(block.row.data(), m + 1, 1.0, block.accumulator.data()) == 1) {
      ++block.rows;
    }
  }
  fit.rows = block.rows;
  // With no more rows than regressors the fit is not attempted; the sum of squares stays missing
  // and the caller counts the cell as not formed.
  if (block.rows <= m) return fit;
  // Without regressors the packed matrix has a single entry, the sum of squares of y, so no sweep
  // is needed.
  if (m == 0) {
    fit.sse = block.accumulator[0];
    return fit;
  }
  if (dgsSweepRegression(&block) != 0) return fit;
  fit.rank = block.rank;
  // The swept matrix holds only the kept regressors, so the dependent sits at position rank, not
  // m. With three regressors and one dropped, the residual sum of squares is at (2, 2).
  fit.sse = block.swept[ivlPackedIndex(block.rank, block.rank)];
  return fit;
}

}  // namespace

int32_t dgsSweepSolve(const double* matrix, int32_t m, double* coefficients,
                      std::vector<double>* swept) {
  DfRegressionBlock block;
  dgsSizeRegressionBlock(&block, m);
  std::copy(matrix, matrix + block.packedSize, block.accumulator.begin());
  if (dgsSweepRegression(&block) != 0) return -1;
  // Counts kept regressors only, because the swept matrix has no place for dropped ones. If the
  // second of three is dropped, the coefficients are swept (2, 0), then 0, then swept (2, 1).
  int32_t kept = 0;
  for (int32_t j = 0; j < m; ++j) {
    coefficients[j] =
        block.collinear[j] == '1' ? 0.0 : block.swept[ivlPackedIndex(block.rank, kept++)];
  }
  *swept = block.swept;
  return block.rank;
}

int32_t dgsLongAutoregression(const double* y, int64_t length, int32_t kmin, int32_t kmax,
                              int32_t extra, const double* autocovariances, int32_t* chosen,
                              double* coefficients, double* residuals, double* criteria) {
  *chosen = -1;
  std::fill(residuals, residuals + length, kRtMissing);
  const double c0 = autocovariances[0];
  if (rtIsMissing(c0) || !(c0 > kTiny)) return -1;
  // Order k needs all autocorrelations up to lag k, so the first missing one caps the orders. If
  // lag 4 is missing, orders above 3 are not tried.
  int32_t usable = kmax;
  std::vector<double> r(static_cast<size_t>(kmax + 1), 1.0);
  for (int32_t k = 1; k <= kmax; ++k) {
    if (rtIsMissing(autocovariances[k])) {
      usable = k - 1;
      break;
    }
    r[k] = autocovariances[k] / c0;
  }
  if (usable < kmin || (usable == kmin && kmin > 0 && rtIsMissing(autocovariances[kmin]))) {
    return -1;
  }
  double best = kRtMissing;
  int32_t tried = 0;
  std::vector<double> e(static_cast<size_t>(length));
  // Scores one order. A position gets a residual only if its value and all k lags are present.
  auto consider = [&](int32_t k, const double* phi) {
    double sse = 0.0;
    int64_t valid = 0;
    for (int64_t s = 0; s < length; ++s) {
      e[s] = kRtMissing;
      if (s < k || rtIsMissing(y[s])) continue;
      double v = y[s];
      bool missing = false;
      for (int32_t h = 1; h <= k && !missing; ++h) {
        missing = rtIsMissing(y[s - h]);
        v -= phi[h - 1] * y[s - h];
      }
      if (missing) continue;
      e[s] = v;
      sse += v * v;
      ++valid;
    }
    double criterion = kRtMissing;
    if (valid > 0 && sse > 0.0) {
      // Adding k makes orders comparable: in a complete series of 100 values, order 3 has 97
      // residuals and order 5 has 95, yet both divide by 100.
      const double count = static_cast<double>(k + valid);
      criterion = std::log(sse / count) + 2.0 * (extra + k) / count;
    }
    // Entries are filled in the order tried, so entry 0 belongs to order kmin, not to order 0.
    criteria[tried++] = criterion;
    // Orders arrive in ascending sequence, so accepting an equal criterion favours the larger one.
    if (!rtIsMissing(criterion) && (rtIsMissing(best) || criterion <= best)) {
      best = criterion;
      *chosen = k;
      std::copy(e.begin(), e.end(), residuals);
      std::copy(phi, phi + k, coefficients);
    }
  };
  // Durbin-Levinson recursion of the Yule-Walker equations, order by order.
  std::vector<double> phi(static_cast<size_t>(kmax + 1), 0.0);
  std::vector<double> work(static_cast<size_t>(kmax + 1), 0.0);
  if (kmin == 0) consider(0, phi.data());
  double variance = 1.0;
  for (int32_t k = 1; k <= usable; ++k) {
    // The variance is relative to lag 0 and so starts at 1. Once it is almost zero the recursion
    // cannot go on, as the next step divides by it.
    if (!(variance > kTiny)) break;
    ivlDurbinLevinsonStep(r.data() + 1, k, phi.data(), &variance, work.data());
    // Orders below kmin are still computed, since each step builds on the coefficients of the one
    // before.
    if (k >= kmin) consider(k, phi.data());
  }
  return *chosen < 0 ? -1 : 0;
}

int32_t dgsInfoCriterionTableInit(int64_t n, int32_t longArMin, int32_t longArMax, int32_t pmin,
                                  int32_t pmax, int32_t qmin, int32_t qmax,
                                  InfoCriterionTable* table) {
  *table = InfoCriterionTable{};
  table->n = n;
  table->longArMin = longArMin;
  table->longArMax = longArMax;
  table->pmin = pmin;
  table->pmax = pmax;
  table->qmin = qmin;
  table->qmax = qmax;
  try {
    // An empty range gives zero cells instead of a negative size. Ranges 0..5 for both p and q
    // give 36.
    const int64_t cells = std::max(0, pmax - pmin + 1) * std::max(0, qmax - qmin + 1);
    table->criteria.assign(static_cast<size_t>(cells), kRtMissing);
    table->residuals.assign(static_cast<size_t>(std::max<int64_t>(n, 0)), kRtMissing);
    table->longArCriteria.assign(static_cast<size_t>(std::max(longArMax + 1, 1)), kRtMissing);
  } catch (const std::bad_alloc&) {
    *table = InfoCriterionTable{};
    return 1;
  }
  return 0;
}

int32_t dgsInfoCriterionTable(const double* series, int64_t n, const DifferenceList* lags,
                              InfoCriterionTable* table) {
  InfoCriterionTable& t = *table;
  // Cleared before any check, so that an early return cannot leave cells of a previous series.
  std::fill(t.criteria.begin(), t.criteria.end(), kRtMissing);
  int64_t lagSum = 0;
  if (lags != nullptr) {
    for (int32_t i = 0; i < lags->lagCount; ++i) {
      if (lags->lags[i] < 1) return kDgsIcBadLag;
      lagSum += lags->lags[i];
    }
  }
  if (t.pmin < 0 || t.pmax < t.pmin) return kDgsIcBadArRange;
  if (t.qmin < 0 || t.qmax < t.qmin) return kDgsIcBadMaRange;
  // With pmin 0, pmax and qmax 5 and a lag sum of 12, at least 24 values are needed.
  if (n - t.pmin - 2 < lagSum + t.pmax + t.qmax) return kDgsIcTooFew;
  std::vector<double> y(static_cast<size_t>(n));
  int64_t length = n;
  const DifferenceList none{0, 0, nullptr};
  dgsDifferenceSeries(series, n, y.data(), &length, lags != nullptr ? *lags : none);
  // The differenced values keep their positions, so the usable part starts after the values lost
  // to differencing; trimming then narrows both ends.
  int64_t first = n - length;
  int64_t last = n;
  rtTrimMissing(y.data(), first, last);
  const int64_t trimmed = last - first;
  if (trimmed <= t.pmin) return kDgsIcTooShort;
  double* values = y.data() + first;
  std::vector<double> acov(static_cast<size_t>(t.longArMax + 1));
  std::vector<int64_t> pairs(static_cast<size_t>(t.longArMax + 1));
  double mean = 0.0;
  const int64_t present =
      rtMeanVariance(values, trimmed, t.longArMax, &mean, acov.data(), pairs.data());
  if (present < 2 || present <= t.pmin) return kDgsIcTooShort;
  std::vector<double> coefficients(static_cast<size_t>(std::max(t.longArMax, 1)));
  // Resized to the trimmed length, so index 0 is the first trimmed value and not the first value
  // of the series.
  t.residuals.assign(static_cast<size_t>(trimmed), kRtMissing);
  if (dgsLongAutoregression(values, trimmed, t.longArMin, t.longArMax, 0, acov.data(),
                            &t.longArOrder, coefficients.data(), t.residuals.data(),
                            t.longArCriteria.data()) != 0) {
    return kDgsIcLongArFailed;
  }
  const int32_t order = t.longArOrder;
  // Skips the first positions, where the long autoregression has no residuals, and keeps both
  // arrays aligned.
  const double* ys = values + order;
  const double* es = t.residuals.data() + order;
  const int64_t length2 = trimmed - order;
  int32_t missingCells = 0;
  for (int32_t p = t.pmin; p <= t.pmax; ++p) {
    for (int32_t q = t.qmin; q <= t.qmax; ++q) {
      double& cell =
          t.criteria[static_cast<size_t>((p - t.pmin) * (t.qmax - t.qmin + 1) + (q - t.qmin))];
      cell = kRtMissing;
      // These cells stay missing but are not included in the returned count.
      if (p > order && q > 0) continue;
      const CellFit fit = fitCell(ys, es, length2, p, q);
      if (rtIsMissing(fit.sse)) {
        ++missingCells;
        continue;
      }
      // For a complete series this is the trimmed length in each cell: with 100 values, order 4, p
      // = 2 and q = 1 it is 4 + 2 + 94.
      const double count = static_cast<double>(order + std::max(p, q) + fit.rows);
      if (count >= 1.0 && fit.sse > 0.0) {
        // The penalty uses the rank, so a dropped collinear lag is not charged.
        cell = std::log(fit.sse / count) + fit.rank * std::log(count) / count;
      }
    }
  }
  return missingCells;
}
