// ESACF order identification (see esacf.h): least-squares AR fits of every order, their
// iterated estimates by the Tsay-Tiao recursion, the autocorrelations of the filtered series,
// the triangle indicators and the vertex search.
#include "diagnose/esacf.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "diagnose/info_criterion_table.h"
#include "diagnose/series_routines.h"
#include "engines/arima/iterative_fit.h"
#include "interval/packed_index.h"
#include "interval/serial_correlation.h"
#include "runtime/autocovariance.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double kTiny = kRtSqrtSmallestRounded;
constexpr int32_t kNoVertex = -999;

// True when an element of the leading packed block of the order given is at or beyond the
// overflow guard in magnitude (or not a number).
bool blockOverflows(const double* matrix, int32_t order) {
  const int32_t size = ivlPackedIndex(order - 1, order - 1) + 1;
  for (int32_t i = 0; i < size; ++i) {
    if (!(std::fabs(matrix[i]) < kRtSqrtLargestRounded)) return true;
  }
  return false;
}

bool windowComplete(const double* y, int64_t t, int32_t length) {
  for (int32_t a = 0; a < length; ++a) {
    if (rtIsMissing(y[t + a])) return false;
  }
  return true;
}

// Adds the products of the window of length values from y[t] to the leading packed block.
void addWindow(const double* y, int64_t t, int32_t length, double* matrix) {
  for (int32_t a = 0; a < length; ++a) {
    for (int32_t b = 0; b <= a; ++b) matrix[ivlPackedIndex(a, b)] += y[t + a] * y[t + b];
  }
}

// Number of non-missing cells of the triangle of (i, j), or 0 when it holds a significant one.
double triangleSize(const double* t, int32_t rows, int32_t columns, int32_t i, int32_t j) {
  double size = 0.0;
  for (int32_t r = i, c = j; r < rows && c < columns; ++r, ++c) {
    for (int32_t cc = c; cc < columns; ++cc) {
      const double v = t[r * columns + cc];
      if (rtIsMissing(v)) continue;
      if (v == -1.0) return 0.0;
      size += 1.0;
    }
  }
  return size;
}

}  // namespace

int32_t dgsEsacfRecordInit(int32_t pmin, int32_t pmax, int32_t qmin, int32_t qmax,
                           double significance, int32_t capacity, EsacfRecord* record) {
  *record = EsacfRecord{};
  record->pmin = pmin;
  record->pmax = pmax;
  record->qmin = qmin;
  record->qmax = qmax;
  record->significance = significance;
  record->capacity = capacity;
  try {
    const size_t cells =
        static_cast<size_t>(std::max(0, pmax - pmin + 1) * std::max(0, qmax - qmin + 1));
    for (auto* table : {&record->values, &record->standardErrors, &record->z, &record->pValues,
                        &record->indicators}) {
      table->assign(cells, kRtMissing);
    }
    if (capacity >= 1) {
      record->arOrders.assign(static_cast<size_t>(capacity), 0);
      record->maOrders.assign(static_cast<size_t>(capacity), 0);
    }
  } catch (const std::bad_alloc&) {
    *record = EsacfRecord{};
    return 1;
  }
  return 0;
}

int64_t dgsLagCrossProducts(const double* y, int64_t n, int32_t K, bool checkMissing,
                            double* matrix) {
  const int32_t order = K + 1;
  std::fill(matrix, matrix + ivlPackedIndex(K, K) + 1, 0.0);
  int64_t used = 0;
  for (int64_t t = 0; t + order <= n; ++t) {
    if (checkMissing && !windowComplete(y, t, order)) continue;
    addWindow(y, t, order, matrix);
    ++used;
  }
  return blockOverflows(matrix, order) ? -1 : used;
}

int64_t dgsLagCrossProductsGrow(const double* y, int64_t n, int32_t k, bool checkMissing,
                                double* matrix) {
  if (k < 1 || n < k) return 0;
  // The last k-window began no (k + 1)-window; with missing values, neither did a complete
  // k-window whose next value is missing.
  if (checkMissing) {
    for (int64_t t = 0; t + k < n; ++t) {
      if (rtIsMissing(y[t + k]) && windowComplete(y, t, k)) addWindow(y, t, k, matrix);
    }
  }
  if (!checkMissing || windowComplete(y, n - k, k)) addWindow(y, n - k, k, matrix);
  if (blockOverflows(matrix, k)) return -1;
  int64_t complete = 0;
  for (int64_t t = 0; t + k <= n; ++t) complete += !checkMissing || windowComplete(y, t, k);
  return complete;
}

int32_t dgsAutocorrelations(double* y, int64_t n, int32_t lags, double* mean, double* c, int64_t* k,
                            double* r, double* se) {
  const int64_t present = rtMeanVariance(y, n, lags, mean, c, k);
  if (present == 0 || rtIsMissing(c[0])) return -10;
  r[0] = 1.0;
  if (se != nullptr) se[0] = 0.0;
  if (c[0] < kTiny) return -12;
  ivlAutocorrelations(c, lags, r + 1);
  if (se != nullptr) ivlBartlettStandardErrors(r + 1, lags, n, se + 1);
  return 0;
}

