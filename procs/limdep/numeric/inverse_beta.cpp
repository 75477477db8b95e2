// The inverse of the regularized incomplete beta function (a normal-approximation start, then
// Newton or Halley steps) and the F quantiles built on it, for the sample-size diagnostics.
#include <cmath>
#include <limits>
#include <utility>

#include "interval/probability.h"
#include "procs/limdep/numeric/extended_special_functions.h"

namespace {
constexpr double kSmallestDensity = 5.562684646268004e-305;
constexpr int32_t kMaxEvaluations = 30;
}  // namespace

int32_t ldvInverseIncompleteBeta(double p, double a, double b, double* x) {
  if (p == 0) {
    *x = 0;
    return 0;
  }
  if (p == 1) {
    *x = 1;
    return 0;
  }
  // Solve in the lower half, where the start below is made for.
  bool swapped = false;
  if (p > 0.5) {
    p = 1 - p;
    std::swap(a, b);
    swapped = true;
  }
  double s = std::sqrt(-2 * std::log(p));
  s = s - (0.27061 * s + 2.30753) / ((0.04481 * s + 0.99229) * s + 1);
  double v = 0;
  const bool halley = a > 1 && b > 1;
  if (halley) {
    const double h = 1 / (2 * b - 1);
    const double k = 1 / (2 * a - 1);
    const double m = 2 / (h + k);
    const double o = (s * s - 3) / 6;
    const double w = s * std::sqrt(o + m) / m - (h - k) * (0.8333 + o - 0.6666 / m);
    v = a / (a + b * std::exp(2 * w));
  } else {
    v = a / (a + b) - std::sqrt(a * b / ((a + b) * (a + b + 1))) * s;
    if (v < 1e-9) v = std::exp(std::log(p) / a);
  }
  for (int32_t evaluation = 0; evaluation < kMaxEvaluations; ++evaluation) {
    double value = 0;
    double density = 0;
    if (ivlIncompleteBeta(v, a, b, &value, &density) != kIvlBetaOk) return 1;
    const double e = value - p;
    double next = 0;
    if (density < kSmallestDensity) {
      next = p < value ? 0 : 1;
    } else {
      const double step =
          halley ? e / (density - 0.5 * e * ((a - 1) / v - (b - 1) / (1 - v))) : e / density;
      next = v - step;
      if (next >= 1) next = (v + 1) / 2;
      if (next <= 0) next = v / 2;
    }
    // Converged: keep the last step unless it was the jump of a vanishing density.
    if (std::fabs(e) < 1e-7 * p) {
      if (density >= kSmallestDensity) v = next;
      *x = swapped ? 1 - v : v;
      return 0;
    }
    v = next;
  }
  return 1;
}

double ldvFQuantileFromBeta(double q, double nu1, double nu2) {
  if (!(q > 0) || !(q <= 1) || !(nu1 > 0) || !(nu2 > 0)) return -1;
  double x = 0;
  if (ldvInverseIncompleteBeta(q, nu2 / 2, nu1 / 2, &x) != 0) return -1;
  if (x == 0) return std::numeric_limits<double>::max();
  return nu2 * (1 - x) / (nu1 * x);
}

int32_t ldvUpperFQuantile(double p, double nu1, double nu2, double* quantile) {
  const double f = ldvFQuantileFromBeta(1 - p, nu1, nu2);
  *quantile = f;
  return f == -1 ? 1 : 0;
}
