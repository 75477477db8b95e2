// SCAN order identification (see scan.h): the lagged cross-product matrices of each cell, their
// inverses by sweeping, the Cholesky factor, the smallest eigenpair by the packed eigen kernels,
// the statistic with its variance factor from the residual autocorrelations, and the rectangle
// indicators and corner search.
#include "diagnose/scan.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "diagnose/packed_eigen.h"
#include "diagnose/series_routines.h"
#include "engines/arima/iterative_fit.h"
#include "interval/packed_index.h"
#include "runtime/autocovariance.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace {

// Floor for two divisors in scanCell: at or below it the leading canonical coefficient makes the
// cell missing, while the lag-zero autocovariance makes every autocorrelation count as zero.
constexpr double kTiny = kRtSqrtSmallestRounded;
// Marks a diagonal with no corner, or one already taken. Real corners hold a cell count of at
// least 1, so the mark cannot collide with one.
constexpr int32_t kNone = -999;

// Sum of x_{t-a} x_{t-b} over t = first .. last - 1, scaled to the full count when pairs are
// missing; false when no pair is complete.
bool lagSum(const double* x, int64_t first, int64_t last, int32_t a, int32_t b, double* out) {
  double sum = 0.0;
  int64_t pairs = 0;
  for (int64_t t = first; t < last; ++t) {
    const double u = x[t - a];
    const double v = x[t - b];
    if (rtIsMissing(u) || rtIsMissing(v)) continue;
    sum += u * v;
    ++pairs;
  }
  if (pairs == 0) return false;
  // With 10 positions, 8 complete pairs and a sum of 4, the result is 4 * 10 / 8 = 5, which keeps
  // entries with different gaps on one scale.
  const int64_t d = last - first;
  *out = pairs < d ? sum * static_cast<double>(d) / static_cast<double>(pairs) : sum;
  return true;
}

// Inverts a packed positive definite matrix of order k in place by sweeping; false when a pivot
// is refused. *largest receives the largest pivot magnitude right after its own sweep.
bool sweepInverse(double* packed, int32_t k, double* largest) {
  std::vector<double> diagonal(static_cast<size_t>(k));
  std::vector<double> work(static_cast<size_t>(k));
  std::string flags(static_cast<size_t>(k), '0');
  // The tolerances need the diagonal as it was given, and a sweep alters the later diagonals, so
  // it is copied first.
  for (int32_t i = 0; i < k; ++i) diagonal[i] = packed[ivlPackedIndex(i, i)];
  *largest = 0.0;
  for (int32_t i = 0; i < k; ++i) {
    ssnPackedSweep(packed, i, k, flags.data(), work.data(), 1e-12 * diagonal[i]);
    if (flags[i] != '1') return false;
    *largest = std::max(*largest, std::fabs(packed[ivlPackedIndex(i, i)]));
  }
  return true;
}

// One cell; false when it is missing.
struct CellResult {
  double lambda;
  double statistic;
  double variance;
  double pValue;
};

