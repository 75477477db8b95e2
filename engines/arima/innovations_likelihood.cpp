// Exact Gaussian likelihood of a stationary ARMA series by Ansley's transformation and the
// innovations algorithm: W_t = ar(B) w_t from t = p on has a covariance that is banded beyond
// row p, so its Cholesky factor is built row by row in a band store of max(p, q) + 1 rows, and
// once the rows have converged to the MA coefficients the steady MA recursion takes over.
#include <algorithm>
#include <cmath>

#include "engines/arima/arma_kernels.h"
#include "runtime/numeric_limits.h"

namespace {

// The factor's rows count as converged when the innovation deviation and the off-diagonal
// entries are this close to 1 and to the MA coefficients.
constexpr double kConvergence = 0.0001;
constexpr double kLn16 = 2.772588722239781;
// A mean square at or below this gives the largest log likelihood instead of ln of it.
constexpr double kTinyMeanSquare = kRtSqrtSmallestRounded;

int32_t largestLag(const int32_t* lags, int32_t count) {
  int32_t m = 0;
  for (int32_t k = 0; k < count; ++k) m = std::max(m, lags[k]);
  return m;
}

// Dense array a[0..d] (a[lag] = -coefficient), skipping lags below 1.
void fillDense(double* a, int32_t d, const double* c, const int32_t* lags, int32_t count) {
  std::fill(a, a + d + 1, 0.0);
  for (int32_t k = 0; k < count; ++k) {
    if (lags[k] >= 1) a[lags[k]] = -c[k];
  }
}

// The rows of the Cholesky factor of the transformed covariance, with the log determinant
// carried as a mantissa in [1/16, 1) and a power of 16.
class InnovationsFactor {
 public:
  InnovationsFactor(int32_t p, int32_t q, const double* gamma, const double* cross,
                    const double* maCov, double* band)
      : p_(p),
        q_(q),
        width_(std::max(p, q) + 1),
        gamma_(gamma),
        cross_(cross),
        maCov_(maCov),
        band_(band) {}

  // Covariance K(t, s) of the transformed series, s <= t.
  double covariance(int32_t t, int32_t s) const {
    const int32_t d = t - s;
    if (t < p_) return gamma_[d];
    if (d > q_) return 0.0;
    return s < p_ ? cross_[d] : maCov_[d];
  }

  // L[t][t - d] for 0 <= d < width, from the band store.
  double& entry(int32_t t, int32_t d) { return band_[(t % width_) * width_ + d]; }

  // Row t of the factor, its entries from column `first` on; gives v_t (the squared diagonal
  // before the square root is stored), or a non-positive or undefined value on failure.
  double computeRow(int32_t t, int32_t first) {
    double v = covariance(t, t);
    for (int32_t s = first; s < t; ++s) {
      double value = covariance(t, s);
      const int32_t from = std::max(first, s - width_ + 1);
      for (int32_t j = from; j < s; ++j) value -= entry(t, t - j) * entry(s, s - j);
      value /= entry(s, 0);
      entry(t, t - s) = value;
      v -= value * value;
    }
    if (!(v > 0.0)) return v;
    entry(t, 0) = std::sqrt(v);
    mantissa_ *= v;
    while (std::fabs(mantissa_) >= 1.0) {
      mantissa_ *= 0.0625;
      ++exponent_;
    }
    while (std::fabs(mantissa_) < 0.0625) {
      mantissa_ *= 16.0;
      --exponent_;
    }
    return v;
  }

  double logDeterminant() const { return std::log(mantissa_) + exponent_ * kLn16; }

 private:
  int32_t p_, q_, width_;
  const double *gamma_, *cross_, *maCov_;
  double* band_;
  double mantissa_ = 1.0;
  int64_t exponent_ = 0;
};

}  // namespace

int64_t armInnovationsWorkDoubles(int32_t p, int32_t q) {
  p = std::max(p, 0);
  q = std::max(q, 0);
  const int64_t m = std::max(p, q);
  const int64_t head = (q + 1) + (p + 1) + (p + 1) + (q + 1) + (q + 1);
  return head + std::max(armArmaCovariancesWorkDoubles(p), (m + 1) * (m + 2) + m);
}

