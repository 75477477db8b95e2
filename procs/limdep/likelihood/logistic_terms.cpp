// Logistic terms of the likelihoods: -log of the density and of tail or interval probabilities
// of F(x) = 1 / (1 + e^-x), their derivatives, and the plain probabilities. Every form is written
// in e^-|x| so that nothing overflows, and interval terms are formed in logs and tails rather
// than as differences of two distribution function values.
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/likelihood/tail_guard.h"
#include "runtime/numeric_limits.h"

namespace {

// Intervals narrower than this are taken at their midpoint density.
constexpr double kVanishingHalfWidth = kRtSqrtHalfEpsilonRounded;

// log(1 + e^x) for x <= 0.
double softplusNonPositive(double x) { return ivlLog1p(std::exp(x)); }

// log(1 - e^(-2h)) for h > 0: the log(1 + a) form near 0, expm1 where 1 - e^(-2h) is small.
double logOneMinusExpNeg2h(double h) {
  const double a = -std::exp(-2 * h);
  if (a < -0.375) return std::log(-std::expm1(-2 * h));
  return ivlLog1p(a);
}

// F(x).
double logisticCdf(double x) {
  const double e = std::exp(-std::fabs(x));
  return x >= 0 ? 1 / (1 + e) : e / (1 + e);
}
}  // namespace

int32_t ldvLogisticNegLogProb(const double tailGuard[3], int32_t mode, const double pair[2],
                              double* out) {
  const double z = pair[0];
  const double a = std::fabs(z);
  const double l = softplusNonPositive(-a);  // log(1 + e^-a); log(1 + e^a) = l + a
  switch (mode) {
    case kLdvPointValue:
      *out = (l + a) + l;
      break;
    case kLdvAboveLower:
      *out = z > 0 ? l + a : l;
      break;
    case kLdvBelowUpper:
      *out = z <= 0 ? l + a : l;
      break;
    case kLdvBetweenLimits: {
      const double c = -std::fabs(pair[0]);
      const double h = pair[1];
      const double hi = c + h;
      const double lo = c - h;
      if (h >= kVanishingHalfWidth) {
        const double base = hi > 0 ? softplusNonPositive(lo) + softplusNonPositive(-hi)
                                   : softplusNonPositive(hi) + softplusNonPositive(lo) - hi;
        *out = base - logOneMinusExpNeg2h(h);
      } else {
        const double r =
            softplusNonPositive(-std::fabs(hi)) + (hi > 0 ? 0 : -hi) + softplusNonPositive(lo);
        *out = r + ldvGuardedNegLog(tailGuard, 2 * h);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ldvLogisticNegLogProbDeriv(const double* /*tailGuard*/, int32_t mode, const double pair[2],
                                   double d[3]) {
  const double z = pair[0];
  const double e = std::exp(-std::fabs(z));
  const double q = e / ((1 + e) * (1 + e));
  switch (mode) {
    case kLdvPointValue:
      d[0] = (z > 0 ? 1 : z < 0 ? -1 : 0) * (1 - e) / (1 + e);
      d[1] = 2 * q;
      break;
    case kLdvAboveLower:
      d[0] = logisticCdf(z);
      d[1] = q;
      break;
    case kLdvBelowUpper:
      d[0] = -logisticCdf(-z);
      d[1] = q;
      break;
    case kLdvBetweenLimits: {
      // With P = F(hi) - F(lo), the derivatives -(q+ - q-)/P and -(q+ + q-)/P of -log P in
      // closed forms without the difference of densities: by the centre
      // F(lo) - (1 - F(hi)), by the half-width -(1 - F(hi)) - F(lo) - 2 / (e^(2h) - 1). They
      // are the derivatives of the value above, which takes no tail guard.
      const double m = pair[0];
      const double h = pair[1];
      const double c = -std::fabs(m);
      const double upperTail = logisticCdf(-(c + h));  // 1 - F(hi)
      const double lowerTail = logisticCdf(c - h);     // F(lo)
      const double byCentre = lowerTail - upperTail;
      d[2] = -upperTail - lowerTail - 2 / std::expm1(2 * h);
      d[0] = m > 0 ? -byCentre : byCentre;
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ldvLogisticProbability(const void*, int32_t mode, const double pair[2], double* out) {
  const double z = pair[0];
  const double d = std::exp(-std::fabs(z));
  const double e = 1 / (1 + d);
  switch (mode) {
    case kLdvPointValue:
      *out = d * e * e;
      break;
    case kLdvAboveLower:
      *out = z > 0 ? d * e : e;
      break;
    case kLdvBelowUpper:
      *out = z <= 0 ? d * e : e;
      break;
    case kLdvBetweenLimits: {
      const double b = pair[0];
      const double g = pair[1];
      if (!(b < g)) {
        *out = 0;
      } else if (g > 0) {
        double p = -std::expm1(b - g) / (1 + std::exp(-g)) * e;
        if (b > 0) p *= d;
        *out = p;
      } else {
        *out = (std::exp(g) - d) / (1 + std::exp(g)) * e;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}
