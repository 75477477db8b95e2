// Exact ARMA recursions. The fast form runs the Chandrasekhar recursions of the Kalman filter
// (Morf, Sidhu and Kailath; Pearlman's and Melard's ARMA form) on the state of one-step-ahead
// parts (x_0 = prediction of w_t), so it carries the gain K = T P Z' and the rank-one change L
// of the covariance instead of P. The masked form runs the full filter on the state of
// predictions (w_t, w_(t+1|t), ..., w_(t+r-1|t)) with a packed covariance.
#include "engines/arima/exact_recursion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engines/arima/arma_kernels.h"
#include "engines/arima/psi_weights.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// Variance ratio at which the exact filter is taken to have reached its steady state.
constexpr double kSteadyRatio = 1.00001;

// The largest lag of a polynomial (0 without terms).
int32_t largestLag(const LagFactor& polynomial) {
  int32_t d = 0;
  for (int32_t k = 0; k < polynomial.termCount; ++k) d = std::max(d, polynomial.lags[k]);
  return d;
}

// Dense array a[0..d] of 1 - sum c_l B^l: a[0] = 1, a[l] = -sum of the coefficients of lag l.
void fillDense(const LagFactor& polynomial, double* a, int32_t d) {
  std::fill(a, a + d + 1, 0.0);
  a[0] = 1.0;
  for (int32_t k = 0; k < polynomial.termCount; ++k) {
    if (polynomial.lags[k] >= 1) a[polynomial.lags[k]] -= polynomial.coefficients[k];
  }
}

// The degrees, the dense polynomials and the autocovariances both forms start from, laid out at
// the front of the caller's work array.
struct ArmaStart {
  int32_t p = 0, q = 0, r = 1;
  double* a = nullptr;      // 1, -phi_1, ..., -phi_p
  double* b = nullptr;      // 1, -theta_1, ..., -theta_q
  double* gamma = nullptr;  // lags 0 .. r (room for the extension to r - 1)
  double* maCov = nullptr;
  double* cross = nullptr;  // c_k = Cov(phi(B) w_t, w_(t-k))
  double* rest = nullptr;   // the form's own part of the work array

  ArmaStart(const LagFactor& ma, const LagFactor& ar, double* work) {
    p = largestLag(ar);
    q = largestLag(ma);
    r = std::max(p, q + 1);
    a = work;
    b = a + p + 1;
    gamma = b + q + 1;
    maCov = gamma + r + 1;
    cross = maCov + q + 1;
    double* solverWork = cross + q + 1;
    rest = solverWork + armArmaCovariancesWorkDoubles(p);
    fillDense(ar, a, p);
    fillDense(ma, b, q);
    armArmaCovariances(p, q, b, a, gamma, maCov, cross, solverWork);
  }
  bool stationary() const { return gamma[0] > 0.0; }
};

int64_t startDoubles(int32_t p, int32_t q) {
  const int64_t r = std::max(p, q + 1);
  return (p + 1) + (q + 1) + (r + 1) + 2 * (q + 1) + armArmaCovariancesWorkDoubles(p);
}

int64_t packedDoubles(int64_t r) { return r * (r + 1) / 2; }

// Concentrated log likelihood over m observed positions.
double concentratedLoglik(double sse, double sumLogF, int64_t m) {
  if (sse == 0.0) return kRtLargestDouble;
  const double count = static_cast<double>(m);
  return -0.5 * (count * std::log(sse / count) + sumLogF);
}

bool unusable(double value) { return rtIsMissing(value) || !std::isfinite(value); }

ExactRecursionResult failure(ArmaRecursionStatus status) {
  return {status, kRtMissing, kRtMissing, kRtMissing};
}

// Whether the shared part of a request can be run: lengths not negative, the series, the work
// array and the polynomials' arrays present.
bool runnable(const ExactRecursionInput& in) {
  return in.length >= 0 && in.lead >= 0 && in.series != nullptr && in.work != nullptr &&
         armReadableLagPolynomial(in.ma) && armReadableLagPolynomial(in.ar);
}