int32_t dgsEsacfStatistics(const double* series, int64_t n, const DifferenceList* lags,
                           int32_t meanCorrect, EsacfRecord* record) {
  EsacfRecord& rec = *record;
  int64_t first = 0;
  int64_t last = n;
  rtTrimMissing(series, first, last);
  const int64_t e = last - first;
  int64_t lagSum = 0;
  if (lags != nullptr) {
    for (int32_t i = 0; i < lags->lagCount; ++i) {
      if (lags->lags[i] < 1) return kDgsEsacfBadLag;
      lagSum += lags->lags[i];
    }
  }
  if (rec.pmin < 0 || rec.pmax < rec.pmin) return kDgsEsacfBadArRange;
  if (rec.qmin < 0 || rec.qmax < rec.qmin) return kDgsEsacfBadMaRange;
  if (e - 7 < rec.pmax + rec.qmax + lagSum) return kDgsEsacfTooFew;
  std::vector<double> y(static_cast<size_t>(e));
  int64_t length = e;
  const DifferenceList none{0, 0, nullptr};
  dgsDifferenceSeries(series + first, e, y.data(), &length, lags != nullptr ? *lags : none);
  int64_t begin = e - length;
  int64_t end = e;
  rtTrimMissing(y.data(), begin, end);
  double* x = y.data() + begin;
  const int64_t len = end - begin;
  int64_t usable = 0;
  double sum = 0.0;
  bool anyMissing = false;
  for (int64_t t = 0; t < len; ++t) {
    if (rtIsMissing(x[t])) {
      anyMissing = true;
      continue;
    }
    if (std::fabs(x[t]) > kRtSqrtLargestRounded) return kDgsEsacfTooFew;
    ++usable;
    sum += x[t];
  }
  if (usable <= 5) return kDgsEsacfTooFew;
  if (meanCorrect != 0) {
    const double mean = sum / static_cast<double>(usable);
    for (int64_t t = 0; t < len; ++t) {
      if (!rtIsMissing(x[t])) x[t] -= mean;
    }
  }
  // AR coefficient rows of every order up to K (row m: m coefficients, lag 1 first), all from
  // one pass of cross products: the windows of K + 1 values, each shorter order adding the one
  // window that becomes usable. A fit the sweep refuses leaves its row missing.
  const int32_t bigK = rec.pmax + rec.qmax + 1;
  std::vector<std::vector<double>> rows(static_cast<size_t>(bigK + 1));
  for (int32_t k = 1; k <= bigK; ++k) rows[k].assign(static_cast<size_t>(k), kRtMissing);
  if (rec.pmax > 0) {
    const int32_t lowest = std::max(rec.pmin, 1);
    std::vector<double> products(static_cast<size_t>(ivlPackedIndex(bigK, bigK) + 1));
    std::vector<double> coefficients(static_cast<size_t>(bigK));
    std::vector<double> swept;
    int64_t windows = dgsLagCrossProducts(x, len, bigK, anyMissing, products.data());
    for (int32_t k = bigK; k >= lowest; --k) {
      // Regressors y_{s-k} .. y_{s-1}, dependent y_s: coefficient j belongs to lag k - j.
      if (windows >= 1 && dgsSweepSolve(products.data(), k, coefficients.data(), &swept) >= 0) {
        for (int32_t j = 0; j < k; ++j) rows[k][static_cast<size_t>(k - j - 1)] = coefficients[j];
      }
      if (k > lowest) windows = dgsLagCrossProductsGrow(x, len, k, anyMissing, products.data());
    }
  }
  const int32_t columns = rec.qmax - rec.qmin + 1;
  std::vector<double> w(static_cast<size_t>(len));
  std::vector<double> c(static_cast<size_t>(rec.qmax + 2));
  std::vector<double> r(static_cast<size_t>(rec.qmax + 2));
  std::vector<double> se(static_cast<size_t>(rec.qmax + 2));
  std::vector<int64_t> pairs(static_cast<size_t>(rec.qmax + 2));
  int32_t missingCells = 0;
  // Pass l turns every row into its l-th iterated estimate; cell (m, j) is the lag-(j+1)
  // autocorrelation of the series filtered by the (j+1)-th iterate, so pass l fills column
  // l - 1. Pass 0 leaves the least-squares fits as they are.
  for (int32_t l = 0; l <= rec.qmax + 1; ++l) {
    if (l > 0) {
      // The l-th iterated estimates: phi(m, l) from phi(m+1, l-1) and phi(m, l-1), upward in m
      // so that row m+1 is still the previous iterate when row m uses it.
      for (int32_t m = std::max(rec.pmin, 1); m <= bigK - l; ++m) {
        std::vector<double>& row = rows[m];
        const std::vector<double>& next = rows[m + 1];
        const double top = next[m];
        const double own = row[m - 1];
        const double ratio =
            rtIsMissing(top) || rtIsMissing(own) ? kRtLargestDouble : rtClampedRatio(top, own);
        if (std::fabs(ratio) >= kRtSqrtLargestRounded) {
          std::fill(row.begin(), row.end(), kRtMissing);
          continue;
        }
        for (int32_t h = m; h >= 2; --h) {
          row[h - 1] = rtIsMissing(next[h - 1]) || rtIsMissing(row[h - 2])
                           ? kRtMissing
                           : next[h - 1] - row[h - 2] * ratio;
        }
        row[0] = rtIsMissing(next[0]) ? kRtMissing : next[0] + ratio;
      }
    }
    const int32_t j = l - 1;
    if (j < rec.qmin) continue;
    for (int32_t m = rec.pmin; m <= rec.pmax; ++m) {
      const size_t cell = static_cast<size_t>((m - rec.pmin) * columns + (j - rec.qmin));
      rec.values[cell] = rec.standardErrors[cell] = rec.z[cell] = rec.pValues[cell] = kRtMissing;
      const std::vector<double>& phi = rows[m];
      if (std::any_of(phi.begin(), phi.end(), [](double v) { return rtIsMissing(v); })) {
        ++missingCells;
        continue;
      }
      std::fill(w.begin(), w.end(), kRtMissing);
      for (int64_t s = m; s < len; ++s) {
        double v = x[s];
        bool missing = rtIsMissing(v);
        for (int32_t h = 1; h <= m && !missing; ++h) {
          missing = rtIsMissing(x[s - h]);
          v -= phi[h - 1] * x[s - h];
        }
        w[s] = missing ? kRtMissing : v;
      }
      double mean = 0.0;
      const int32_t status = dgsAutocorrelations(w.data() + m, len - m, l, &mean, c.data(),
                                                 pairs.data(), r.data(), se.data());
      if (status != 0 || pairs[l] < 1) {
        ++missingCells;
        continue;
      }
      rec.values[cell] = r[l];
      rec.standardErrors[cell] = se[l];
      rec.z[cell] = rtClampedRatio(r[l], se[l]);
      rec.pValues[cell] = armChiSquareProb(rec.z[cell] * rec.z[cell], 1.0);
    }
  }
  rec.missingCells = missingCells;
  return missingCells;
}

