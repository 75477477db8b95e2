// The upper tail of the chi-square distribution as the regularized upper incomplete gamma:
// the power series of the lower part below a + 1, the continued fraction of the upper part
// (modified Lentz) above it.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "runtime/missing.h"

double ivlChiSquareUpperTail(double x, double df) {
  if (!(df > 0) || !(x >= 0)) return kRtMissing;
  const double a = df / 2, z = x / 2;
  if (z == 0) return 1.0;
  const double logFront = a * std::log(z) - z - ivlLogGamma(a);
  if (z < a + 1) {
    double term = 1 / a, sum = term;
    for (int n = 1; n < 1000; ++n) {
      term *= z / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
    }
    return std::max(0.0, 1 - std::exp(logFront) * sum);
  }
  const double tiny = 1e-300;
  double b = z + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-16) break;
  }
  return std::exp(logFront) * h;
}