ExactRecursionResult success(double sse, double sumLogF, int64_t observed) {
  return {ArmaRecursionStatus::kOk, sse, sumLogF, concentratedLoglik(sse, sumLogF, observed)};
}

// Element (i, j) of a packed symmetric matrix.
double& packed(double* m, int32_t i, int32_t j) {
  if (i < j) std::swap(i, j);
  return m[static_cast<int64_t>(i) * (i + 1) / 2 + j];
}

// sum over the AR terms of phi_l v(r - l): the last component of T x.
template <typename Value>
double arTail(const LagFactor& ar, int32_t r, Value v) {
  double sum = 0.0;
  for (int32_t k = 0; k < ar.termCount; ++k) {
    if (ar.lags[k] >= 1) sum += ar.coefficients[k] * v(r - ar.lags[k]);
  }
  return sum;
}

// x = T x for the state of predictions: shift up, last = sum phi_l x_(r-l).
void predictState(const LagFactor& ar, int32_t r, double* x) {
  const double last = arTail(ar, r, [x](int32_t i) { return x[i]; });
  for (int32_t i = 0; i + 1 < r; ++i) x[i] = x[i + 1];
  x[r - 1] = last;
}

// next = T P T' + psi psi' (psi_0 .. psi_(r-1)); T shifts up and puts sum phi_l (.)_(r-l) last.
void predictCovariance(const LagFactor& ar, int32_t r, const double* psi, double* P, double* next) {
  for (int32_t i = 0; i + 1 < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) packed(next, i, j) = packed(P, i + 1, j + 1);
  }
  for (int32_t j = 0; j + 1 < r; ++j) {
    packed(next, r - 1, j) = arTail(ar, r, [&](int32_t i) { return packed(P, i, j + 1); });
  }
  packed(next, r - 1, r - 1) = arTail(
      ar, r, [&](int32_t i) { return arTail(ar, r, [&](int32_t k) { return packed(P, i, k); }); });
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) packed(next, i, j) += psi[i] * psi[j];
  }
}

}  // namespace

int64_t armExactRecursionWorkDoubles(int32_t p, int32_t q) {
  p = std::max(p, 0);
  q = std::max(q, 0);
  const int64_t r = std::max(p, q + 1);
  const int64_t fast = 4 * r;
  const int64_t core = (r + 1) + r + 2 * packedDoubles(r) + r;
  return startDoubles(p, q) + std::max(fast, core);
}