void armInnovationsLikelihood(const InnovationsLikelihoodRequest& request,
                              InnovationsLikelihoodResult& result) {
  const double* w = request.series;
  const int32_t n = request.length;
  const double* maCoefficients = request.ma.coefficients;
  const int32_t* maLags = request.ma.lags;
  const double* arCoefficients = request.ar.coefficients;
  const int32_t* arLags = request.ar.lags;
  double* work = request.work;
  double* res = request.standardizedInnovationOut;
  double* sd = request.standardDeviationOut;
  double* sse = &result.sse;
  double* loglik = &result.loglik;
  double* logDet = &result.logDet;
  const bool writeSd = sd != nullptr;
  const int32_t maCount = std::max(request.ma.termCount, 0);
  const int32_t arCount = std::max(request.ar.termCount, 0);
  const int32_t p = largestLag(arLags, arCount);
  const int32_t q = largestLag(maLags, maCount);
  const int32_t m = std::max(p, q);
  if (n <= 0) {
    *sse = 0.0;
    *logDet = 0.0;
    *loglik = -kRtLargestDouble;
    return;
  }

  // White noise.
  if (m == 0) {
    double sum = 0.0;
    for (int32_t t = 0; t < n; ++t) {
      res[t] = w[t];
      if (writeSd) sd[t] = 1.0;
      sum += w[t] * w[t];
    }
    *sse = sum;
    *logDet = 0.0;
    if (!std::isfinite(sum)) {
      *loglik = -kRtLargestDouble;
    } else {
      *loglik = sum == 0.0 ? kRtLargestDouble : -0.5 * n * std::log(sum / n);
    }
    return;
  }

  double* ma = work;
  double* ar = ma + (q + 1);
  double* gamma = ar + (p + 1);
  double* cross = gamma + (p + 1);
  double* maCov = cross + (q + 1);
  double* rest = maCov + (q + 1);
  fillDense(ma, q, maCoefficients, maLags, maCount);
  fillDense(ar, p, arCoefficients, arLags, arCount);
  *loglik = -kRtLargestDouble;
  armArmaCovariances(p, q, ma, ar, gamma, maCov, cross, rest);
  if (p > 0 && !(gamma[0] > 0.0)) return;  // not stationary, or a singular system

  // Transformed series W_t = ar(B) w_t from t = p on.
  auto transformed = [&](int32_t t) {
    if (t < p) return w[t];
    double value = w[t];
    for (int32_t k = 0; k < arCount; ++k) {
      if (arLags[k] >= 1) value -= arCoefficients[k] * w[t - arLags[k]];
    }
    return value;
  };

  InnovationsFactor factor(p, q, gamma, cross, maCov, rest);
  double sum = 0.0;
  // One exact row: its innovation and standard deviation; false on a non-positive variance.
  auto exactRow = [&](int32_t t, int32_t first) {
    const double v = factor.computeRow(t, first);
    if (!(v > 0.0)) return false;
    const double root = factor.entry(t, 0);
    double value = transformed(t);
    for (int32_t s = first; s < t; ++s) value -= factor.entry(t, t - s) * res[s];
    res[t] = value / root;
    if (writeSd) sd[t] = root;
    sum += res[t] * res[t];
    return true;
  };

  const int32_t exactEnd = std::min(n, p + q);
  for (int32_t t = 0; t < exactEnd; ++t) {
    const int32_t first = t < p ? 0 : t - std::min(t, q);
    if (!exactRow(t, first)) {
      *sse = sum;
      return;
    }
  }

  int32_t t = exactEnd;
  if (q == 0) {
    for (; t < n; ++t) {
      res[t] = transformed(t);
      if (writeSd) sd[t] = 1.0;
      sum += res[t] * res[t];
    }
  } else {
    // Exact rows until the factor has converged: each row's entry at lag j is held against the
    // MA coefficient of the same lag, and its diagonal against 1.
    double deviation = 1.0;
    for (; t < n && deviation > kConvergence; ++t) {
      if (!exactRow(t, t - q)) {
        *sse = sum;
        return;
      }
      deviation = std::fabs(1.0 - factor.entry(t, 0));
      for (int32_t j = 1; j <= q; ++j) {
        deviation = std::max(deviation, std::fabs(factor.entry(t, j) - ma[j]));
      }
      if (std::isnan(deviation)) deviation = 1.0;
    }
    // Steady recursion a_t = W_t + sum c_k a_(t - lag_k).
    for (; t < n; ++t) {
      double value = transformed(t);
      for (int32_t k = 0; k < maCount; ++k) {
        if (maLags[k] >= 1) value += maCoefficients[k] * res[t - maLags[k]];
      }
      res[t] = value;
      if (writeSd) sd[t] = 1.0;
      sum += value * value;
    }
  }

  *logDet = factor.logDeterminant();
  *sse = sum;
  if (!std::isfinite(sum) || !std::isfinite(*logDet)) return;  // undefined: failed evaluation
  *loglik =
      sum / n <= kTinyMeanSquare ? kRtLargestDouble : -0.5 * (*logDet + n * std::log(sum / n));
}
