// The chain rule through the rotation pair of a cycle, in discrete and in continuous time.
#include "procs/statespace/derivatives/cycle_rotation_deriv.h"

#include <cmath>

#include "runtime/trap_math.h"
#include "statespace/damped_rotation.h"

namespace ssm {

namespace {
constexpr double kTwoPi = 6.283185307179586;

double& packedAt(double* packed, int64_t i, int64_t j) {
  return i >= j ? packed[i * (i + 1) / 2 + j] : packed[j * (j + 1) / 2 + i];
}
}  // namespace

SspCycleRotationDeriv sspCycleRotationDerivative(const SspCycleRotationArgs& v) {
  const double lambda = kTwoPi / v.period;
  SspCycleRotationDeriv d{0.0, 0.0};
  // The pair is (r cos wx, r sin wx) with r = rho^x over the spacing x (x = 1, r = rho in
  // discrete time); by the chain rule its derivative is dr/drho dRho times the rotation's by
  // the damping plus dw dPeriod x times the rotation's by the frequency.
  const bool continuous = v.continuous != 0;
  const double x = continuous ? v.gap : 1.0;
  const double angle = continuous ? lambda * x : lambda;
  if (v.dRho != 0.0) {
    const double slope = continuous ? v.dRho * x * rtPow(v.rho, x - 1.0) : v.dRho;
    const DampedRotation byRho = ssnDampedRotationByDamping(angle);
    d.a = slope * byRho.c;
    d.b = slope * byRho.s;
  }
  if (v.dPeriod != 0.0) {
    const double scale = !continuous || !(v.rho < 1.0) ? v.rho : rtPow(v.rho, x);
    const double dAngle =
        continuous ? v.dPeriod * (-lambda * x / v.period) : v.dPeriod * (-lambda / v.period);
    const DampedRotation byAngle = ssnDampedRotationByFrequency(scale, angle);
    d.a += byAngle.c * dAngle;
    d.b += byAngle.s * dAngle;
  }
  return d;
}

double sspCycleStationaryScale(double rho) { return rho < 1.0 ? 1.0 / (1.0 - rho * rho) : 0.0; }

void sspCycleStationaryDampingDerivative(const double* Q, int32_t first, int32_t k, bool whole,
                                         double rho, double dRho, double* out) {
  if (Q == nullptr || out == nullptr || dRho == 0.0 || !(rho < 1.0)) return;
  const double u = 1.0 - rho * rho;
  const double f = 2.0 * rho * dRho / (u * u);
  auto* q = const_cast<double*>(Q);
  for (int32_t half = 0; half < 2; ++half) {
    const int32_t o = first + half * k;
    for (int32_t i = 0; i < k; ++i)
      for (int32_t j = whole ? 0 : i; j <= i; ++j)
        packedAt(out, o + i, o + j) += f * packedAt(q, first + i, first + j);
  }
}

double sspContinuousCycleVarianceDerivative(const SspContinuousCycleArgs& v) {
  const double x = v.gap;
  if (v.rho >= 1.0) return v.initial == 0 ? x * v.dVariance : 0.0;
  const double ln = std::log(v.rho);
  const double r2x = rtPow(v.rho, 2.0 * x);
  double d = 0.0;
  if (v.dVariance != 0.0)
    d += v.dVariance * (v.initial != 0 ? -1.0 / (2.0 * ln) : (r2x - 1.0) / (2.0 * ln));
  if (v.dRho != 0.0) {
    const double perRho =
        v.initial != 0
            ? v.variance / (2.0 * v.rho * ln * ln)
            : v.variance * (x * r2x / (v.rho * ln) - (r2x - 1.0) / (2.0 * v.rho * ln * ln));
    d += v.dRho * perRho;
  }
  return d;
}

}  // namespace ssm
