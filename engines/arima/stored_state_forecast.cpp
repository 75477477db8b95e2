// ARIMA(X) forecasts from a stored state. Forecasts continue the stored recursions: the transfer
// filter u(t) = sum_j omega_j x(t - b - j) - sum_i delta_i u(t - i) over the differenced,
// transformed input; the noise w from c(B) w = d(B) e with future innovations 0; the variance
// factors from the psi weights of d(B)/c(B) (or the state covariance recursion P <- T P T' + R R');
// the response y(k) = w(k) + mu + v(k) integrated through its differencing.
#include "engines/arima/stored_state_forecast.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/arima_status.h"
#include "engines/arima/psi_weights.h"
#include "engines/arima/series_transform.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double M = kRtMissing;

bool missing(double v) { return rtIsMissing(v); }

// A series with a stored history (right-aligned, ending just before step 0) and the steps
// computed from 0 on; positions outside both read as missing.
struct Continued {
  const std::vector<double>* past;
  std::vector<double> future;
  double at(int64_t k) const {
    if (k >= 0) return k < static_cast<int64_t>(future.size()) ? future[k] : M;
    const int64_t i = static_cast<int64_t>(past->size()) + k;
    return i >= 0 ? (*past)[i] : M;
  }
};

// One step of a rational filter over values that may be missing: sum_(j >= first) num_j x(j)
// - sum_(i >= 1) den_i u(i), where x(j) and u(i) read the values j and i steps back. A term
// with a nonzero coefficient that reads a missing value makes the step missing.
template <typename Forward, typename Feedback>
double rationalStep(const std::vector<double>& num, int32_t first, Forward x,
                    const std::vector<double>& den, Feedback u) {
  double value = 0.0;
  for (size_t j = static_cast<size_t>(first); j < num.size() && !missing(value); ++j) {
    if (num[j] == 0.0) continue;
    const double term = x(static_cast<int32_t>(j));
    value = missing(term) ? M : value + num[j] * term;
  }
  for (size_t i = 1; i < den.size() && !missing(value); ++i) {
    if (den[i] == 0.0) continue;
    const double term = u(static_cast<int32_t>(i));
    value = missing(term) ? M : value - den[i] * term;
  }
  return value;
}

// Differences in place by each positive lag in turn; a difference is missing when either end
// is. Values keep their positions; the first `lag` positions of each pass become missing.
void differenceInPlace(std::vector<double>& x, const std::vector<int32_t>& lags) {
  for (int32_t lag : lags) {
    if (lag <= 0) continue;
    for (int64_t j = static_cast<int64_t>(x.size()) - 1; j >= 0; --j) {
      if (j < lag || missing(x[j]) || missing(x[j - lag]))
        x[j] = M;
      else
        x[j] -= x[j - lag];
    }
  }
}

// The transfer-function output of one input at steps 0 .. n-1 (added into v).
int32_t addInputEffect(const ArimaStoredInput& in, const std::vector<double>& future, int32_t n,
                       std::vector<double>& v) {
  const int64_t p = static_cast<int64_t>(in.origInput.size());
  std::vector<double> x(in.origInput);
  x.resize(static_cast<size_t>(p + n), M);
  for (int32_t k = 0; k < n; ++k)
    x[p + k] = k < static_cast<int32_t>(future.size()) ? future[k] : M;
  if (in.transform.code != kArmTransformNone &&
      armTransformSeries(x.data() + p, n, in.transform.code, in.transform.parameter,
                         x.data() + p) != 0)
    return kArmStatusTransformFailed;
  differenceInPlace(x, in.differences);
  auto xAt = [&](int64_t t) { return p + t >= 0 ? x[p + t] : M; };
  Continued u{&in.pastTF, {}};
  for (int32_t k = 0; k < n; ++k) {
    const double value = rationalStep(
        in.numerator, 0, [&](int32_t j) { return xAt(int64_t{k} - in.backshift - j); },
        in.denominator, [&](int32_t i) { return u.at(k - i); });
    u.future.push_back(value);
    v[k] = missing(v[k]) || missing(value) ? M : v[k] + value;
  }
  return kArmStatusOk;
}