void dgsEsacfIndicators(const double* pValues, int32_t rows, int32_t columns, double level,
                        double* indicators) {
  for (int32_t i = 0; i < rows * columns; ++i) {
    const double p = pValues[i];
    indicators[i] = rtIsMissing(p) ? kRtMissing : p < level ? -1.0 : 0.0;
  }
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      double& cell = indicators[i * columns + j];
      if (rtIsMissing(cell) || cell == -1.0) continue;
      cell = triangleSize(indicators, rows, columns, i, j);
    }
  }
}

int32_t dgsEsacfTentativeOrders(const double* indicators, int32_t pmin, int32_t pmax, int32_t qmin,
                                int32_t qmax, int32_t capacity, int32_t* arOrders,
                                int32_t* maOrders) {
  const int32_t rows = pmax - pmin + 1;
  const int32_t columns = qmax - qmin + 1;
  if (rows < 1 || columns < 1 || capacity < 1) return -1;
  auto positive = [](double v) { return !rtIsMissing(v) && v > 0.0; };
  if (rows == 1 || columns == 1) {
    for (int32_t i = 0; i < rows * columns; ++i) {
      if (!positive(indicators[i])) continue;
      arOrders[0] = rows == 1 ? pmin : pmin + i;
      maOrders[0] = rows == 1 ? qmin + i : qmin;
      return 1;
    }
    return 0;
  }
  std::vector<int32_t> size(static_cast<size_t>(rows), kNoVertex);
  std::vector<int32_t> column(static_cast<size_t>(rows), kNoVertex);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const double v = indicators[r * columns + c];
      if (!positive(v)) continue;
      column[r] = c;
      size[r] = static_cast<int32_t>(v);
      break;
    }
    if (r > 0 && column[r] != kNoVertex && column[r - 1] != kNoVertex &&
        column[r - 1] == column[r] - 1) {
      size[r] = kNoVertex;
    }
  }
  int32_t taken = 0;
  while (taken < capacity) {
    int32_t best = 0;
    for (int32_t r = 1; r < rows; ++r) {
      if (size[r] > size[best]) best = r;
    }
    if (size[best] == kNoVertex) break;
    arOrders[taken] = pmin + best;
    maOrders[taken] = qmin + column[best];
    size[best] = kNoVertex;
    ++taken;
  }
  return taken;
}
