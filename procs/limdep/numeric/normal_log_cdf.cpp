// log Phi(x) with the inverse Mills ratio and its derivative, for the frontier and
// random-parameter likelihoods, and the two-sided tail probability of a studentised statistic
// through the regularized incomplete beta function, for the output tables.
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/numeric/extended_special_functions.h"
#include "random/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {
constexpr double kSqrtHalf = 0.7071067811865476;
}  // namespace

int32_t ldvNormalLogCdf(NormalLogCdfRecord* record) {
  const double x = record->x;
  const double a = std::fabs(x);
  record->absX = a;
  record->logDensity = -x * x / 2 - kIvlLogSqrtTwoPi;
  // The upper tail q = 1 - Phi(|x|), through the Mills ratio from 5 on.
  double q = 0;
  double logQ = 0;
  double mills = 0;
  if (a >= 5) {
    if (ivlMillsRatio(a, &mills) != 0 || !(mills > 0)) return 1;
    record->millsRatioAbs = mills;
    logQ = std::log(mills) + record->logDensity;
    q = std::exp(logQ);
  } else {
    q = dstErfc(a * kSqrtHalf) / 2;
    if (!(q > 0)) return 1;
    logQ = std::log(q);
  }
  if (x <= 0) {
    record->logCdf = logQ;
  } else {
    if (-q <= -1) return 1;
    record->logCdf = ivlLog1p(-q);
  }
  if (record->flags & kLdvWantInverseMills) {
    const double lambda = x <= -5 ? 1 / mills : std::exp(record->logDensity - record->logCdf);
    record->inverseMills = lambda;
    if (record->flags & kLdvWantInverseMillsDeriv)
      record->inverseMillsDeriv = -lambda * (x + lambda);
  }
  return 0;
}

double ldvTProbability(double z, double nu) {
  if (!(nu > 1) || !(std::fabs(z) < kRtSqrtLargestRounded)) return kRtMissing;
  const double x = std::fmin(1.0, z * z / nu);
  double value = 0;
  double density = 0;
  if (ivlIncompleteBeta(x, 0.5, (nu - 1) / 2, &value, &density) != kIvlBetaOk) return kRtMissing;
  return 1 - value;
}
