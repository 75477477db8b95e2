// Normal terms of the likelihoods: -log of densities and tail or interval probabilities with
// their first and second derivatives, and the plain probabilities. The far tails use the
// continued fraction of the Mills ratio (through the log tails and the inverse Mills ratio of
// the shared probability functions), and interval probabilities at or below the tail guard are
// continued linearly.
#include <cmath>
#include <limits>

#include "interval/probability.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/likelihood/tail_guard.h"

namespace {

// -log Phi(c), accurate in both tails (through the Mills ratio from |c| = 5 on).
double negLogCdf(double c) {
  double lower = 0, upper = 0, logDensity = 0;
  ivlNormalLogTail(c, &lower, &upper, &logDensity);
  return -lower;
}

// Phi(c + h) - Phi(c - h) for c <= 0, both ends in the lower half or straddling 0.
double intervalProbability(double c, double h) { return ivlNormalCdf(c + h) - ivlNormalCdf(c - h); }

// phi(x) / Phi(x).
double inverseMills(double x) {
  double lambda = 0;
  ivlInverseMillsRatio(x, &lambda);
  return lambda;
}

}  // namespace

void ldvSetTailGuard(double epsilon, double tailGuard[3]) {
  tailGuard[0] = epsilon;
  tailGuard[1] = -1 / epsilon;
  tailGuard[2] = 1 - std::log(epsilon);
}

int32_t ldvNormalNegLogProb(const double tailGuard[3], int32_t mode, const double pair[2],
                            double* out) {
  const double z = pair[0];
  switch (mode) {
    case kLdvPointValue: {
      const double a = std::fabs(z);
      *out = a > kLdvHuge ? std::numeric_limits<double>::max() : 0.5 * a * a + kIvlLogSqrtTwoPi;
      break;
    }
    case kLdvAboveLower:
      *out = negLogCdf(-z);
      break;
    case kLdvBelowUpper:
      *out = negLogCdf(z);
      break;
    case kLdvBetweenLimits: {
      // Reflect the interval to the lower side, where both ends keep their precision.
      const double c = -std::fabs(pair[0]);
      *out = ldvGuardedNegLog(tailGuard, intervalProbability(c, pair[1]));
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ldvNormalNegLogProbDeriv(const double tailGuard[3], int32_t mode, const double pair[2],
                                 double d[3]) {
  const double z = pair[0];
  switch (mode) {
    case kLdvPointValue:
      d[0] = z;
      d[1] = 1;
      break;
    case kLdvAboveLower: {
      double d1 = 0;
      if (z < -20) {
        d1 = 0;
      } else if (z <= 10000) {
        d1 = inverseMills(-z);
      } else {
        d1 = z;
      }
      d[0] = d1;
      d[1] = d1 * (d1 - z);
      break;
    }
    case kLdvBelowUpper: {
      if (z > 20) {
        d[0] = 0;
        d[1] = 0;
      } else if (z < -10000) {
        d[0] = z;
        d[1] = 0;
      } else {
        const double d1 = -inverseMills(z);
        d[0] = d1;
        d[1] = d1 * (d1 - z);
      }
      break;
    }
    case kLdvBetweenLimits: {
      const double m = pair[0];
      const double h = pair[1];
      const double c = -std::fabs(m);
      const double p = intervalProbability(c, h);
      const double up = c + h;
      const double lo = c - h;
      const double phiUp = (up < -20 || up > 20) ? 0 : ivlNormalDensity(up);
      const double phiLo = lo < -20 ? 0 : ivlNormalDensity(lo);
      const double f = ldvGuardedNegLogFactor(tailGuard, p);
      d[2] = (phiUp + phiLo) * f;
      const double u = (phiUp - phiLo) * f;
      d[0] = m > 0 ? -u : u;
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ldvNormalProbability(const void*, int32_t mode, const double pair[2], double* out) {
  const double z = pair[0];
  switch (mode) {
    case kLdvPointValue:
      *out = ivlNormalDensity(z);
      break;
    case kLdvAboveLower:
      *out = ivlNormalCdf(-z);
      break;
    case kLdvBelowUpper:
      *out = ivlNormalCdf(z);
      break;
    case kLdvBetweenLimits: {
      const double lower = pair[0];
      const double upper = pair[1];
      if (!(lower < upper)) {
        *out = 0;
      } else if (lower > 0) {
        // Both limits in the upper half: the difference of upper tails keeps its digits.
        *out = ivlNormalCdf(-lower) - ivlNormalCdf(-upper);
      } else {
        *out = ivlNormalCdf(upper) - ivlNormalCdf(lower);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}
