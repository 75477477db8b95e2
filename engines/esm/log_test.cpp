// The log-versus-levels test (see log_test.h): a summary regression for the AR(1) coefficient,
// the Prais-Winsten fit of the trend and season terms with AR(1) errors, one-step predictions,
// and the comparison of the discounted errors of the two fits on the series' own scale.
#include "engines/esm/log_test.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "engines/esm/series_regression.h"
#include "engines/esm/weight_estimation.h"
#include "interval/packed_index.h"
#include "runtime/autocovariance.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/vector_kernels.h"

namespace {

// The clamped quotient, but for its sign over 0: the signs are compared as if b were negative,
// so that a positive percent error over a zero one gives -guard (the comparison of the two
// models' percent errors reads it so). 0 for a = 0, whatever b.
double guardedQuotient(double a, double b) {
  if (a == 0.0) return 0.0;
  if (!rtRatioOverflows(a, b)) return a / b;
  if (b == 0.0) return a > 0.0 ? -kRtSqrtLargestRounded : kRtSqrtLargestRounded;
  return rtOverflowedRatio(a, b);
}

// Without a season one column remains and acts as the intercept: s = 0 or 1 gives 1, s = 4 gives
// 4.
int32_t seasonColumns(int32_t s) { return s < 2 ? 1 : s; }

// One fit of the model on series x: the AR(1) coefficient from the summary regression's
// residuals, then the Prais-Winsten fit and its one-step predictions. false on failure (status
// in *status); *degenerate when the residuals have no usable variation.
struct FitOutcome {
  int32_t status = 0;
  // When set, status is still 0 but the predictions were not written, so the caller must not read
  // them.
  bool degenerate = false;
  int32_t kept = 0;
};

FitOutcome fitSeries(HostPool* pool, const double* x, const uint8_t* flags, int64_t n, int32_t s,
                     int32_t c, double w, double range, std::vector<double>* predictions) {
  FitOutcome out;
  std::vector<double> residuals(static_cast<size_t>(n));
  std::vector<double> seasonal(static_cast<size_t>(std::max(s, 1)));
  double level = 0.0;
  double slope = 0.0;
  double curvature = 0.0;
  const int32_t status = esmSeriesRegression(
      pool, x, flags, n, s, &level, c >= 1 ? &slope : nullptr, c >= 2 ? &curvature : nullptr,
      s >= 3 ? seasonal.data() : nullptr, residuals.data());
  if (status < 0) {
    out.status = status == kEsmRegressionNoMemory ? kRtLogTestNoMemory : kRtLogTestTooFew;
    return out;
  }
  for (int64_t i = 0; i < n; ++i) {
    // Flagged positions must not enter the mean or the autocovariances that give phi.
    if (flags[i] != 0) residuals[static_cast<size_t>(i)] = kRtMissing;
  }
  double mean = 0.0;
  double acov[2] = {kRtMissing, kRtMissing};
  int64_t pairs[2] = {0, 0};
  const int64_t usable = rtMeanVariance(residuals.data(), n, 1, &mean, acov, pairs);
  if (usable < 1 || rtIsMissing(acov[1]) || rtIsMissing(acov[0]) ||
      acov[0] < range * kRtHalfEpsilonRounded) {
    out.degenerate = true;
    return out;
  }
  // The clamp keeps 1 - phi² from going negative before the fit and the prediction take its root.
  // A zero lag-one autocovariance gives phi = 0 even over a zero variance.
  const double phi = std::clamp(guardedQuotient(acov[1], acov[0]), -1.0, 1.0);
  std::vector<double> coefficients(static_cast<size_t>(2 + seasonColumns(s)), 0.0);
  out.kept = rtLogTestFit(x, flags, n, s, c, w, phi, coefficients.data());
  if (out.kept < 0 ||
      rtLogTestPredict(x, flags, n, s, c, phi, coefficients.data(), predictions->data()) != 0) {
    out.status = kRtLogTestTooFew;
  }
  return out;
}

}  // namespace

