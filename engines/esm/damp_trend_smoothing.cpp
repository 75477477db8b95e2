// DAMPTREND smoothing recursions and admissibility. A missing observation is replaced by its
// own prediction L + φT, which reduces the step to T = φT, then L = L + T.
#include "engines/esm/damp_trend_smoothing.h"

#include <cmath>

#include "engines/esm/recursion_guards.h"
#include "engines/esm/trend_pass.h"

namespace {

// Both states are overwritten, so the values from before a failed step are gone; a caller that
// wants to retry must keep its own copies.
void markDiverged(double* level, double* trend) {
  *level = kRtMissing;
  *trend = kRtMissing;
}

// Missing-like step T = φT, L = L + T under the guards; *p receives L + φT.
bool dampMissingStep(double scale, double phi, double* level, double* trend, double* p) {
  // The damped trend is tested rather than the raw one, since only φT enters the sums. A failure
  // here returns before *p is written, so *p keeps its old value.
  const double damped = phi * *trend;
  if (esmStateOutOfRange(*level) || esmStateOutOfRange(damped)) {
    markDiverged(level, trend);
    return false;
  }
  *p = *level + damped;
  // By now *p holds the rejected prediction, and the caller still sees it after the failure.
  if (esmPredictionDiverges(*p, scale)) {
    markDiverged(level, trend);
    return false;
  }
  *trend = damped;
  *level = *p;
  return true;
}

}  // namespace

int32_t esmDampTrendStep(double y, double scale, double alpha, double gamma, double phi,
                         double* level, double* trend, double* prediction, double* error) {
  // The old level must outlive the update, because the new trend is built from the change L' - L.
  const double l = *level;
  const double damped = phi * *trend;
  if (esmStateOutOfRange(l) || esmStateOutOfRange(damped)) {
    markDiverged(level, trend);
    return kEsmDiverged;
  }
  const double p = l + damped;
  *prediction = p;
  if (esmPredictionDiverges(p, scale)) {
    markDiverged(level, trend);
    return kEsmDiverged;
  }
  *error = p - y;
  // With L = 10, T = 2, all three weights 0.5 and y = 13: φT = 1, p = 11, error -2, L' = 6.5 + 5.5
  // = 12 and T' = 0.5·1 + 0.5·2 = 1.5.
  const double lNew = alpha * y + (1.0 - alpha) * p;
  *trend = (1.0 - gamma) * damped + gamma * (lNew - l);
  *level = lNew;
  return kEsmOk;
}

// Differentiates the step by the chain rule; index 0 is α, 1 is γ, 2 is φ. The step overwrites its
// states, so the caller must save the level and trend beforehand to pass them here.
int32_t esmDampTrendDerivStep(double y, double alpha, double gamma, double phi, double levelBefore,
                              double levelAfter, double trendBefore, double* dLevel, double* dTrend,
                              double* dPrediction) {
  const double dLa = dLevel[0], dLg = dLevel[1], dLp = dLevel[2];
  const double dTa = dTrend[0], dTg = dTrend[1], dTp = dTrend[2];
  const double t = trendBefore;
  dPrediction[0] = dLa + phi * dTa;
  dPrediction[1] = dLg + phi * dTg;
  // The extra t is the direct effect of φ on φT; α and γ have no such term in the prediction.
  dPrediction[2] = dLp + t + phi * dTp;
  // The direct effect of α is y - p. With the numbers of the step above and zero incoming
  // derivatives it is 13 - 11 = 2, which gives dTaNew = 0.5·2 = 1.
  const double dLaNew = y - (levelBefore + phi * t) + (1.0 - alpha) * (dLa + phi * dTa);
  const double dLgNew = (1.0 - alpha) * (dLg + phi * dTg);
  const double dLpNew = (1.0 - alpha) * (t + dLp + phi * dTp);
  const double dTaNew = (1.0 - gamma) * phi * dTa + gamma * (dLaNew - dLa);
  const double dTgNew =
      (levelAfter - levelBefore) - phi * t + gamma * (dLgNew - dLg) + (1.0 - gamma) * phi * dTg;
  const double dTpNew = gamma * (dLpNew - dLp) + (1.0 - gamma) * (t + phi * dTp);
  // Tested before the states are stored, so they change together or all go missing; dPrediction
  // has already been delivered.
  if (esmDerivativeOutOfRange(dLaNew) || esmDerivativeOutOfRange(dLgNew) ||
      esmDerivativeOutOfRange(dLpNew) || esmDerivativeOutOfRange(phi * dTaNew) ||
      esmDerivativeOutOfRange(phi * dTgNew) || esmDerivativeOutOfRange(phi * dTpNew)) {
    for (int k = 0; k < 3; ++k) dLevel[k] = dTrend[k] = kRtMissing;
    return kEsmDiverged;
  }
  dLevel[0] = dLaNew;
  dLevel[1] = dLgNew;
  dLevel[2] = dLpNew;
  dTrend[0] = dTaNew;
  dTrend[1] = dTgNew;
  dTrend[2] = dTpNew;
  return kEsmOk;
}

int32_t esmDampTrendObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                              double alpha, double gamma, double phi, double* level, double* trend,
                              double* mse, double* predictions, double* records) {
  // Written as negated comparisons so that a NaN weight fails too. This comes before the data
  // checks, so bad weights win over an empty series.
  if (!(std::fabs(alpha) <= kEsmStateLimit) || !(std::fabs(gamma) <= kEsmStateLimit) ||
      !(std::fabs(phi) <= kEsmStateLimit)) {
    return kEsmDiverged;
  }
  if (n < 1 || y == nullptr || level == nullptr || trend == nullptr || mse == nullptr) {
    return kEsmNoData;
  }
  auto step = [&](double yi, double* l, double* t, double* p, double* e) {
    return esmDampTrendStep(yi, scale, alpha, gamma, phi, l, t, p, e);
  };
  auto missingStep = [&](double* l, double* t, double* p) {
    return dampMissingStep(scale, phi, l, t, p);
  };
  return esmTrendObjectivePass(y, missing, n, level, trend, mse, predictions, records, step,
                               missingStep);
}

int32_t esmDampTrendAdmissible(double alpha, double gamma, double phi) {
  const double b = -(1.0 + phi - alpha - alpha * gamma * phi);
  const double product = phi * (1.0 - alpha);  // product of the two roots
  const double d = b * b - 4.0 * product;
  // A NaN would fail the test d >= 0 and fall through to the product test, which does not involve
  // γ and could wrongly accept it.
  if (std::isnan(d)) return 0;
  if (d >= 0.0) {
    // Real roots are each tested strictly: α = 0 and φ = 1 give B = -2 and a double root at 1,
    // hence 0.
    const double root = std::sqrt(d);
    return std::fabs((root - b) / 2.0) < 1.0 && std::fabs((-b - root) / 2.0) < 1.0 ? 1 : 0;
  }
  return product < 1.0 ? 1 : 0;  // complex pair: squared modulus φ(1 - α)
}

int32_t esmDampTrendMissingStep(double scale, double phi, double* level, double* trend,
                                double* prediction) {
  return dampMissingStep(scale, phi, level, trend, prediction) ? kEsmOk : kEsmDiverged;
}
