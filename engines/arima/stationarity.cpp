// Shrink factor of a lag polynomial by the backward Durbin-Levinson (step-down) recursion: the
// polynomial 1 + sum u_k z^k of degree m has all roots outside the unit circle exactly when
// every partial coefficient r_k met stepping down from order m to 1 has |r_k| < 1. When one
// fails, s is reduced so that order k's coefficient would have modulus below 1, and the
// step-down restarts. Powers and exponentials go through the trapping runtime functions.
#include "engines/arima/stationarity.h"

#include <cmath>
#include <cstdlib>

#include "interval/serial_correlation.h"
#include "runtime/trap_math.h"

namespace {

// Partial coefficients with 1 - r^2 at or below this count as failures (nearly unit roots).
constexpr double kMinimumGap = 1e-9;
// A single term is pulled in to this modulus to the power of its lag.
constexpr double kSingleTermTarget = 0.9999999999;

// Negates the n coefficients in place (the kernel reads the opposite sign).
void negate(double* c, int32_t n) {
  for (int32_t j = 0; j < n; ++j) c[j] = -c[j];
}

}  // namespace

double armStationaryShrink(const int32_t* lags, const double* a, int32_t n, double* work) {
  if (n <= 0) return 1.0;
  const int32_t m = lags[n - 1];
  if (m <= 0) return 0.0;
  if (n == 1) {
    const double magnitude = std::fabs(a[0]);
    if (magnitude < 1.0) return 1.0;
    return kSingleTermTarget / rtPow(magnitude, 1.0 / m);
  }
  double s = 1.0;
  for (;;) {
    // Dense coefficients u_1..u_m (1-based, stored at index k - 1) of the scaled polynomial.
    double* u = work;
    double* next = work + m;
    for (int32_t k = 0; k < m; ++k) u[k] = 0.0;
    for (int32_t j = 0; j < n; ++j) u[lags[j] - 1] = rtPow(s, lags[j]) * a[j];
    bool restarted = false;
    for (int32_t k = m; k >= 1; --k) {
      const double r = u[k - 1];
      if (!std::isfinite(r)) return 0.0;  // no scaling can make it stationary
      const double d = 1.0 - r * r;
      if (d <= kMinimumGap) {
        s = s * 0.9 * rtExp(-std::log(std::fabs(r)) / k - 1e-6);
        restarted = true;
        break;
      }
      if (k > 1) {
        // u holds the coefficients with the opposite sign: its reflection coefficient is -r.
        ivlLevinsonShrink(-r, k, u, next);
        double* swap = u;
        u = next;
        next = swap;
      }
    }
    if (!restarted) return s;
  }
}

void armShrinkToStationary(const int32_t* lags, double* c, int32_t n, double* work) {
  if (n <= 0) return;
  negate(c, n);
  const double s = armStationaryShrink(lags, c, n, work);
  if (s < 1.0) {
    // Walk the powers s, s^2, ..., s^m once; the lags are ascending.
    const int32_t m = lags[n - 1];
    double power = 1.0;
    int32_t j = 0;
    for (int32_t e = 1; e <= m && j < n; ++e) {
      power *= s;
      while (j < n && lags[j] == e) {
        c[j] = -c[j] * power;
        ++j;
      }
    }
    for (; j < n; ++j) c[j] = -c[j];  // lags out of order or not positive: sign only
  } else {
    negate(c, n);
  }
}

void armCheckFactorStability(int32_t firstCount, LagFactor* first, int32_t secondCount,
                             LagFactor* second, double* work, int32_t* notStationary) {
  *notStationary = 0;
  const auto failing = [work](const LagFactor& factor) {
    if (factor.termCount <= 0) return false;
    negate(factor.coefficients, factor.termCount);
    const double s = armStationaryShrink(factor.lags, factor.coefficients, factor.termCount, work);
    negate(factor.coefficients, factor.termCount);
    return s < 1.0;
  };
  for (int32_t f = 0; f < secondCount; ++f) {
    if (failing(second[f])) {
      *notStationary = 1;
      return;
    }
  }
  for (int32_t f = 0; f < firstCount; ++f) {
    if (failing(first[f])) {
      *notStationary = 1;
      return;
    }
  }
}
