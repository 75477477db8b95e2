// LINEAR smoothing recursions and admissibility. Its steps are the DAMPTREND steps with no
// damping; a missing observation is replaced by its own prediction L + T, which reduces the
// step to L = L + T with T kept.
#include "engines/esm/linear_smoothing.h"

#include <cmath>

#include "engines/esm/damp_trend_smoothing.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/trend_pass.h"

// Runs the linear trend model as the damped-trend recursion with the damping held at 1, so
// ordinary and missing steps are forwarded to the DAMPTREND routines. The objective binds weights
// and scale into two callables and hands them to the shared trend pass. Only the derivative step
// and the admissibility test do their own arithmetic here. Level and trend live with the caller
// and are updated in place.
int32_t esmLinearStep(double y, double scale, double alpha, double gamma, double* level,
                      double* trend, double* prediction, double* error) {
  // LINEAR is DAMPTREND with no damping: phi = 1 multiplies the trend exactly.
  return esmDampTrendStep(y, scale, alpha, gamma, 1.0, level, trend, prediction, error);
}

int32_t esmLinearDerivStep(double y, double alpha, double gamma, double levelBefore,
                           double levelAfter, double trendBefore, double* dLevel, double* dTrend,
                           double* dPrediction) {
  const double dLa = dLevel[0], dLg = dLevel[1];
  const double dTa = dTrend[0], dTg = dTrend[1];
  dPrediction[0] = dLa + dTa;
  dPrediction[1] = dLg + dTg;
  // Product rule on L' = α·y + (1 - α)·(L + T). The new values stay in locals because the trend
  // derivatives below still need the old dLevel pair.
  const double dLaNew = y - levelBefore - trendBefore + (1.0 - alpha) * (dLa + dTa);
  const double dLgNew = (1.0 - alpha) * (dLg + dTg);
  const double dTaNew = (1.0 - gamma) * dTa + gamma * (dLaNew - dLa);
  const double dTgNew =
      (levelAfter - levelBefore) - trendBefore + gamma * (dLgNew - dLg) + (1.0 - gamma) * dTg;
  if (esmDerivativeOutOfRange(dLaNew) || esmDerivativeOutOfRange(dLgNew) ||
      esmDerivativeOutOfRange(dTaNew) || esmDerivativeOutOfRange(dTgNew)) {
    dLevel[0] = dLevel[1] = dTrend[0] = dTrend[1] = kRtMissing;
    return kEsmDiverged;
  }
  dLevel[0] = dLaNew;
  dLevel[1] = dLgNew;
  dTrend[0] = dTaNew;
  dTrend[1] = dTgNew;
  return kEsmOk;
}

int32_t esmLinearObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                           double alpha, double gamma, double* level, double* trend, double* mse,
                           double* predictions, double* records) {
  // The negated comparison also turns away a NaN weight, which a plain "greater than" test would
  // let through.
  if (!(std::fabs(alpha) <= kEsmStateLimit) || !(std::fabs(gamma) <= kEsmStateLimit)) {
    return kEsmDiverged;
  }
  if (n < 1 || y == nullptr || level == nullptr || trend == nullptr || mse == nullptr) {
    return kEsmNoData;
  }
  auto step = [&](double yi, double* l, double* t, double* p, double* e) {
    return esmLinearStep(yi, scale, alpha, gamma, l, t, p, e);
  };
  auto missingStep = [&](double* l, double* t, double* p) {
    return esmDampTrendMissingStep(scale, 1.0, l, t, p) == kEsmOk;
  };
  return esmTrendObjectivePass(y, missing, n, level, trend, mse, predictions, records, step,
                               missingStep);
}

// For α = 0.5 the bound on γ is 4/0.5 - 2 = 6, for α = 1 it is 2. Testing α > 0 first keeps the
// division away from zero.
int32_t esmLinearAdmissible(double alpha, double gamma) {
  // "gamma >= 0" lets a negative zero pass.
  return alpha > 0.0 && alpha < 2.0 && gamma >= 0.0 && gamma < 4.0 / alpha - 2.0 ? 1 : 0;
}

int32_t esmLinearMissingStep(double scale, double* level, double* trend, double* prediction) {
  return esmDampTrendMissingStep(scale, 1.0, level, trend, prediction);
}
