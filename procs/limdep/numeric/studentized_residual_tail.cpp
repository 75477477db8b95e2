// The two-sided tail probability of a studentised statistic through the regularized incomplete
// beta function, for the output tables.
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/numeric/extended_special_functions.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

double ldvTProbability(double z, double nu) {
  if (!(nu > 1) || !(std::fabs(z) < kRtSqrtLargestRounded)) return kRtMissing;
  const double x = std::fmin(1.0, z * z / nu);
  double value = 0;
  double density = 0;
  if (ivlIncompleteBeta(x, 0.5, (nu - 1) / 2, &value, &density) != kIvlBetaOk) return kRtMissing;
  return 1 - value;
}
