/*
 * Computes covariances of two series at lags 0 to m in both directions and, on request,
 * correlations, standard errors and tests, leaving out pairs with a missing value. dgsCcfCreate
 * sizes a workspace for its options and must come first; dgsCcfCompute then trims the series,
 * centres copies if asked, runs one of the two kernels and derives the tests from its arrays. Both
 * kernels share covarianceKernel and can also be called on plain arrays, which they centre in
 * place when given mean pointers. In dgsCcfCompute a negative kernel result ends the run, while a
 * positive one is kept as a warning.
 */
#include "diagnose/cross_correlation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "interval/probability.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr int32_t kLargestLag = 715827882;
// Serves two checks: scaled by the largest product in dgsCrossCovariances, and as a plain bound on
// the product of the two root mean squares in dgsCrossCorrelations.
constexpr double kDegenerate = kRtSqrtSmallestRounded;

bool present(double v) { return !rtIsMissing(v); }

// Centres the present values of x on their mean; false when none is present. *gaps is set when
// a value is missing between the first and the last present ones.
bool centre(double* x, int64_t n, double* mean, bool* gaps) {
  double sum = 0.0;
  int64_t count = 0;
  int64_t first = -1;
  int64_t last = -1;
  for (int64_t t = 0; t < n; ++t) {
    if (!present(x[t])) continue;
    sum += x[t];
    ++count;
    if (first < 0) first = t;
    last = t;
  }
  if (count == 0) {
    *mean = kRtMissing;
    return false;
  }
  *mean = sum / static_cast<double>(count);
  for (int64_t t = 0; t < n; ++t)
    if (present(x[t])) x[t] -= *mean;
  // Values present at t = 1, 2 and 4 give a count of 3 against a span of 4, hence a gap; missing
  // values before the first or after the last do not count. The flag is never reset here, so a gap
  // in either series is enough.
  if (count < last - first + 1) *gaps = true;
  return true;
}

// Sums of one direction: lead is the series shifted forward by k.
void lagSums(const double* lead, const double* lag, int64_t n, int32_t m, bool gaps,
             CcfKernelArrays out, double* largestProduct, bool* anyPairs) {
  int64_t divisor = 0;
  for (int32_t k = 0; k <= m; ++k) {
    double sum = 0.0;
    int64_t count = 0;
    // For k at or beyond n the loop does not run, which leaves a count of 0 and a missing
    // covariance.
    for (int64_t t = 0; t + k < n; ++t) {
      const double a = lead[t + k];
      const double b = lag[t];
      if (!present(a) || !present(b)) continue;
      const double product = a * b;
      sum += product;
      *largestProduct = std::max(*largestProduct, std::fabs(product));
      ++count;
    }
    out.pairCounts[k] = static_cast<int32_t>(count);
    if (count == 0) {
      out.covariances[k] = kRtMissing;
      continue;
    }
    *anyPairs = true;
    // Without gaps the divisor is the pair count of the first lag that has pairs, and it stays
    // fixed for later lags. Two full series of 5 values have 3 pairs at lag 2, yet the sum is
    // divided by 5; with gaps it is divided by 3.
    if (divisor == 0) divisor = count;
    out.covariances[k] = sum / static_cast<double>(gaps ? count : divisor);
  }
}

int32_t covarianceKernel(double* x, double* y, int64_t n, int32_t m, double* meanX, double* meanY,
                         CcfKernelArrays positive, CcfKernelArrays negative, double* largestProduct,
                         bool* anyPairs) {
  // Only centre looks for gaps, so without mean pointers this stays false and the fixed divisor
  // applies.
  bool gaps = false;
  double mean = 0.0;
  if (meanX != nullptr) {
    const bool ok = centre(x, n, &mean, &gaps);
    *meanX = mean;
    if (!ok) return kCcfNoValues;
  }
  if (meanY != nullptr) {
    const bool ok = centre(y, n, &mean, &gaps);
    *meanY = mean;
    if (!ok) return kCcfNoValues;
  }
  // Positive lag k pairs x[t + k] with y[t]; the second call swaps the series, so negative lag k
  // pairs y[t + k] with x[t]. Both calls must follow the centring, as they read the arrays it
  // changes.
  lagSums(x, y, n, m, gaps, positive, largestProduct, anyPairs);
  lagSums(y, x, n, m, gaps, negative, largestProduct, anyPairs);
  return 0;
}

