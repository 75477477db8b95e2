// The bivariate normal term of a pair of responses: the joint density of two point values, a
// point value with the other response's limited term taken conditionally on it, or the
// probability of a rectangle from bivariate normal distribution function terms; -log values with
// the derivatives by the correlation and by each limit.
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/likelihood/tail_guard.h"
#include "random/probability.h"
#include "runtime/numeric_limits.h"

namespace {
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr double kLargestCorrelation = 0.9999999;
constexpr double kCorrelationPenalty = 1e40;
constexpr double kLargestInput = 5.643803094122288e102;
constexpr double kTinyOffset = kRtHalfEpsilonRounded;

bool isLimitCode(int32_t k) {
  return k == kLdvAboveLower || k == kLdvBelowUpper || k == kLdvBetweenLimits;
}

double sign(double x) { return x < 0 ? -1 : 1; }

// One signed term Phi2(a, b; r) of the rectangle, with the signs that map its derivatives back
// through the reflections: sa, sb of the limits and sr of the correlation.
struct RectangleTerm {
  double a, b, r;
  double sign;
  int32_t slotA, slotB;  // derivative slots (1..4) of the two limits
  double sa, sb, sr;
};

void addTerm(const RectangleTerm& t, double* probability, double* deriv) {
  int32_t status = 0;
  *probability += t.sign * dstBivariateNormalCdfLegendre(t.a, t.b, t.r, &status);
  if (deriv == nullptr) return;
  const double q = std::sqrt(1 - t.r * t.r);
  const double density =
      std::exp(-(t.a * t.a - 2 * t.r * t.a * t.b + t.b * t.b) / (2 * (1 - t.r * t.r))) * kInvTwoPi /
      q;
  const double dA = ivlNormalDensity(t.a) * ivlNormalCdf((t.b - t.r * t.a) / q);
  const double dB = ivlNormalDensity(t.b) * ivlNormalCdf((t.a - t.r * t.b) / q);
  deriv[0] += t.sign * t.sr * density;
  deriv[t.slotA] += t.sign * t.sa * dA;
  deriv[t.slotB] += t.sign * t.sb * dB;
}

// The conditional term: variable `pointSlot` holds the point value x, the other (code k, limits
// in its slots) is taken conditionally on it. Writes the value and the derivatives.
int32_t conditionalTerm(const double tailGuard[3], double rho, const double* slots,
                        int32_t pointSlot, int32_t limitSlot, int32_t k, double* out,
                        double* deriv) {
  const double d2 = 1 - rho * rho;
  const double s = std::sqrt(d2);
  const double s3 = s * d2;
  const double x = slots[pointSlot];
  double pair[2] = {0, 0};
  double lower = 0, upper = 0, limit = 0;
  if (k == kLdvBetweenLimits) {
    lower = slots[limitSlot];
    upper = slots[limitSlot + 1];
    const double hw = (upper - lower) / (2 * s);
    pair[0] = (upper - rho * x) / s - hw;
    pair[1] = hw;
  } else {
    limit = slots[limitSlot];
    pair[0] = (limit - rho * x) / s;
  }
  if (std::fabs(x) > kLargestInput || std::fabs(pair[0]) > kLargestInput ||
      std::fabs(pair[1]) > kLargestInput) {
    *out = kLdvHuge;
    return 0;
  }
  double term = 0;
  const int32_t status = ldvNormalNegLogProb(tailGuard, k, pair, &term);
  *out = kIvlLogSqrtTwoPi + 0.5 * x * x + term;
  if (deriv == nullptr) return status;
  double d[3] = {0, 0, 0};
  ldvNormalNegLogProbDeriv(tailGuard, k, pair, d);
  deriv[1 + pointSlot] = x - rho * d[0] / s;
  if (k == kLdvBetweenLimits) {
    deriv[1 + limitSlot] = (d[0] - d[2]) / (2 * s);
    deriv[2 + limitSlot] = (d[0] + d[2]) / (2 * s);
    deriv[0] = (((lower + upper) * rho / 2 - x) * d[0] + (upper - lower) * rho / 2 * d[2]) / s3;
  } else {
    deriv[1 + limitSlot] = d[0] / s;
    const double offset = limit * rho - x;
    if (d[0] == 0 || std::fabs(offset) < kTinyOffset) {
      deriv[0] = 0;
    } else {
      const double q = offset * d[0] / s3;
      deriv[0] = std::isfinite(q) ? q : sign(d[0]) * sign(offset) * kLdvHuge;
    }
  }
  return status;
}

}  // namespace

