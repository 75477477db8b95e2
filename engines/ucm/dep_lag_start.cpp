// The Jacobian of the residuals: the derivative of w_t with respect to a coefficient phi of
// group g at lag l is minus the series passed through every other group, taken l steps back;
// with respect to beta_j it is minus input j. Each Gauss-Newton step is the least-squares
// solution of J d = e through the pseudo-inverse, so coefficients the data cannot separate
// stay where they are.
#include "engines/ucm/dep_lag_start.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engines/ucm/lag_filter.h"
#include "engines/ucm/least_squares.h"
#include "engines/ucm/ucm_status.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

constexpr int32_t kMaxIterations = 200;
constexpr int32_t kMaxHalvings = 40;
constexpr double kRelativeDecrease = 1e-13;

struct LagProblem {
  UvDepLags& lags;
  const double* x;
  const double* inputs;
  int32_t k;
  int32_t n;
  int32_t L;
  int32_t termCount;
  double* w;        // n: the filtered series
  double* partial;  // n: the series through every group but one
};

void setParameters(LagProblem& q, const double* theta) {
  int32_t i = 0;
  for (int32_t g = 0; g < q.lags.nfactor; ++g) {
    UvFilter& f = q.lags.filt[g];
    for (int32_t j = 0; j < f.termCount; ++j) f.coefficients[j] = theta[i++];
  }
}

// The residuals at theta into e (n - L values) and their sum of squares; infinity when the
// series cannot be filtered.
double residuals(LagProblem& q, const double* theta, double* e) {
  setParameters(q, theta);
  if (ucmLagFilterSeries(0.0, q.x, q.n, q.lags.nfactor, q.lags.filt, 0, nullptr, 0, 1.0, q.w) != 0)
    return std::numeric_limits<double>::infinity();
  const double* beta = theta + q.termCount;
  double sum = 0.0;
  for (int32_t t = q.L; t < q.n; ++t) {
    double r = q.w[t];
    for (int32_t j = 0; j < q.k; ++j) r -= beta[j] * q.inputs[int64_t{t} * q.k + j];
    e[t - q.L] = r;
    sum += r * r;
  }
  return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
}

// J (n - L rows by termCount + k) at the coefficients last set.
bool jacobian(LagProblem& q, double* J) {
  const int32_t p = q.termCount + q.k;
  int32_t column = 0;
  for (int32_t g = 0; g < q.lags.nfactor; ++g) {
    std::copy(q.x, q.x + q.n, q.partial);
    for (int32_t h = 0; h < q.lags.nfactor; ++h) {
      if (h == g) continue;
      if (ucmLagFilterSeries(0.0, q.partial, q.n, 1, &q.lags.filt[h], 0, nullptr, 0, 1.0,
                             q.partial) != 0)
        return false;
    }
    const UvFilter& f = q.lags.filt[g];
    for (int32_t j = 0; j < f.termCount; ++j, ++column) {
      for (int32_t t = q.L; t < q.n; ++t)
        J[int64_t{t - q.L} * p + column] = -q.partial[t - f.lags[j]];
    }
  }
  for (int32_t j = 0; j < q.k; ++j, ++column) {
    for (int32_t t = q.L; t < q.n; ++t)
      J[int64_t{t - q.L} * p + column] = -q.inputs[int64_t{t} * q.k + j];
  }
  return true;
}

}  // namespace

int32_t ucmDepLagStartValues(UvDepLags& lags, const double* x, const double* inputs, int32_t k,
                             int32_t n, double* out, HostPool* pool) {
  int32_t terms = 0;
  for (int32_t g = 0; g < lags.nfactor; ++g) terms += std::max(lags.filt[g].termCount, 0);
  const int32_t p = terms + k;
  const int32_t L = lags.maxdegree;
  if (p < 1 || int64_t{L} + p >= n) return kUcmDepLagStartFailed;
  const int32_t m = n - L;
  double* J = allocateZeroed<double>(pool, int64_t{m} * p);
  double* e = allocateZeroed<double>(pool, 2 * int64_t{n} + 2 * int64_t{m});
  double* theta = allocateZeroed<double>(pool, 3 * int64_t{p} + int64_t{p} * (2 * p + 2));
  if (J == nullptr || e == nullptr || theta == nullptr) return kUcmNoMemory;
  double* trialResiduals = e + m;
  LagProblem q{lags, x, inputs, k, n, L, terms, trialResiduals + m, trialResiduals + m + n};
  double* step = theta + p;
  double* trial = step + p;
  double* work = trial + p;

  double sum = residuals(q, theta, e);
  if (!std::isfinite(sum)) return kUcmDepLagStartFailed;
  for (int32_t iteration = 0; iteration < kMaxIterations && sum > 0.0; ++iteration) {
    if (!jacobian(q, J)) break;
    if (ucmLeastSquares(J, e, m, p, step, work) != 0) break;
    double fraction = 1.0;
    double trialSum = sum;
    int32_t halvings = 0;
    for (; halvings < kMaxHalvings; ++halvings, fraction *= 0.5) {
      for (int32_t i = 0; i < p; ++i) trial[i] = theta[i] - fraction * step[i];
      trialSum = residuals(q, trial, trialResiduals);
      if (trialSum < sum) break;
    }
    if (halvings == kMaxHalvings) break;
    const double decrease = sum - trialSum;
    std::copy(trial, trial + p, theta);
    std::copy(trialResiduals, trialResiduals + m, e);
    sum = trialSum;
    if (decrease <= kRelativeDecrease * (sum + decrease)) break;
  }
  residuals(q, theta, e);
  std::copy(q.w, q.w + L, out);
  std::copy(e, e + m, out + L);
  return 0;
}
