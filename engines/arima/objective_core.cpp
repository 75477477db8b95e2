// The residual kernel of the ARIMA fit objective: a series through the model's ARMA factors,
// either as conditional residuals phi(B)/theta(B) x (CLS and the CLS pre-stage) or as the
// standardized innovations of the exact likelihood (ULS; for ML scaled so that their sum of
// squares is the concentrated likelihood criterion), and the finite-difference column.
#include <cmath>

#include "engines/arima/arma_kernels.h"
#include "engines/arima/conditional_recursion.h"
#include "engines/arima/exact_recursion.h"
#include "engines/arima/fit_objective.h"
#include "engines/arima/stationarity.h"
#include "engines/arima/transfer_filter.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

namespace {

// A log likelihood beyond this is no value: the innovations likelihood marks its failures with
// the most negative double, and a vanishing sum of squares gives the largest.
constexpr double kLikelihoodLimit = kRtNineTenthsLargestDouble;

bool isValid(const uint8_t* mask, int32_t t) { return mask == nullptr || mask[t] == 1; }

// Sum of squares over the valid positions; a square that would overflow the running sum makes
// it the largest double and ends the summation.
double guardedSumOfSquares(const double* e, const uint8_t* mask, int32_t n) {
  double sum = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    if (!isValid(mask, t)) continue;
    const double square = e[t] * e[t];
    if (kRtLargestDouble - std::fabs(square) <= std::fabs(sum))
      return sum < 0.0 ? -kRtLargestDouble : kRtLargestDouble;
    sum += square;
  }
  return sum;
}

// The factor list multiplied out into one polynomial (arrays sized by armCreateObjectiveWork).
void multiplyOut(int32_t count, const LagFactor* factors, LagFactor* product) {
  product->termCount = 0;
  for (int32_t f = 0; f < count; ++f) {
    armMultiplyFactor(factors[f].termCount, factors[f].lags, factors[f].coefficients, product);
  }
}

// Conditional residuals: the AR factors as numerator and the MA factors as denominator, zero
// pre-sample values. Every valid position must carry a residual and no other position one.
int32_t conditionalResiduals(ArimaDependentPart* dependent, double* x, const uint8_t* mask,
                             int32_t n, double* e, HostPool* pool) {
  if (mask != nullptr && e != x) {
    // The masked filter leaves the positions before the first valid one alone.
    for (int32_t t = 0; t < n; ++t) e[t] = kRtMissing;
  }
  const int32_t status =
      armRationalFilter(0.0, x, mask, n, dependent->arFactorCount, dependent->arFactors,
                        dependent->maFactorCount, dependent->maFactors, 0, 1.0, e, pool);
  if (status > 0) return status;
  if (mask != nullptr) {
    for (int32_t t = 0; t < n; ++t) {
      if ((mask[t] == 1) == rtIsMissing(e[t])) return kArmObjectiveFailed;
    }
  } else {
    for (int32_t t = 0; t < n; ++t) {
      if (rtIsMissing(e[t])) return kArmObjectiveFailed;
    }
  }
  return kArmStatusOk;
}

}  // namespace

int32_t armObjectiveCore(ArimaDependentPart* dependent, double* x, const uint8_t* mask,
                         double* residuals, const double* baseResiduals, ArimaObjectiveWork* work,
                         double step, int32_t checkStability,
                         const ArimaObjectiveSettings& settings, int32_t column,
                         ArimaObjectiveValue* value, HostPool* pool) {
  const int32_t n = settings.positions;
  double* e = residuals;
  if (n <= 0 || settings.validCount <= 0 || (baseResiduals != nullptr && step == 0.0)) {
    return kArmObjectiveFailed;
  }
  if (checkStability != 0 && settings.noStable == 0) {
    int32_t notStationary = 0;
    armCheckFactorStability(dependent->arFactorCount, dependent->arFactors,
                            dependent->maFactorCount, dependent->maFactors, work->stability,
                            &notStationary);
    if (notStationary != 0) return kArmObjectiveFailed;
  }

  double sum = 0.0;
  double logLikelihood = kRtLargestDouble;
  double logVarianceSum = 0.0;
  const bool conditional = settings.cls != 0 || settings.finalStage == 0;
  if (conditional) {
    const int32_t status = conditionalResiduals(dependent, x, mask, n, e, pool);
    if (status != kArmStatusOk) return status;
    if (column == 0) sum = guardedSumOfSquares(e, mask, n);
  } else {
    LagFactor& ar = work->arProduct;
    LagFactor& ma = work->maProduct;
    multiplyOut(dependent->arFactorCount, dependent->arFactors, &ar);
    multiplyOut(dependent->maFactorCount, dependent->maFactors, &ma);
    bool broken = false;  // the recursion itself failed, whatever the data
    const ExactRecursionInput input{
        .series = x, .length = n, .ma = ma, .ar = ar, .work = work->recursion};
    if (mask != nullptr) {
      const ExactRecursionResult result =
          armCoreRecursion({.input = input, .mask = mask, .standardizedOut = e});
      broken = result.status != ArmaRecursionStatus::kOk || !std::isfinite(result.sumLogF);
      sum = result.sse;
      logVarianceSum = result.sumLogF;
      const double N = settings.validCount;
      logLikelihood = broken || !(sum > 0.0) ? kRtLargestDouble
                                             : -0.5 * (N * std::log(sum / N) + logVarianceSum);
      for (int32_t t = 0; t < n; ++t) {
        if (mask[t] != 1) e[t] = kRtMissing;
      }
    } else if (settings.longMa != 0) {
      const ExactRecursionResult result =
          armFastRecursion({.input = input, .standardizedInnovationOut = e});
      broken = result.status != ArmaRecursionStatus::kOk;
      sum = result.sse;
      logLikelihood = result.loglik;
      logVarianceSum = result.sumLogF;
    } else {
      InnovationsLikelihoodResult result{sum, logLikelihood, logVarianceSum};
      armInnovationsLikelihood({.series = x,
                                .length = n,
                                .ma = ma,
                                .ar = ar,
                                .work = work->recursion,
                                .standardizedInnovationOut = e},
                               result);
      sum = result.sse;
      logLikelihood = result.loglik;
      logVarianceSum = result.logDet;
      broken = logLikelihood == -kRtLargestDouble;
    }
    // Column 0 is the objective: a likelihood beyond the limit (a vanishing sum of squares
    // among them) is no usable point. A derivative column only needs the recursion to have
    // worked: a derivative series whose innovations all vanish is a zero column.
    if (broken || (column == 0 && !(std::fabs(logLikelihood) <= kLikelihoodLimit))) {
      return kArmObjectiveFailed;
    }
    if (settings.ml != 0) {
      // e_t exp(G / 2N): the sum of squares becomes S exp(G / N), whose minimum is the maximum
      // of the likelihood concentrated over the innovation variance.
      const double factor = rtExp(logVarianceSum / (2.0 * settings.validCount));
      for (int32_t t = 0; t < n; ++t) e[t] = isValid(mask, t) ? e[t] * factor : kRtMissing;
    }
  }

  if (baseResiduals != nullptr) {
    for (int32_t t = 0; t < n; ++t) {
      e[t] = isValid(mask, t) ? (baseResiduals[t] - e[t]) / step : kRtMissing;
    }
  }
  if (column == 0 && value != nullptr) {
    *value = {sum, logLikelihood, logVarianceSum};
  }
  return kArmStatusOk;
}