// Compares predictions b with actuals a, skipping flagged and unpredicted positions. Each error is
// scaled by e·(1 - w^(i+1)), which grows to 1 at the last position, so early errors count less.
// With w = 0.5 and n = 2, e is 4/3 and the factors are 2/3 and 1; w = 0 weighs all errors fully.
void rtResidualVariance(const double* a, const double* b, const uint8_t* flags, int64_t n,
                        int32_t k, double w, double* variance, double* percentError) {
  double e = 1.0;
  if (w <= 0.0) {
    w = 0.0;
  } else {
    e = 1.0 / (1.0 - std::pow(w, static_cast<double>(n)));
  }
  double squares = 0.0;
  double relative = 0.0;
  int64_t used = 0;
  bool relativeOverflow = false;
  for (int64_t i = 0; i < n; ++i) {
    if (flags[i] != 0 || rtIsMissing(b[i])) continue;
    const double difference = b[i] - a[i];
    if (difference >= kRtSqrtLargestRounded) {
      *variance = *percentError = DBL_MAX;
      return;
    }
    const double r = (e - e * std::pow(w, static_cast<double>(i + 1))) * difference;
    squares += r * r;
    // An actual of 0 with a nonzero error yields the guard value, which sets the overflow flag and
    // makes the whole percent error DBL_MAX. A zero error on a zero actual adds nothing.
    const double q = std::fabs(guardedQuotient(r, a[i]));
    if (q >= kRtSqrtLargestRounded) relativeOverflow = true;
    relative += q;
    ++used;
  }
  if (used == 0) {
    *variance = *percentError = kRtMissing;
    return;
  }
  // The divisor never drops below 1: 10 used errors with k = 4 give 6, while 5 or fewer give 1.
  const int64_t df = used - k < 2 ? 1 : used - k;
  *variance = squares > kRtHalfLargestDoubleTruncated ? DBL_MAX : squares / static_cast<double>(df);
  *percentError = relativeOverflow || relative > kRtHalfLargestDoubleTruncated
                      ? DBL_MAX
                      : 100.0 * relative / static_cast<double>(used);
}

// Weighted least squares on quasi-differenced rows. Cross products of the regressors, with y as
// last column, are accumulated in a packed matrix and swept column by column. The coefficients
// come out as t² (c >= 2), t (c >= 1), then one per season, the order rtLogTestPredict reads.
// Returns the number of columns kept, or kRtLogTestTooFew.
int32_t rtLogTestFit(const double* y, const uint8_t* flags, int64_t n, int32_t s, int32_t c,
                     double w, double phi, double* coefficients) {
  int64_t first = 0;
  while (first < n && flags[first] != 0) ++first;
  const int64_t count = n - first;
  if (count < 6) return kRtLogTestTooFew;
  const int32_t trend = (c >= 2 ? 1 : 0) + (c >= 1 ? 1 : 0);
  const int32_t seasons = seasonColumns(s);
  const int32_t columns = trend + seasons;
  const int32_t order = columns + 1;
  std::vector<double> packed(static_cast<size_t>(order * (order + 1) / 2), 0.0);
  std::vector<double> row(static_cast<size_t>(order));
  std::vector<char> seen(static_cast<size_t>(seasons), 0);
  const double root = 1.0 - phi * phi > 0.0 ? std::sqrt(1.0 - phi * phi) : 0.0;
  const double wn = w == 0.0 ? 0.0 : std::pow(w, static_cast<double>(count));
  int64_t used = 0;
  for (int64_t k = 0; k < count; ++k) {
    const int64_t i = first + k;
    if (flags[i] != 0) continue;
    const double t = static_cast<double>(k + 1);
    const int32_t season = static_cast<int32_t>(k % std::max(s, 1));
    // Adding s - 1 before the remainder keeps it nonnegative at k = 0. With s = 4, k = 4 is season
    // 0 and its predecessor season 3.
    const int32_t previousSeason = static_cast<int32_t>((k + std::max(s, 1) - 1) % std::max(s, 1));
    std::fill(row.begin(), row.end(), 0.0);
    // Differencing needs the observation just before, so a row after a gap enters undifferenced.
    // The test on k comes first because flags[i - 1] may lie before the array.
    const bool quasi = k > 0 && flags[i - 1] == 0;
    int32_t j = 0;
    // With phi = 0.5 and t = 3 the squared term is 9 - 0.5·4 = 7 and the linear one 3 - 0.5·2 = 2.
    if (c >= 2) row[j++] = quasi ? t * t - phi * (t - 1) * (t - 1) : t * t;
    if (c >= 1) row[j++] = quasi ? t - phi * (t - 1) : t;
    if (s < 2) {
      row[j] = quasi ? 1.0 - phi : 1.0;
    } else {
      // The season columns carry the level themselves; there is no separate intercept, which would
      // be collinear with them.
      row[j + season] = 1.0;
      if (quasi) row[j + previousSeason] -= phi;
    }
    row[columns] = quasi ? y[i] - phi * y[i - 1] : y[i];
    if (k == 0) {
      // The first row has no predecessor and takes the Prais-Winsten factor sqrt(1 - phi²)
      // instead; at phi = ±1 it drops out.
      for (double& v : row) v *= root;
    } else {
      for (int32_t q = 0; q < seasons; ++q) {
        if (row[trend + q] != 0.0) seen[static_cast<size_t>(q)] = 1;
      }
    }
    const double weight = w == 0.0 ? 1.0 : (1.0 - std::pow(w, t)) / (1.0 - wn);
    esmPackedScaledOuterUpdate(row.data(), order, weight, packed.data());
    ++used;
  }
  std::string state(static_cast<size_t>(order), '0');
  std::vector<double> work(static_cast<size_t>(order));
  int32_t kept = 0;
  for (int32_t q = 0; q < columns; ++q) {
    // A season with no nonzero entry after the first row is left unswept, and its coefficient
    // becomes 0.
    if (q >= trend && seen[static_cast<size_t>(q - trend)] == 0) continue;
    const double diagonal = packed[ivlPackedIndex(q, q)];
    ssnPackedSweep(packed.data(), q, order, state.data(), work.data(), 1e-12 * diagonal);
    if (state[static_cast<size_t>(q)] == '1') ++kept;
  }
  for (int32_t q = 0; q < columns; ++q) {
    coefficients[q] =
        state[static_cast<size_t>(q)] == '1' ? packed[ivlPackedIndex(columns, q)] : 0.0;
  }
  const int64_t df = used - kept - 1;
  if (df == 0) return kRtLogTestTooFew;
  if (kept >= used) kept = 1;
  return kept;
}

