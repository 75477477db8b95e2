// The chain rule through the rotation pair of a cycle, in discrete and in continuous time.
#include "procs/statespace/ssm_cycle_rotation_deriv.h"

#include <cmath>

#include "runtime/trap_math.h"

namespace ssm {

namespace {
// The angle functions below take radians, so a period p becomes the angle 2 pi / p per unit of
// time.
constexpr double kTwoPi = 6.283185307179586;
}

SspCycleRotationDeriv sspCycleRotationDerivative(const SspCycleRotationArgs& v) {
  const double lambda = kTwoPi / v.period;
  SspCycleRotationDeriv d{0.0, 0.0};
  if (v.continuous == 0) {
    const double S = std::sin(lambda), C = std::cos(lambda);
    if (v.dRho != 0.0) {
      d.a = v.dRho * C;
      d.b = v.dRho * S;
    }
    if (v.dPeriod != 0.0) {
      // Since lambda = 2 pi / p, its derivative by p is -lambda / p: a period of 12 gives lambda
      // 0.5236 and a factor of -0.0436.
      const double dLambda = v.dPeriod * (-lambda / v.period);
      // Added to the damping part rather than assigned, because one parameter may reach both rho
      // and the period.
      d.a -= v.rho * S * dLambda;
      d.b += v.rho * C * dLambda;
    }
    return d;
  }
  const double x = v.gap;
  const double S = std::sin(lambda * x), C = std::cos(lambda * x);
  if (v.dRho != 0.0) {
    const double slope = v.dRho * x * rtPow(v.rho, x - 1.0);
    d.a = slope * C;
    d.b = slope * S;
  }
  if (v.dPeriod != 0.0) {
    const double scale = v.rho < 1.0 ? rtPow(v.rho, x) : v.rho;
    const double dAngle = v.dPeriod * (-lambda * x / v.period);
    d.a -= scale * S * dAngle;
    d.b += scale * C * dAngle;
  }
  return d;
}

double sspContinuousCycleVarianceDerivative(const SspContinuousCycleArgs& v) {
  const double x = v.gap;
  // This must return before the logarithm: ln(1) is 0 and the forms below divide by it. In the
  // undamped case dRho has no effect.
  if (v.rho >= 1.0) return v.initial == 0 ? x * v.dVariance : 0.0;
  const double ln = std::log(v.rho);
  const double r2x = rtPow(v.rho, 2.0 * x);
  double d = 0.0;
  if (v.dVariance != 0.0)
    d += v.dVariance * (v.initial != 0 ? -1.0 / (2.0 * ln) : (r2x - 1.0) / (2.0 * ln));
  if (v.dRho != 0.0) {
    // Quotient rule on the two variance forms; the x r2x / (rho ln) term comes from rho^(2x),
    // which the initial variance lacks.
    const double perRho =
        v.initial != 0
            ? v.variance / (2.0 * v.rho * ln * ln)
            : v.variance * (x * r2x / (v.rho * ln) - (r2x - 1.0) / (2.0 * v.rho * ln * ln));
    d += v.dRho * perRho;
  }
  return d;
}

}  // namespace ssm