ExactRecursionResult armFastRecursion(const FastRecursionRequest& request) {
  const ExactRecursionInput& in = request.input;
  const double* w = in.series;
  const int32_t n = in.length;
  const int32_t h = in.lead;
  double* out = request.standardizedInnovationOut;
  double* forecast = request.forecastOut;
  double* sdRatio = request.predictionStdDevRatio;
  double* psi = request.psiWeightOut;
  if (!runnable(in) || out == nullptr || (h > 0 && forecast == nullptr)) {
    return failure(ArmaRecursionStatus::kBadRequest);
  }
  if (std::any_of(w, w + n, unusable)) return failure(ArmaRecursionStatus::kSeriesNotUsable);
  const LagFactor ma = armRecursionTerms(in.ma);
  const LagFactor ar = armRecursionTerms(in.ar);

  if (largestLag(ar) == 0 && largestLag(ma) == 0) {
    std::copy(w, w + n, out);
    std::fill(forecast, forecast + h, 0.0);
    if (sdRatio != nullptr) std::fill(sdRatio, sdRatio + n, 1.0);
    if (psi != nullptr) armPsiWeights(ma, ar, psi, h);
    return success(armDotProduct(out, out, n), 0.0, n);
  }

  const ArmaStart start(ma, ar, in.work);
  if (!start.stationary()) return failure(ArmaRecursionStatus::kNoStationaryStart);
  const int32_t p = start.p, q = start.q, r = start.r;
  double* x = start.rest;
  double* K = x + r;
  double* L = K + r;
  double* TL = L + r;

  // Start: x = 0, F = gamma_0, K = L = T Sigma Z' (Sigma the stationary covariance): component
  // i - 1 is the covariance of w_t with the part of w_(t+i) known one step ahead.
  std::fill(x, x + r, 0.0);
  for (int32_t i = 1; i <= r; ++i) {
    double m = 0.0;
    if (i <= p) {
      m = start.gamma[i];
      for (int32_t l = 1; l < i; ++l) m += start.a[l] * start.gamma[i - l];
    } else if (i <= q) {
      m = start.cross[i];
    }
    K[i - 1] = L[i - 1] = m;
  }
  double F = start.gamma[0];
  double logSum = 0.0;

  // Exact filter while the innovation variance ratio is above the steady value.
  int32_t t = 0;
  for (; t < n && F > kSteadyRatio; ++t) {
    const double v = w[t] - x[0];
    const double sd = std::sqrt(F);
    out[t] = v / sd;
    if (sdRatio != nullptr) sdRatio[t] = sd;
    logSum += std::log(F);
    const double g = v / F;
    const double x0 = x[0];
    for (int32_t j = 0; j + 1 < r; ++j) x[j] = x[j + 1] + K[j] * g;
    x[r - 1] = K[r - 1] * g;
    for (int32_t j = 0; j + 1 < r; ++j) TL[j] = L[j + 1];
    TL[r - 1] = 0.0;
    for (int32_t l = 1; l <= p; ++l) {
      x[l - 1] -= start.a[l] * x0;
      TL[l - 1] -= start.a[l] * L[0];
    }
    const double u = L[0] / F;
    const double nextF = F - L[0] * L[0] / F;
    for (int32_t j = 0; j < r; ++j) {
      const double k = K[j];
      K[j] = k - u * TL[j];
      L[j] = TL[j] - u * k;
    }
    F = nextF;
  }

  // Steady recursion (F = 1): x'_j = x_(j+1) - theta_(j+1) v + phi_(j+1) w_t.
  for (; t < n; ++t) {
    const double v = w[t] - x[0];
    out[t] = v;
    if (sdRatio != nullptr) sdRatio[t] = 1.0;
    for (int32_t j = 0; j + 1 < r; ++j) x[j] = x[j + 1];
    x[r - 1] = 0.0;
    for (int32_t l = 1; l <= p; ++l) x[l - 1] -= start.a[l] * w[t];
    for (int32_t l = 1; l <= q; ++l) x[l - 1] += start.b[l] * v;
  }
  const ExactRecursionResult result = success(armDotProduct(out, out, n), logSum, n);
  if (request.endStateOut != nullptr) std::copy(x, x + r, request.endStateOut);

  // Forecasts: future innovations are 0.
  for (int32_t j = 0; j < h; ++j) {
    const double x0 = x[0];
    forecast[j] = x0;
    for (int32_t i = 0; i + 1 < r; ++i) x[i] = x[i + 1];
    x[r - 1] = 0.0;
    for (int32_t l = 1; l <= p; ++l) x[l - 1] -= start.a[l] * x0;
  }
  if (psi != nullptr) armPsiWeights(ma, ar, psi, h);
  return result;
}