// Predicts each position from the trend and season mean plus phi times the last deviation from it.
// Time and season count from the first unflagged observation, as in rtLogTestFit; positions before
// it are set missing, but later flagged ones still get a prediction.
int32_t rtLogTestPredict(const double* y, const uint8_t* flags, int64_t n, int32_t s, int32_t c,
                         double phi, const double* coefficients, double* predictions) {
  int64_t first = 0;
  while (first < n && flags[first] != 0) predictions[first++] = kRtMissing;
  if (first == n) return kRtLogTestTooFew;
  const int32_t trend = (c >= 2 ? 1 : 0) + (c >= 1 ? 1 : 0);
  auto mu = [&](int64_t k) {
    const double t = static_cast<double>(k + 1);
    double value = coefficients[trend + (s < 2 ? 0 : k % s)];
    if (c >= 2) value += coefficients[0] * t * t;
    if (c >= 1) value += coefficients[trend - 1] * t;
    return value;
  };
  const double root = 1.0 - phi * phi > 0.0 ? std::sqrt(1.0 - phi * phi) : 0.0;
  double g = y[first] - mu(0);
  // Gives the first point an error of root·g, matching its scaled row in the fit. With y = 10, a
  // mean of 5 and phi = 0.6, g is 5, root 0.8 and the prediction 6.
  predictions[first] = y[first] - root * g;
  for (int64_t i = first + 1; i < n; ++i) {
    const double prediction = mu(i - first) + phi * g;
    predictions[i] = prediction;
    // For a present value this reduces to y minus the mean. Over a gap the deviation just shrinks
    // by phi per step.
    g = flags[i] == 0 ? phi * g + (y[i] - prediction) : phi * g;
  }
  return 0;
}