void setMissing(CcfKernelArrays a, int32_t m) {
  for (int32_t k = 0; k <= m; ++k) {
    a.correlations[k] = kRtMissing;
    a.standardErrors[k] = kRtMissing;
  }
}

double rootMeanSquare(const double* x, int64_t n, bool* any) {
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t t = 0; t < n; ++t) {
    if (!present(x[t])) continue;
    sum += x[t] * x[t];
    ++count;
  }
  *any = count > 0;
  // Divides by the series' own count of present values, not by a pair count. On a centred series
  // the result is its standard deviation.
  return count > 0 && sum > 0.0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

template <typename T>
void sized(std::vector<T>* v, bool wanted, size_t n, T value) {
  // A result that was not asked for becomes an empty vector, so code that writes it must check the
  // option first, as tests does.
  if (wanted)
    v->assign(n, value);
  else
    v->clear();
}

bool reserve(CrossCorrelationWorkspace* w, int64_t n, int32_t m) {
  // The lag capacity never falls, while the series capacity is set anew from n and kept at one
  // more than the lag capacity or above. Every buffer is reassigned, so earlier results are lost.
  w->lagCapacity = std::max(m, w->lagCapacity);
  w->seriesCapacity = std::max<int64_t>(n, w->lagCapacity + 1);
  const size_t lags = static_cast<size_t>(w->lagCapacity) + 1;
  const CcfOptions& o = w->options;
  // Each test is built from the correlation and its standard error, so those two arrays are needed
  // even when only a test was asked for. correlationMode picks the kernel by the same rule.
  const bool tests = o.indicators || o.tRatios || o.pValues;
  try {
    for (CcfDirection* d : {&w->positive, &w->negative}) {
      sized(&d->lags, true, lags, 0);
      sized(&d->pairCounts, true, lags, 0);
      sized(&d->covariances, true, lags, kRtMissing);
      sized(&d->correlations, o.correlations || tests, lags, kRtMissing);
      sized(&d->standardErrors, o.correlations || tests, lags, kRtMissing);
      sized(&d->indicators, o.indicators, lags, kRtMissing);
      sized(&d->tRatios, o.tRatios, lags, kRtMissing);
      sized(&d->pValues, o.pValues, lags, kRtMissing);
      sized(&d->minusLog10P, o.pValues, lags, kRtMissing);
    }
    w->firstCopy.assign(static_cast<size_t>(w->seriesCapacity), 0.0);
    w->secondCopy.assign(static_cast<size_t>(w->seriesCapacity), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t k = 0; k < lags; ++k) {
    w->positive.lags[k] = static_cast<int32_t>(k);
    w->negative.lags[k] = -static_cast<int32_t>(k);
  }
  return true;
}

bool correlationMode(const CcfOptions& o) {
  return o.correlations || o.indicators || o.tRatios || o.pValues;
}

void tests(CcfDirection* d, const CcfOptions& o, int32_t k) {
  const double r = d->correlations[k];
  const double s = d->standardErrors[k];
  double indicator = kRtMissing;
  double t = kRtMissing;
  if (present(r) && present(s)) {
    // Marks a correlation more than two standard errors from zero: with s = 0.1, r = 0.25 gives 1,
    // r = -0.15 gives 0 and r = -0.25 gives -1.
    indicator = r - 2.0 * s > 0.0 ? 1.0 : r + 2.0 * s < 0.0 ? -1.0 : 0.0;
    if (rtRatioOverflows(r, s)) {
      // No division takes place here: a zero correlation gives 0, a zero standard error gives a
      // missing ratio, and otherwise a fixed bound with the sign of the ratio stands in.
      t = r == 0.0   ? 0.0
          : s == 0.0 ? kRtMissing
                     : (r * s > 0.0 ? kRtSqrtLargestRounded : -kRtSqrtLargestRounded);
    } else {
      t = r / s;
    }
  }
  double p = kRtMissing;
  double minusLog = kRtMissing;
  if (present(t)) {
    p = ivlTwoSidedPValue(t, IvlTestReference::kNormal, 0);
    // A p-value of 0 has no logarithm, so its entry stays missing. Dividing by ln 10 turns the
    // natural logarithm into base 10: p = 0.01 gives 2.
    if (p > 0.0) minusLog = -std::log(p) / 2.302585092994046;
  }
  if (o.indicators) d->indicators[k] = indicator;
  if (o.tRatios) d->tRatios[k] = t;
  if (o.pValues) {
    d->pValues[k] = p;
    d->minusLog10P[k] = minusLog;
  }
}

}  // namespace