ExactRecursionResult armCoreRecursion(const CoreRecursionRequest& request) {
  const ExactRecursionInput& in = request.input;
  const double* w = in.series;
  const uint8_t* mask = request.mask;
  const int32_t n = in.length;
  const int32_t h = in.lead;
  double* out = request.standardizedOut;
  double* ratio = request.predictionVarianceRatio;
  if (!runnable(in) || out == nullptr) return failure(ArmaRecursionStatus::kBadRequest);
  const LagFactor ma = armRecursionTerms(in.ma);
  const LagFactor ar = armRecursionTerms(in.ar);
  // A missing value at a position marked observed is skipped like a masked one.
  auto observed = [&](int32_t t) {
    return (mask == nullptr || mask[t] == 1) && !rtIsMissing(w[t]);
  };

  double squares = 0.0;
  double logSum = 0.0;
  int64_t count = 0;
  if (largestLag(ar) == 0 && largestLag(ma) == 0) {
    for (int32_t t = 0; t < n; ++t) {
      out[t] = observed(t) ? w[t] : 0.0;
      if (observed(t)) {
        squares += w[t] * w[t];
        ++count;
      }
    }
    std::fill(out + n, out + n + h, 0.0);
    if (ratio != nullptr) std::fill(ratio, ratio + n + h, 1.0);
    return success(squares, 0.0, count);
  }

  const ArmaStart start(ma, ar, in.work);
  if (!start.stationary()) return failure(ArmaRecursionStatus::kNoStationaryStart);
  const int32_t p = start.p, q = start.q, r = start.r;
  // Autocovariances beyond p: gamma_k = c_k + sum phi_l gamma_(k-l).
  for (int32_t k = p + 1; k < r; ++k) {
    double value = k <= q ? start.cross[k] : 0.0;
    for (int32_t l = 1; l <= p; ++l) value -= start.a[l] * start.gamma[k - l];
    start.gamma[k] = value;
  }
  double* psi = start.rest;  // psi_0 .. psi_r of theta(B)/phi(B)
  double* mean = psi + r + 1;
  double* P = mean + r;
  double* next = P + packedDoubles(r);
  double* x = next + packedDoubles(r);
  // The stationary covariance of the state of predictions; x starts at its mean 0.
  armArmaStateCovariance(start.a, start.b, psi, mean, P, start.gamma, r, p, q);
  std::fill(x, x + r, 0.0);

  bool frozen = false;
  auto predict = [&](bool propagate) {
    predictState(ar, r, x);
    if (propagate) {
      predictCovariance(ar, r, psi, P, next);
      std::swap(P, next);
    }
  };

  for (int32_t t = 0; t < n; ++t) {
    predict(!frozen);
    const double F = packed(P, 0, 0);
    if (!(F > 0.0)) return failure(ArmaRecursionStatus::kVarianceNotPositive);
    if (ratio != nullptr) ratio[t] = F;
    const double sd = std::sqrt(F);
    if (!observed(t)) {
      out[t] = x[0] / sd;
      frozen = false;
      continue;
    }
    logSum += std::log(F);
    ++count;
    const double v = w[t] - x[0];
    out[t] = v / sd;
    squares += out[t] * out[t];
    for (int32_t j = 0; j < r; ++j) x[j] += packed(P, j, 0) * v / F;
    if (F <= kSteadyRatio) {
      frozen = true;
      continue;
    }
    // P -= P e_0 e_0' P / F, from a copy of the first column (the spare packed array).
    for (int32_t i = 0; i < r; ++i) next[i] = packed(P, i, 0);
    for (int32_t i = 0; i < r; ++i) {
      const double scaled = next[i] / F;
      for (int32_t j = 0; j <= i; ++j) packed(P, i, j) -= scaled * next[j];
    }
  }
  if (!std::isfinite(squares)) return failure(ArmaRecursionStatus::kSumNotFinite);
  const ExactRecursionResult result = success(squares, logSum, count);
  if (request.endStateOut != nullptr) std::copy(x, x + r, request.endStateOut);
  if (request.endCovarianceOut != nullptr) {
    std::copy(P, P + packedDoubles(r), request.endCovarianceOut);
  }
  if (request.endFrozenOut != nullptr) *request.endFrozenOut = frozen ? 1 : 0;

  for (int32_t j = 0; j < h; ++j) {
    predict(j > 0 || !frozen);
    const double U = packed(P, 0, 0);
    out[n + j] = x[0] / std::sqrt(U);
    if (ratio != nullptr) ratio[n + j] = U;
  }
  return result;
}