// Finds the smallest squared canonical correlation between the current block (lags 0 to m) and the
// lagged block (lags j + 1 to j + 1 + m) as the smallest eigenvalue of L' C' B^-1 C L, where A^-1
// = L L'. A failed step returns false before out is written, so the caller gets a full cell or
// none.
bool scanCell(const double* x, int64_t n, int64_t available, int32_t m, int32_t j,
              CellResult* out) {
  const int32_t order = m + 1;
  // The deepest lag used is j + 1 + m: for m = 2 and j = 1 the first position is 4, whose lag 4
  // reads x[0].
  const int64_t first = m + j + 1;
  if (n - first < 1) return false;
  const int32_t size = order * (order + 1) / 2;
  std::vector<double> a(static_cast<size_t>(size));
  std::vector<double> b(static_cast<size_t>(size));
  std::vector<double> c(static_cast<size_t>(order * order));
  for (int32_t r = 0; r < order; ++r) {
    for (int32_t q = 0; q <= r; ++q) {
      if (!lagSum(x, first, n, r, q, &a[ivlPackedIndex(r, q)])) return false;
      if (!lagSum(x, first, n, j + 1 + r, j + 1 + q, &b[ivlPackedIndex(r, q)])) return false;
    }
    for (int32_t q = 0; q < order; ++q) {
      if (!lagSum(x, first, n, j + 1 + r, q, &c[r * order + q])) return false;
    }
  }
  double largest = 0.0;
  if (!sweepInverse(a.data(), order, &largest)) return false;
  const double factorTolerance = largest > 0.0 ? 1e-12 * largest : 1e-12;
  // The factor overwrites the inverse row by row, so the rows must go in rising order. The
  // tolerance follows the largest swept pivot, which ties the test for a vanishing pivot to the
  // scale of the matrix.
  for (int32_t r = 0; r < order; ++r) {
    const double residual = ssnCholeskyRow(r, a.data(), factorTolerance);
    if (std::fabs(residual) < factorTolerance) return false;
  }
  double ignored = 0.0;
  if (!sweepInverse(b.data(), order, &ignored)) return false;
  // V = C' B^-1 C over the current positions; W = L' V L.
  std::vector<double> v(static_cast<size_t>(size), 0.0);
  for (int32_t r = 0; r < order; ++r) {
    for (int32_t q = 0; q <= r; ++q) {
      double sum = 0.0;
      for (int32_t k = 0; k < order; ++k) {
        for (int32_t l = 0; l < order; ++l) {
          sum += c[k * order + r] * b[ivlPackedIndex(k, l)] * c[l * order + q];
        }
      }
      v[ivlPackedIndex(r, q)] = sum;
    }
  }
  std::vector<double> w(static_cast<size_t>(size), 0.0);
  for (int32_t r = 0; r < order; ++r) {
    for (int32_t q = 0; q <= r; ++q) {
      double sum = 0.0;
      // L is lower triangular, so terms with k < r or l < q are zero and the sums start at r and
      // q.
      for (int32_t k = r; k < order; ++k) {
        for (int32_t l = q; l < order; ++l) {
          sum += a[ivlPackedIndex(k, r)] * v[ivlPackedIndex(k, l)] * a[ivlPackedIndex(l, q)];
        }
      }
      w[ivlPackedIndex(r, q)] = sum;
    }
  }
  double lambda = w[0];
  std::vector<double> e(static_cast<size_t>(order), 1.0);
  if (m > 0) {
    std::vector<double> block(static_cast<size_t>(3 * order));
    std::vector<double> work(static_cast<size_t>(5 * order));
    int32_t tag = 0;
    // The tridiagonal step leaves in w what the back-transform needs to turn the tridiagonal
    // form's eigenvector into one of W, so w must stay untouched in between.
    dgsPackedTridiagonalize(order, w.data(), block.data());
    if (dgsTridiagBisection(order, -1, 0.0, block.data(), &lambda, &tag, work.data()) < 1) {
      return false;
    }
    if (dgsTridiagInverseIteration(order, 1, block.data(), &lambda, &tag, e.data(), work.data()) <=
        kDgsEigenNoGrowth) {
      return false;
    }
    dgsPackedBackTransform(order, 1, w.data(), e.data());
  }
  // A squared correlation lies between 0 and 1. Rescaled sums over different sets of complete
  // pairs can break this, so a value above 1 makes the cell missing, while one below 0 is raised
  // to 0.
  if (lambda > 1.0) return false;
  lambda = std::max(lambda, 0.0);
  // Canonical vector a = L e; the AR coefficients phi_k = -a_k / a_0.
  std::vector<double> canonical(static_cast<size_t>(order), 0.0);
  for (int32_t r = 0; r < order; ++r) {
    for (int32_t k = 0; k <= r; ++k) canonical[r] += a[ivlPackedIndex(r, k)] * e[k];
  }
  if (std::fabs(canonical[0]) <= kTiny) return false;
  double s = 0.0;
  if (j >= 1) {
    std::vector<double> residuals;
    // The residual is x_t plus the sum of (a_k / a_0) x_{t-k}. A missing value or lag makes it
    // missing but keeps its place, so that the lags of the autocovariances stay aligned.
    for (int64_t t = m + j; t < n; ++t) {
      double value = x[t];
      bool missing = rtIsMissing(value);
      for (int32_t k = 1; k <= m && !missing; ++k) {
        missing = rtIsMissing(x[t - k]);
        value += canonical[k] / canonical[0] * x[t - k];
      }
      residuals.push_back(missing ? kRtMissing : value);
    }
    if (residuals.size() < 2) return false;
    std::vector<double> acov(static_cast<size_t>(j + 1));
    std::vector<int64_t> pairs(static_cast<size_t>(j + 1));
    double mean = 0.0;
    rtMeanVariance(residuals.data(), static_cast<int64_t>(residuals.size()), j, &mean, acov.data(),
                   pairs.data());
    const double h = !rtIsMissing(acov[0]) && acov[0] > kTiny ? 1.0 / acov[0] : 0.0;
    // h * acov[k] is the lag k autocorrelation. With j = 1 and a value of 0.5, s is 0.25 and d
    // below becomes 1.5.
    for (int32_t k = 1; k <= j; ++k) {
      if (pairs[k] < 1) return false;
      s += (h * acov[k]) * (h * acov[k]);
    }
  }
  const double d = 1.0 + 2.0 * s;
  // The effective count: a cell without a positive one is missing, not computed from it.
  const int64_t effective = available - m - j;
  if (effective < 1) return false;
  const double ne = static_cast<double>(effective);
  // Since d is at least 1 and lambda at most 1, the argument of the logarithm stays within 0 to 1.
  // With lambda 0.3, d 1.5 and ne 100 it is 0.8 and the statistic about 22.3; at exactly 0 the
  // largest double replaces an infinite result.
  double statistic = 1.0 - lambda / d > 0.0 ? -ne * std::log(1.0 - lambda / d) : kRtLargestDouble;
  statistic = std::max(statistic, 0.0);
  *out = {lambda, statistic, d / ne, armChiSquareProb(statistic, 1.0)};
  return true;
}

