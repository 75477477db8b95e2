// The upper tail of the chi-square distribution: the regularized upper incomplete gamma
// Q(df / 2, x / 2) of ivlIncompleteGamma.
#include "interval/probability.h"
#include "runtime/missing.h"

double ivlChiSquareUpperTail(double x, double df) {
  if (!(df > 0) || !(x >= 0)) return kRtMissing;
  if (x == 0) return 1.0;
  double lower = 0, upper = 0, density = 0;
  if (ivlIncompleteGamma(x / 2, df / 2, &lower, &upper, &density) != kIvlGammaOk) return kRtMissing;
  return upper;
}
