// The normal terms of regular, truncated and censored responses: -log of the density of the
// standardised residual with log sigma, over the probability of the truncation region or
// replaced by the probability beyond a censoring limit, with the derivatives by the
// standardised value and by sigma.
#include <cmath>

#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {
// A limit this many scales away counts as absent.
constexpr double kFarLimit = 10000;
}  // namespace

double ldvContinuousTerm(const double tailGuard[3], const LdvContinuousObservation& obs,
                         LdvTermDerivatives* derivatives) {
  const double sigma = obs.sigma;
  const double z = (obs.y - obs.xb) / sigma;
  const double point[2] = {z, 0};
  double a = 0;
  int32_t status = ldvNormalNegLogProb(tailGuard, kLdvPointValue, point, &a);
  int32_t code = obs.code;
  if (code == kLdvPointValue) {
    if (derivatives != nullptr) {
      derivatives->s = z;
      derivatives->t = (1 - z * z) / sigma;
    }
    return status != 0 ? kLdvHuge : std::log(sigma) + a - obs.jacobian;
  }
  const double zUpper = (obs.upper - obs.xb) / sigma;
  const double zLower = (obs.lower - obs.xb) / sigma;
  if (code == kLdvBetweenLimits) {
    if (zUpper > kFarLimit) code = kLdvAboveLower;
    if (zLower < -kFarLimit) code = kLdvBelowUpper;
  }
  double pair[2] = {0, 0};
  if (code == kLdvBetweenLimits) {
    pair[0] = ((obs.lower + obs.upper) / 2 - obs.xb) / sigma;
    pair[1] = (obs.upper - obs.lower) / (2 * sigma);
  } else if (code == kLdvAboveLower) {
    pair[0] = zLower;
  } else if (code == kLdvBelowUpper) {
    pair[0] = zUpper;
  } else {
    return kLdvHuge;  // not a limit code
  }
  double t = 0;
  status |= ldvNormalNegLogProb(tailGuard, code, pair, &t);
  if (derivatives != nullptr) {
    double d[3] = {0, 0, 0};
    ldvNormalNegLogProbDeriv(tailGuard, code, pair, d);
    derivatives->s = z - d[0];
    derivatives->t = (d[0] * pair[0] + 1 - z * z) / sigma;
    if (code == kLdvBetweenLimits) derivatives->t += d[2] * pair[1] / sigma;
    for (int32_t i = 0; i < 3; ++i) derivatives->d[i] = d[i];
  }
  return status != 0 ? kLdvHuge : std::log(sigma) + a - t;
}

double ldvCensoredTerm(const double tailGuard[3], double y, double xb, double sigma, int32_t code,
                       LdvTermDerivatives* derivatives) {
  const double z = (y - xb) / sigma;
  const double pair[2] = {z, 0};
  if (code != kLdvPointValue && code != kLdvAboveLower && code != kLdvBelowUpper) return kLdvHuge;
  double value = 0;
  const int32_t status = ldvNormalNegLogProb(tailGuard, code, pair, &value);
  if (code == kLdvPointValue) value += std::log(sigma);
  if (derivatives != nullptr) {
    double d[3] = {0, 0, 0};
    ldvNormalNegLogProbDeriv(tailGuard, code, pair, d);
    derivatives->s = d[0];
    derivatives->t = -d[0] * z / sigma + (code == kLdvPointValue ? 1 / sigma : 0);
    for (int32_t i = 0; i < 3; ++i) derivatives->d[i] = d[i];
  }
  return status != 0 ? kLdvHuge : value;
}