bool positive(double v) { return !rtIsMissing(v) && v > 0.0; }

}  // namespace

// Stores the ranges unchecked; dgsScanStatistics is where bad ones are refused. A reversed range
// gives empty tables, and a failed allocation resets the whole record so that no partly sized set
// of tables is left.
int32_t dgsScanRecordInit(int32_t pmin, int32_t pmax, int32_t qmin, int32_t qmax,
                          double significance, int32_t capacity, ScanRecord* record) {
  *record = ScanRecord{};
  record->pmin = pmin;
  record->pmax = pmax;
  record->qmin = qmin;
  record->qmax = qmax;
  record->significance = significance;
  record->capacity = capacity;
  try {
    const size_t cells =
        static_cast<size_t>(std::max(0, pmax - pmin + 1) * std::max(0, qmax - qmin + 1));
    for (auto* table : {&record->correlations, &record->variances, &record->statistics,
                        &record->pValues, &record->indicators}) {
      table->assign(cells, kRtMissing);
    }
    if (capacity >= 1) {
      record->arOrders.assign(static_cast<size_t>(capacity), 0);
      record->maOrders.assign(static_cast<size_t>(capacity), 0);
    }
  } catch (const std::bad_alloc&) {
    *record = ScanRecord{};
    return 1;
  }
  return 0;
}

// The record must have been sized by dgsScanRecordInit for the ranges it holds, since cells are
// written by index with no resizing. Statuses are negative and the count of missing cells is not,
// so one return value carries both.
int32_t dgsScanStatistics(const double* series, int64_t n, const DifferenceList* lags,
                          int32_t centre, ScanRecord* record) {
  ScanRecord& rec = *record;
  int64_t first = 0;
  int64_t last = n;
  rtTrimMissing(series, first, last);
  const int64_t trimmed = last - first;
  int64_t lagSumTotal = 0;
  if (lags != nullptr) {
    for (int32_t i = 0; i < lags->lagCount; ++i) {
      if (lags->lags[i] < 1) return kDgsScanBadLag;
      lagSumTotal += lags->lags[i];
    }
  }
  if (rec.pmin < 0 || rec.pmax < rec.pmin) return kDgsScanBadArRange;
  if (rec.qmin < 0 || rec.qmax < rec.qmin) return kDgsScanBadMaRange;
  // Leaves at least 7 values beyond the deepest orders after differencing, so length below stays
  // positive. With pmax 5, qmax 5 and one lag of 12 the trimmed series needs 29 values.
  if (rec.pmax + rec.qmax + lagSumTotal > trimmed - 7) return kDgsScanTooFew;
  std::vector<double> y(static_cast<size_t>(trimmed));
  int64_t length = trimmed;
  const DifferenceList none{0, 0, nullptr};
  dgsDifferenceSeries(series + first, trimmed, y.data(), &length, lags != nullptr ? *lags : none);
  // The differences sit at the tail of y: 100 values with one lag of 12 leave 88, from place 12
  // on.
  int64_t begin = trimmed - length;
  int64_t end = trimmed;
  int64_t running = 0;
  for (int64_t t = begin; t < end; ++t) running += rtIsMissing(y[t]) ? 0 : 1;
  // Differencing can put missing values back at the ends, so they are trimmed a second time.
  rtTrimMissing(y.data(), begin, end);
  if (running <= 5) return kDgsScanTooFew;
  double* x = y.data() + begin;
  const int64_t len = end - begin;
  int64_t available = 0;
  double sum = 0.0;
  for (int64_t t = 0; t < len; ++t) {
    if (rtIsMissing(x[t])) continue;
    if (centre != 0 && std::fabs(x[t]) > kRtSqrtLargestRounded) return kDgsScanTooFew;
    ++available;
    sum += x[t];
  }
  if (centre != 0) {
    if (available == 0) return kDgsScanTooFew;
    const double mean = sum / static_cast<double>(available);
    for (int64_t t = 0; t < len; ++t) {
      if (!rtIsMissing(x[t])) x[t] -= mean;
    }
    if (available < 6) return kDgsScanTooFew;
  }
  int32_t missingCells = 0;
  size_t cell = 0;
  for (int32_t m = rec.pmin; m <= rec.pmax; ++m) {
    for (int32_t j = rec.qmin; j <= rec.qmax; ++j, ++cell) {
      CellResult result{};
      if (!scanCell(x, len, available, m, j, &result)) {
        rec.correlations[cell] = rec.variances[cell] = rec.statistics[cell] = rec.pValues[cell] =
            kRtMissing;
        ++missingCells;
        continue;
      }
      rec.correlations[cell] = result.lambda;
      rec.statistics[cell] = result.statistic;
      rec.variances[cell] = result.variance;
      rec.pValues[cell] = result.pValue;
    }
  }
  rec.missingCells = missingCells;
  return missingCells;
}

