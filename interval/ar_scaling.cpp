// Bisection for the damping factor of an autoregressive polynomial, testing each trial factor
// with a Durbin-Levinson recursion that treats 1, r(1), ..., r(n) as autocorrelations.
#include "interval/ar_scaling.h"

#include <cmath>
#include <cstdint>

#include "runtime/missing.h"

namespace {

// Halvings needed to take a trial factor from 1 below the smallest subnormal double: past that
// every damped coefficient is 0 and the test passes, so the bisection has ended before this.
constexpr int kMaxTrials = 1200;
constexpr double kCloseEnough = 0.05;

// True when the recursion over 1, c_1 g, c_2 g^2, ..., c_n g^n keeps every reflection
// coefficient strictly inside (-1, 1). work: two coefficient sets of n, then the damped terms.
bool passesAtFactor(const double* coefficients, int32_t n, double g, double* work) {
  double* current = work;
  double* next = work + n;
  double* damped = work + 2 * static_cast<int64_t>(n);
  double power = 1.0;
  for (int32_t k = 1; k <= n; ++k) {
    power *= g;
    damped[k - 1] = coefficients[k] * power;
  }
  double variance = 1.0;
  for (int32_t i = 1; i <= n; ++i) {
    double o = damped[i - 1];
    for (int32_t j = 1; j < i; ++j) o += current[j - 1] * damped[i - j - 1];
    const double t = -o / variance;
    if (!(std::fabs(t) < 1.0)) return false;
    for (int32_t j = 1; j < i; ++j) next[j - 1] = current[j - 1] + t * current[i - j - 1];
    next[i - 1] = t;
    variance += o * t;
    double* swap = current;
    current = next;
    next = swap;
  }
  return true;
}

}  // namespace

double ivlStationaryScale(const double* coefficients, int32_t n, double* work) {
  if (n <= 0) return 1.0;
  for (int32_t k = 1; k <= n; ++k) {
    if (!std::isfinite(coefficients[k])) return kRtMissing;
  }
  double g = 1.0;
  double low = 0.0;
  double high = 1.0;
  for (int trial = 0; trial < kMaxTrials; ++trial) {
    if (!passesAtFactor(coefficients, n, g, work)) {
      high = g;
      g = (g + low) / 2.0;
    } else if (std::fabs(g - high) > kCloseEnough) {
      low = g;
      g = (g + high) / 2.0;
    } else {
      return g;
    }
  }
  // Not reached for finite coefficients; the last factor known to pass is the safe answer.
  return low > 0.0 ? low : g;
}