// psi_0 .. psi_(length-1) of d(B)/c(B).
std::vector<double> psiWeights(const ArimaStoredResponse& s, int32_t length) {
  const int32_t p = static_cast<int32_t>(s.ar.size()) - 1,
                q = static_cast<int32_t>(s.ma.size()) - 1;
  std::vector<int32_t> lags(static_cast<size_t>(std::max({p, q, 0})));
  std::vector<double> coefficients(static_cast<size_t>(std::max(p, 0) + std::max(q, 0)));
  std::vector<double> psi(static_cast<size_t>(std::max(length, 0)));
  armPsiWeightsOfOperators(s.ar.data(), p, s.ma.data(), q, lags.data(), coefficients.data(),
                           psi.data(), length);
  return psi;
}

void accumulateSquares(const std::vector<double>& psi, std::vector<double>& f) {
  for (size_t k = 1; k < f.size(); ++k) f[k] = f[k - 1] + psi[k] * psi[k];
}

// The m x m state covariance (row-major) of a stored state without the Kalman flag. A document of
// ours gives the whole packed lower triangle. Other writers give only its first m packed entries
// (P00, P10, P11, P20, ...); then the leading k x k block that the given entries fill completely
// is used as given, and every other entry is taken from the covariance the filter settles to:
//   - R R' (R = psi_0 .. psi_(m-1)) when the given P00 is at least 1/2: the stored covariance is
//     then a one-step prediction covariance (the filter froze at its steady state, or the last
//     value was missing), which always holds the new innovation's part R R' and reduces to it
//     in the steady state (P00 = psi_0^2 = 1 there, in units of the error variance);
//   - 0 when P00 is below 1/2: the covariance after an update at the last value, whose first
//     row and column are 0 and whose other entries shrink to 0 as the filter converges.
// Without a given P00 the Steady flag chooses between the two. A partially given row is not
// used: on its own it could make the matrix indefinite, while a given block completed this way
// stays positive semi-definite (R R' plus a block that exceeds R R' there, or a principal block of
// a covariance bordered by zeros).
std::vector<double> stateCovariance(const ArimaStoredResponse& s, const std::vector<double>& R) {
  const int32_t m = s.order;
  std::vector<double> P(static_cast<size_t>(m) * m);
  const auto given = [&](size_t c) {
    return c < s.lastStateV.size() && c < s.lastStateVSet.size() && s.lastStateVSet[c] != 0 &&
           !missing(s.lastStateV[c]);
  };
  int32_t k = 0;  // rows 0 .. k-1 are given in full
  while (k < m) {
    bool full = true;
    for (int32_t j = 0; j <= k && full; ++j) full = given(size_t(k) * (k + 1) / 2 + j);
    if (!full) break;
    ++k;
  }
  const bool prediction = k >= 1 ? s.lastStateV[0] >= 0.5 : s.steady;
  for (int32_t i = 0, c = 0; i < m; ++i)
    for (int32_t j = 0; j <= i; ++j, ++c)
      P[size_t(i) * m + j] = P[size_t(j) * m + i] = i < k        ? s.lastStateV[size_t(c)]
                                                    : prediction ? R[size_t(i)] * R[size_t(j)]
                                                                 : 0.0;
  return P;
}