// Returns 1 when logs fit better, -1 for levels, 0 when undecided, or a kRtLogTest status. Also
// fills logs with log(y + b), leaving the entries before the first present value untouched.
int32_t rtLogTest(HostPool* pool, const double* y, int64_t n, int32_t s, double b, int32_t c,
                  double w, double* logs) {
  if (n < 6) return kRtLogTestTooFew;
  if (s < 1 || s > n) s = 1;
  const int32_t k = c + s + 1;
  try {
    int64_t first = 0;
    while (first < n && rtIsMissing(y[first])) ++first;
    y += first;
    logs += first;
    n -= first;
    if (n < 6) return kRtLogTestTooFew;
    std::vector<uint8_t> flags(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) flags[i] = rtIsMissing(y[i]) ? 1 : 0;
    // An unusable w is replaced so that w^n = 0.25; an error halfway through then weighs 2/3 of
    // the last one. A w of 1 would divide by zero in the weights.
    if (rtIsMissing(w) || w < 0.0 || w >= 1.0) w = std::exp(-1.3862943611198906 / n);
    double low = DBL_MAX;
    double high = -DBL_MAX;
    bool notPositive = false;
    for (int64_t i = 0; i < n; ++i) {
      if (flags[i] != 0) {
        logs[i] = kRtMissing;
        continue;
      }
      low = std::min(low, y[i]);
      high = std::max(high, y[i]);
      if (y[i] + b <= 0.0) {
        logs[i] = 0.0;
        // The loop runs on so that logs is completely filled before the test gives up.
        notPositive = true;
      } else {
        logs[i] = std::log(y[i] + b);
      }
    }
    if (notPositive) return kRtLogTestNotPositive;
    const double range = high - low;
    // With a shift b the smallest value may be zero or negative and have no logarithm, so the
    // plain range stands in.
    const double logRange = low > 0.0 ? std::log(high) - std::log(low) : range;
    std::vector<double> predictions(static_cast<size_t>(n));
    double levelVariance = 0.0;
    double levelPercent = 0.0;
    FitOutcome fit = fitSeries(pool, y, flags.data(), n, s, c, w, range, &predictions);
    if (fit.status != 0) return fit.status;
    if (!fit.degenerate) {
      // Must run before the second fit, which overwrites the same predictions. After a degenerate
      // fit both measures stay 0, which the verdict treats as an exact fit when the range is
      // positive.
      rtResidualVariance(y, predictions.data(), flags.data(), n, k, w, &levelVariance,
                         &levelPercent);
    }
    double logVariance = 0.0;
    double logPercent = 0.0;
    fit = fitSeries(pool, logs, flags.data(), n, s, c, w, logRange, &predictions);
    if (fit.status != 0) return fit.status;
    if (!fit.degenerate) {
      bool overflow = false;
      for (int64_t i = 0; i < n; ++i) {
        double& p = predictions[static_cast<size_t>(i)];
        if (rtIsMissing(p)) continue;
        if (p >= kRtLogLargestDouble) {
          overflow = true;
          break;
        }
        // Back on the series' own scale, so that both fits are measured against the same actuals.
        p = std::exp(p) - b;
      }
      if (overflow) {
        logVariance = logPercent = DBL_MAX;
      } else {
        rtResidualVariance(y, predictions.data(), flags.data(), n, k, w, &logVariance, &logPercent);
      }
    }
    // A fit whose one-step variance is below 1e-12 of the squared range fits exactly and wins.
    // Both variances are in the squared units of the series (the log predictions are taken
    // back), so both are held against the squared range: against the range itself, or the
    // range of the logarithms, the verdict changed with the data's units (a series in millionths
    // was always taken in logs).
    const double exactFit = range * range * 1e-12;
    if (rtIsMissing(logVariance) || rtIsMissing(logPercent)) return -1;
    // Tested before the log variance, so levels win when both fits are exact.
    if (std::fabs(levelVariance) < exactFit) return -1;
    if (rtIsMissing(levelVariance) || rtIsMissing(levelPercent)) return 1;
    if (std::fabs(logVariance) < exactFit) return 1;
    // The smaller one exceeding 25 means both fits are too poor to decide.
    if (std::min(logPercent, levelPercent) > 25.0) return 0;
    // Percent errors of 6 for levels and 3 for logs give 2 and choose logs; 3 against 4 gives 0.75
    // and chooses levels; ratios from 1 to 1.5 stay undecided.
    const double q = guardedQuotient(levelPercent, logPercent);
    if (q > 1.5) return 1;
    if (q < 1.0) return -1;
    return 0;
  } catch (const std::bad_alloc&) {
    return kRtLogTestNoMemory;
  }
}