int32_t dgsCrossCovariances(double* x, double* y, int64_t n, int32_t m, double* meanX,
                            double* meanY, CcfKernelArrays positive, CcfKernelArrays negative) {
  if (x == nullptr || y == nullptr || n < 1 || m < 0) return kCcfBadArguments;
  double largest = 0.0;
  bool anyPairs = false;
  const int32_t status =
      covarianceKernel(x, y, n, m, meanX, meanY, positive, negative, &largest, &anyPairs);
  if (status != 0) return status;
  if (!anyPairs) return kCcfNoPairs;
  if (positive.pairCounts[0] < 1) return 2;
  // Follows the pair count check because covariances[0] is missing without pairs at lag 0. A
  // negative covariance at lag 0 also gives 3; the arrays are filled all the same.
  if (!(positive.covariances[0] > kDegenerate * largest)) return 3;
  return 0;
}

int32_t dgsCrossCorrelations(double* x, double* y, int64_t n, int32_t m, double* meanX,
                             double* meanY, CcfKernelArrays positive, CcfKernelArrays negative) {
  if (x == nullptr || y == nullptr || n < 1 || m < 0) return kCcfBadArguments;
  // Done before the first step that can fail, so an early return leaves missing values and not
  // those of an earlier call. Each array must hold m + 1 entries.
  setMissing(positive, m);
  setMissing(negative, m);
  double largest = 0.0;
  bool anyPairs = false;
  const int32_t status =
      covarianceKernel(x, y, n, m, meanX, meanY, positive, negative, &largest, &anyPairs);
  if (status != 0) return kCcfNoCorrelation;
  if (!anyPairs) return kCcfNoCorrelation;
  bool anyX = false;
  bool anyY = false;
  const double sx = rootMeanSquare(x, n, &anyX);
  const double sy = rootMeanSquare(y, n, &anyY);
  if (!anyX || !anyY) return kCcfNoValues;
  // A constant series has a root mean square of 0 once centred, so it ends here and the division
  // by sx * sy below is not reached.
  if (sx * sy < kDegenerate) return kCcfNoCorrelation;
  const int32_t count0 = positive.pairCounts[0];
  // One standard error serves every lag in both directions: 100 pairs at lag 0 give 0.1. Without
  // pairs at lag 0 it is missing, and so are the indicators, ratios and p-values.
  const double se = count0 > 0 ? 1.0 / std::sqrt(static_cast<double>(count0)) : kRtMissing;
  for (CcfKernelArrays* a : {&positive, &negative}) {
    for (int32_t k = 0; k <= m; ++k) {
      const double c = a->covariances[k];
      a->correlations[k] = present(c) ? c / (sx * sy) : kRtMissing;
      a->standardErrors[k] = se;
    }
  }
  return 0;
}

int32_t dgsCcfCreate(int64_t n, int32_t m, const CcfOptions* options,
                     CrossCorrelationWorkspace* workspace) {
  if (workspace == nullptr) return kCcfBadArguments;
  if (m < 0 || m > kLargestLag) return kCcfBadLag;
  *workspace = CrossCorrelationWorkspace{};
  workspace->options = options != nullptr ? *options : CcfOptions{};
  workspace->firstMean = workspace->secondMean = kRtMissing;
  // n only sets the first size, and a negative one counts as 0; dgsCcfCompute enlarges the buffers
  // when a longer span or a higher lag arrives.
  if (!reserve(workspace, std::max<int64_t>(n, 0), m)) {
    *workspace = CrossCorrelationWorkspace{};
    return kCcfNoMemory;
  }
  return 0;
}

