// Bisection for the damping factor of an autoregressive polynomial, testing each trial factor
// with the Durbin-Levinson recursion that treats 1, r(1), ..., r(n) as autocorrelations.
#include "interval/ar_scaling.h"

#include <cmath>
#include <cstdint>

#include "interval/serial_correlation.h"
#include "runtime/missing.h"

namespace {

// Halvings needed to take a trial factor from 1 below the smallest subnormal double: past that
// every damped coefficient is 0 and the test passes, so the bisection has ended before this.
constexpr int kMaxTrials = 1200;
constexpr double kCloseEnough = 0.05;

// True when the Durbin-Levinson recursion over 1, c_1 g, c_2 g^2, ..., c_n g^n keeps every
// reflection coefficient strictly inside (-1, 1). work: the coefficients, the recursion's
// scratch, then the damped terms (n doubles each).
bool passesAtFactor(const double* coefficients, int32_t n, double g, double* work) {
  double* phi = work;
  double* scratch = work + n;
  double* damped = work + 2 * static_cast<int64_t>(n);
  double power = 1.0;
  for (int32_t k = 1; k <= n; ++k) {
    power *= g;
    damped[k - 1] = coefficients[k] * power;
  }
  double variance = 1.0;
  for (int32_t i = 1; i <= n; ++i) {
    if (!(variance > 0.0)) return false;
    const double reflection = ivlDurbinLevinsonStep(damped, i, phi, &variance, scratch);
    if (!(std::fabs(reflection) < 1.0)) return false;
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