int32_t ldvBivariateNegLogProb(const double tailGuard[3], int32_t k1, int32_t k2,
                               const double input[5], double* out, double* deriv) {
  if (deriv != nullptr)
    for (int32_t i = 0; i < 5; ++i) deriv[i] = 0;
  int32_t status = std::fabs(input[0]) > 1 ? 1 : 0;
  double rho = input[0];
  double excess = 0;
  if (std::fabs(rho) > kLargestCorrelation) {
    excess = std::fabs(rho) - kLargestCorrelation;
    rho = sign(rho) * kLargestCorrelation;
  }
  const double d = 1 - rho * rho;
  const double* slots = input + 1;
  double value = 0;
  if (k1 == kLdvPointValue && k2 == kLdvPointValue) {
    const double z1 = slots[0];
    const double z2 = slots[2];
    if (std::fabs(z1) > kLargestInput || std::fabs(z2) > kLargestInput) {
      value = kLdvHuge;
      if (deriv != nullptr) deriv[0] = -rho / d;
    } else {
      const double q = (z1 * z1 - 2 * rho * z1 * z2 + z2 * z2) / 2;
      value = 0.5 * std::log(d) + kIvlLogTwoPi + q / d;
      if (deriv != nullptr) {
        deriv[0] = -z1 * z2 / d - rho / d + 2 * rho * q / (d * d);
        deriv[1] = (z1 - rho * z2) / d;
        deriv[3] = (z2 - rho * z1) / d;
      }
    }
  } else if (k1 == kLdvPointValue && isLimitCode(k2)) {
    status = conditionalTerm(tailGuard, rho, slots, 0, 2, k2, &value, deriv);
  } else if (k2 == kLdvPointValue && isLimitCode(k1)) {
    status = conditionalTerm(tailGuard, rho, slots, 2, 0, k1, &value, deriv);
  } else if (isLimitCode(k1) && isLimitCode(k2)) {
    value = ldvBivariateRectangleNegLogProb(tailGuard, rho, slots, k1, k2, deriv);
  } else {
    return status;
  }
  if (excess > 0) {
    value += kCorrelationPenalty * excess * excess;
    if (deriv != nullptr) deriv[0] += sign(rho) * kCorrelationPenalty * excess;
  }
  *out = value;
  return status;
}

double ldvBivariateRectangleNegLogProb(const double tailGuard[3], double rho,
                                       const double limits[4], int32_t k1, int32_t k2,
                                       double* deriv) {
  if (deriv != nullptr)
    for (int32_t i = 0; i < 5; ++i) deriv[i] = 0;
  // Each variable as (upper limits with their slots and signs): an upper limit u enters as u,
  // a lower limit l as the upper limit -l of the reflected variable.
  struct Side {
    double limit;
    int32_t slot;
    double slotSign;
    bool reflected;
    double termSign;
  };
  auto sides = [](int32_t k, const double* slot, int32_t base, Side out[2]) -> int32_t {
    switch (k) {
      case kLdvBetweenLimits:  // Phi(U) - Phi(L)
        out[0] = {slot[1], base + 1, 1, false, 1};
        out[1] = {slot[0], base, 1, false, -1};
        return 2;
      case kLdvBelowUpper:
        out[0] = {slot[0], base, 1, false, 1};
        return 1;
      case kLdvAboveLower:
        out[0] = {-slot[0], base, -1, true, 1};
        return 1;
      default:
        return 0;
    }
  };
  Side first[2], second[2];
  const int32_t n1 = sides(k1, limits, 1, first);
  const int32_t n2 = sides(k2, limits + 2, 3, second);
  double probability = 0;
  for (int32_t i = 0; i < n1; ++i) {
    for (int32_t j = 0; j < n2; ++j) {
      const Side& a = first[i];
      const Side& b = second[j];
      const bool reflectRho = a.reflected != b.reflected;
      const RectangleTerm term{
          a.limit,    b.limit,    reflectRho ? -rho : rho, a.termSign * b.termSign, a.slot, b.slot,
          a.slotSign, b.slotSign, reflectRho ? -1.0 : 1.0};
      addTerm(term, &probability, deriv);
    }
  }
  if (deriv != nullptr) {
    const double f = ldvGuardedNegLogFactor(tailGuard, probability);
    for (int32_t i = 0; i < 5; ++i) deriv[i] *= f;
  }
  return ldvGuardedNegLog(tailGuard, probability);
}