int32_t dgsCcfCompute(CrossCorrelationWorkspace* w, const double* x, const double* y, int64_t n,
                      int32_t m) {
  if (w == nullptr || x == nullptr || y == nullptr || n < 1 || m < 0) return kCcfBadArguments;
  // Drops a position at either end only when both series are missing there, which keeps the two
  // aligned. If x starts at position 1 and y at position 2, the span starts at 1.
  int64_t first = 0;
  while (first < n && !present(x[first]) && !present(y[first])) ++first;
  if (first == n) {
    w->status = kCcfNoValues;
    return kCcfNoValues;
  }
  int64_t end = n;
  while (end > first && !present(x[end - 1]) && !present(y[end - 1])) --end;
  const int64_t N = end - first;
  if (N > w->seriesCapacity || m > w->lagCapacity) {
    if (!reserve(w, N, std::max(m, w->lagCapacity))) {
      w->status = kCcfNoMemory;
      return kCcfNoMemory;
    }
  }
  w->requestedLag = m;
  w->span = N;
  w->spanStart = first;
  const bool correlations = correlationMode(w->options);
  // Clears the full capacity and not just the lags of this run, so a shorter run leaves nothing
  // from a longer one before it.
  for (CcfDirection* d : {&w->positive, &w->negative}) {
    std::fill(d->pairCounts.begin(), d->pairCounts.end(), 0);
    for (std::vector<double>* v : {&d->covariances, &d->correlations, &d->standardErrors,
                                   &d->indicators, &d->tRatios, &d->pValues, &d->minusLog10P})
      std::fill(v->begin(), v->end(), kRtMissing);
  }
  w->firstMean = w->secondMean = kRtMissing;
  w->lagsComputed = 0;
  w->status = 0;
  w->warning = 0;
  double* a = const_cast<double*>(x + first);
  double* b = const_cast<double*>(y + first);
  double* meanA = nullptr;
  double* meanB = nullptr;
  // The kernels centre in place, so they get copies here and the caller's series stay unchanged.
  if (w->options.centre) {
    std::copy(x + first, x + end, w->firstCopy.begin());
    std::copy(y + first, y + end, w->secondCopy.begin());
    a = w->firstCopy.data();
    b = w->secondCopy.data();
    meanA = &w->firstMean;
    meanB = &w->secondMean;
  }
  const int32_t L = static_cast<int32_t>(std::min<int64_t>(N, m));
  CcfKernelArrays pos{w->positive.covariances.data(), w->positive.pairCounts.data(),
                      w->positive.correlations.data(), w->positive.standardErrors.data()};
  CcfKernelArrays neg{w->negative.covariances.data(), w->negative.pairCounts.data(),
                      w->negative.correlations.data(), w->negative.standardErrors.data()};
  // Without centring the caller's arrays are read only: the kernels centre only with a mean.
  const int32_t result = correlations ? dgsCrossCorrelations(a, b, N, L, meanA, meanB, pos, neg)
                                      : dgsCrossCovariances(a, b, N, L, meanA, meanB, pos, neg);
  if (result < 0) {
    w->status = result;
    w->lagsComputed = -1;
    return result;
  }
  w->warning = result;
  const std::vector<double>& pv = correlations ? w->positive.correlations : w->positive.covariances;
  const std::vector<double>& nv = correlations ? w->negative.correlations : w->negative.covariances;
  w->lagsComputed = L;
  // Stops at the first lag that is missing in both directions; later lags are not tested even if
  // they have values. With N = 5 and m = 10, L is 5, lag 5 has no pairs and lagsComputed becomes
  // 4.
  for (int32_t k = 0; k <= L; ++k) {
    if (!present(pv[k]) && !present(nv[k])) {
      w->lagsComputed = k - 1;
      break;
    }
  }
  if (correlations) {
    for (int32_t k = 0; k <= w->lagsComputed; ++k) {
      tests(&w->positive, w->options, k);
      tests(&w->negative, w->options, k);
    }
    // With gaps each covariance has its own divisor, so a correlation can pass 1: 1.03 is stored
    // as 1 and warning 2 is set. This runs after the tests, which therefore used the value before
    // the cut.
    for (CcfDirection* d : {&w->positive, &w->negative})
      for (double& r : d->correlations) {
        if (!present(r)) continue;
        if (r > 1.0 || r < -1.0) {
          r = std::clamp(r, -1.0, 1.0);
          w->warning = 2;
        }
      }
  }
  // Fewer lags than requested replaces any earlier warning and is also returned. Other warnings
  // are found only in w->warning, as the return value is then 0.
  if (w->lagsComputed < m) {
    w->warning = 1;
    return 1;
  }
  return 0;
}