void dgsScanIndicators(const double* pValues, int32_t rows, int32_t columns, double level,
                       double* indicators) {
  for (int32_t i = 0; i < rows * columns; ++i) {
    const double p = pValues[i];
    indicators[i] = rtIsMissing(p) ? kRtMissing : p < level ? -1.0 : 0.0;
  }
  // Each cell that is not significant: the non-missing cells of its rectangle towards the last
  // row and column, or 0 when that rectangle holds a significant cell. Cells are read before
  // they are overwritten (the rectangle lies at or after the cell in storage order).
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      double& target = indicators[i * columns + j];
      if (rtIsMissing(target) || target == -1.0) continue;
      double size = 0.0;
      for (int32_t r = i; r < rows && size >= 0.0; ++r) {
        for (int32_t q = j; q < columns; ++q) {
          const double v = indicators[r * columns + q];
          if (rtIsMissing(v)) continue;
          if (v == -1.0) {
            size = -1.0;
            break;
          }
          size += 1.0;
        }
      }
      target = std::max(size, 0.0);
    }
  }
}

int32_t dgsScanTentativeOrders(const double* indicators, int32_t pmin, int32_t pmax, int32_t qmin,
                               int32_t qmax, int32_t capacity, int32_t* arOrders,
                               int32_t* maOrders) {
  const int32_t rows = pmax - pmin + 1;
  const int32_t columns = qmax - qmin + 1;
  if (rows < 1 || columns < 1 || capacity < 1) return -1;
  if (rows == 1 || columns == 1) {
    for (int32_t k = 0; k < rows * columns; ++k) {
      if (!positive(indicators[k])) continue;
      arOrders[0] = rows == 1 ? pmin : pmin + k;
      maOrders[0] = rows == 1 ? qmin + k : qmin;
      return 1;
    }
    return 0;
  }
  // Places before the first row or column count as not positive, so border cells can be corners.
  // The upper bounds are left to the caller.
  auto at = [&](int32_t r, int32_t c) {
    return r >= 0 && c >= 0 && positive(indicators[r * columns + c]);
  };
  const int32_t diagonals = rows + columns - 1;
  std::vector<int32_t> value(static_cast<size_t>(diagonals), kNone);
  std::vector<int32_t> rowOf(static_cast<size_t>(diagonals), 0);
  std::vector<int32_t> columnOf(static_cast<size_t>(diagonals), 0);
  for (int32_t number = 0; number < diagonals; ++number) {
    // s is column minus row. With 3 rows, number 0 starts at row 2, column 0 and number 3 at row
    // 0, column 1.
    const int32_t s = number - (rows - 1);
    for (int32_t r = s >= 0 ? 0 : -s, c = s >= 0 ? s : 0; r < rows && c < columns; ++r, ++c) {
      // A positive neighbour to the left, above or diagonally before means the cell belongs to a
      // rectangle that starts earlier, so the diagonal has no corner. In the 2 by 2 example of
      // dgsScanIndicators, cell (0, 1) becomes a corner with value 2, and (1, 1) is dropped
      // because of it.
      if (at(r, c - 1) || at(r - 1, c) || at(r - 1, c - 1)) break;
      if (at(r, c)) {
        value[number] = static_cast<int32_t>(indicators[r * columns + c]);
        rowOf[number] = r;
        columnOf[number] = c;
        break;
      }
    }
  }
  int32_t taken = 0;
  while (taken < capacity) {
    int32_t best = -1;
    for (int32_t number = 0; number < diagonals; ++number) {
      // The strict comparison leaves ties with the lower diagonal number. A taken corner is set to
      // kNone below so that the next round passes it over.
      if (value[number] != kNone && (best < 0 || value[number] > value[best])) best = number;
    }
    if (best < 0) break;
    arOrders[taken] = pmin + rowOf[best];
    maOrders[taken] = qmin + columnOf[best];
    value[best] = kNone;
    ++taken;
  }
  return taken;
}