// Noise forecasts w and variance factors f by the stored form, with the psi weights of
// d(B)/c(B) given (at least missingRun + n of them, and `order` for the Kalman form). With
// `firstVarianceOnly` only f[0] is needed (the differencing gives the others), so the state
// covariance is not carried beyond the first lead.
void noiseForecasts(const ArimaStoredModel& model, int32_t n, const std::vector<double>& psi,
                    bool firstVarianceOnly, std::vector<double>& w, std::vector<double>& f) {
  const ArimaStoredResponse& s = model.response;
  const int32_t p = static_cast<int32_t>(s.ar.size()) - 1;
  w.assign(static_cast<size_t>(n), 0.0);
  f.assign(static_cast<size_t>(n), 1.0);
  if (model.method == kArmStoredCls) {
    // Conditional recursion over the stored noise; past residuals noise - predict, future 0.
    const int64_t r = static_cast<int64_t>(s.noise.size());
    Continued history{&s.noise, {}};
    auto residual = [&](int64_t k) {
      if (k >= 0) return 0.0;
      const int64_t i = r + k;
      if (i < 0) return M;
      return missing(s.noise[i]) || missing(s.predict[i]) ? M : s.noise[i] - s.predict[i];
    };
    for (int32_t k = 0; k < n; ++k) {
      const double value = rationalStep(
          s.ma, 1, [&](int32_t j) { return residual(k - j); }, s.ar,
          [&](int32_t i) { return history.at(k - i); });
      history.future.push_back(value);
      w[k] = value;
    }
    // After a run of missing values lead k + 1 is a (run + k + 1)-step prediction.
    const int32_t run = std::max(s.missingRun, 0);
    for (int32_t i = 1; i <= run; ++i) f[0] += psi[size_t(i)] * psi[size_t(i)];
    for (int32_t k = 1; k < n; ++k) f[k] = f[k - 1] + psi[size_t(run + k)] * psi[size_t(run + k)];
    return;
  }
  const int32_t m = s.order;
  std::vector<double> a(s.lastState);
  if (s.kalman) {
    // State of one-step-ahead parts: a[0] is the next noise value.
    for (int32_t k = 0; k < n; ++k) {
      const double w0 = a[0];
      w[k] = w0;
      for (int32_t j = 0; j + 1 < m; ++j) a[j] = a[j + 1];
      a[m - 1] = 0.0;
      for (int32_t i = 1; i <= p; ++i)
        if (s.ar[i] != 0.0) a[i - 1] -= s.ar[i] * w0;
    }
    accumulateSquares(psi, f);
    return;
  }
  // State of predictions with its covariance: a moves by T, P by T P T' + R R'.
  const int32_t g = std::min(m, p);
  const std::vector<double>& R = psi;
  std::vector<double> P = stateCovariance(s, R), TP(P.size());
  // Row m-1 of T: -c_i at column m - i.
  auto lastRow = [&](const double* column, int32_t stride) {
    double value = 0.0;
    for (int32_t i = 1; i <= g; ++i) value -= s.ar[i] * column[(m - i) * stride];
    return value;
  };
  for (int32_t k = 0; k < n; ++k) {
    const double next = lastRow(a.data(), 1);
    for (int32_t j = 0; j + 1 < m; ++j) a[j] = a[j + 1];
    a[m - 1] = next;
    if (!(k == 0 && s.steady) && (k == 0 || !firstVarianceOnly)) {
      // TP = T P (rows shifted up, last row the combination), then P = TP T' + R R'.
      for (int32_t col = 0; col < m; ++col) {
        for (int32_t row = 0; row + 1 < m; ++row) TP[row * m + col] = P[(row + 1) * m + col];
        TP[(m - 1) * m + col] = lastRow(P.data() + col, m);
      }
      for (int32_t row = 0; row < m; ++row) {
        for (int32_t col = 0; col + 1 < m; ++col) P[row * m + col] = TP[row * m + col + 1];
        P[row * m + m - 1] = lastRow(TP.data() + row * m, 1);
      }
      for (int32_t row = 0; row < m; ++row)
        for (int32_t col = 0; col < m; ++col) P[row * m + col] += R[row] * R[col];
    }
    w[k] = a[0];
    f[k] = P[0];
  }
}

// The product of (1 - B^L) over the lags: dense coefficients, entry 0 = 1.
std::vector<double> differencingOperator(const std::vector<int32_t>& lags) {
  std::vector<double> op{1.0};
  for (int32_t lag : lags) {
    if (lag <= 0) continue;
    std::vector<double> next(op.size() + static_cast<size_t>(lag), 0.0);
    for (size_t k = 0; k < op.size(); ++k) {
      next[k] += op[k];
      next[k + lag] -= op[k];
    }
    op.swap(next);
  }
  return op;
}

}  // namespace

int32_t armForecastFromState(const ArimaStoredModel& model, int32_t n,
                             const std::vector<std::vector<double>>& inputs, HostPool* pool,
                             double* predicted, double* variance, double* transformedPredicted,
                             double* transformedVariance) {
  if (n <= 0) return kArmStatusOk;
  const ArimaStoredResponse& s = model.response;
  // A. Input effects.
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  for (size_t j = 0; j < model.inputs.size(); ++j) {
    static const std::vector<double> kNone;
    const int32_t status =
        addInputEffect(model.inputs[j], j < inputs.size() ? inputs[j] : kNone, n, v);
    if (status != kArmStatusOk) return status;
  }
  // B. Noise forecasts and variance factors, from one run of the psi weights.
  const std::vector<double> op = differencingOperator(s.differences);
  const int32_t psiCount =
      std::max({std::max(s.missingRun, 0) + n, model.method == kArmStoredCls ? 0 : s.order, n});
  std::vector<double> psi = psiWeights(s, psiCount), w, f;
  noiseForecasts(model, n, psi, op.size() > 1, w, f);
  // C. Differencing: integrate the psi weights and the predictions.
  if (op.size() > 1) {
    psi.resize(static_cast<size_t>(n));
    armIntegratePsiWeights(s.differences.data(), static_cast<int32_t>(s.differences.size()),
                           psi.data(), n);
    accumulateSquares(psi, f);
  }
  // D, E. Scale the variances; the predictions with the mean, the inputs and the integration.
  const int64_t stored = static_cast<int64_t>(s.response.size());
  for (int32_t k = 0; k < n; ++k) {
    variance[k] = missing(s.errorVariance) ? M : s.errorVariance * f[k];
    double y = missing(w[k]) || missing(s.mu) || missing(v[k]) ? M : w[k] + s.mu + v[k];
    for (size_t l = 1; l < op.size() && !missing(y); ++l) {
      if (op[l] == 0.0) continue;
      const int64_t back = k - static_cast<int64_t>(l);
      const double past = back >= 0            ? predicted[back]
                          : stored + back >= 0 ? s.response[stored + back]
                                               : M;
      y = missing(past) ? M : y - op[l] * past;
    }
    predicted[k] = y;
  }
  // F. Inverse transform of the response.
  return armInverseForecastPairs(s.transform, n, pool, predicted, variance, transformedPredicted,
                                 transformedVariance);
}

int32_t armInverseForecastPairs(const SeriesTransform& transform, int32_t n, HostPool* pool,
                                double* predicted, double* variance, double* transformedPredicted,
                                double* transformedVariance) {
  int32_t result = kArmStatusOk;
  if (transform.code != kArmTransformNone) {
    if (transformedPredicted != nullptr) std::copy_n(predicted, n, transformedPredicted);
    if (transformedVariance != nullptr) std::copy_n(variance, n, transformedVariance);
    std::vector<double> se(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
      se[k] = missing(variance[k]) || !(variance[k] > 0.0) ? M : std::sqrt(variance[k]);
    std::vector<double> values(static_cast<size_t>(n)), errors(static_cast<size_t>(n));
    const int32_t status =
        armInverseForecasts(predicted, se.data(), n, transform.code, transform.parameter,
                            transform.option, pool, values.data(), errors.data());
    if (status == kArmStatusNoMemory) return kArmStatusNoMemory;
    if (status != 0) return kArmStatusTransformFailed;
    for (int32_t k = 0; k < n; ++k) {
      predicted[k] = values[k];
      if (missing(errors[k]) || !(std::fabs(errors[k]) < kRtSqrtLargestRounded)) {
        variance[k] = M;
        // A prediction that is missing (a missing future input) is no failure of the inverse.
        if (!missing(values[k])) result = kArmStatusForecastVarianceLost;
      } else {
        variance[k] = errors[k] * errors[k];
      }
    }
  }
  // G. A prediction without its variance (or the reverse) is missing as a whole.
  for (int32_t k = 0; k < n; ++k) {
    if (missing(predicted[k]) || missing(variance[k])) predicted[k] = variance[k] = M;
  }
  return result;
}
