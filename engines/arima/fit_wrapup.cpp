// The wrap-up of an ARIMA iterative fit: warning flags, the innovation variance, the covariance
// of the estimates with standard errors, t values and p-values, the fitted model's description
// in the fit result, and the fit summary (residuals, log likelihood, AIC, SBC) from one last
// evaluation of the objective at the final parameters.
#include <bit>
#include <cmath>
#include <cstring>

#include "engines/arima/iterative_fit.h"
#include "engines/arima/iterative_fit_state.h"
#include "engines/arima/stationarity.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// An ML log likelihood at or beyond this in modulus is reported missing: -2 log L must stay finite.
constexpr double kLikelihoodLimit = kRtHalfLargestDouble;

// The special missing values .I and .M stand for a t value beyond the range of doubles.
bool isInfiniteMark(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  return bits == std::bit_cast<uint64_t>(rtMissingFromChar(u'I')) ||
         bits == std::bit_cast<uint64_t>(rtMissingFromChar(u'M'));
}

// Lags, coefficients, standard errors and parameter indexes of one factor list; *next is the
// parameter index of the list's first term.
void describeFactors(int32_t count, const LagFactor* factors, FactorEstimate* out,
                     const double* standardErrors, int32_t* next) {
  for (int32_t f = 0; f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount && j < out[f].termCount; ++j) {
      out[f].lags[j] = factors[f].lags[j];
      out[f].coefficients[j] = factors[f].coefficients[j];
      out[f].standardErrors[j] = standardErrors[*next];
      out[f].parameterIndexes[j] = *next;
      ++*next;
    }
  }
}

}  // namespace

int32_t FitRun::wrapUp(ArimaFitResult* result, ArimaFitStatistics* statistics) {
  ArimaEstimates& estimates = *result->estimates;
  ArimaDependentPart* dependent = model->dependent;
  uint32_t flags = 0;
  const bool finalStage = settings.finalStage != 0;
  const int32_t completed = finalStage && !noIteration ? iterations : 0;

  // A step that ten pull-backs towards the accepted point leave outside the stationary region
  // ends the search at that point, unimproved: the search has stopped on the stationarity bound
  // (an explosive AR(1) by least squares: every step towards its minimum at 1.01 crosses 1), and
  // the fit says so as it does when the Marquardt damping reaches its limit.
  if (status == kArmFitStabilityNotRestored) flags |= kArmFitUnstable | kArmFitDampingLimit;
  if (status == kArmFitDampingReached) flags |= kArmFitDampingLimit;
  if (status > 0 && !factorsStationary(false)) {
    estimates.warningFlags = flags | kArmFitUnstable;
    return kArmStatusFilterFailed;
  }
  if (failedColumn) flags |= kArmFitNoConvergence;
  if (!noIteration && finalStage && options.maxIter > 0) {
    const bool converged = !(change > converge || criterion > converge);
    // A fit that passed the convergence test on its last allowed iteration has converged.
    if ((iterations >= options.maxIter && !converged) || change > converge) {
      flags |= kArmFitNoConvergence;
    }
  }
  updateConstant();

  // Innovation variance from the last objective of the iterations.
  const double sumOfSquares = after.sumOfSquares;
  const double variance = rtIsMissing(sumOfSquares) ? kRtMissing : sumOfSquares / (validCount - k);
  if (status > 0 && !rtIsMissing(variance) && !(variance < kRtSqrtLargestRounded)) {
    estimates.warningFlags = flags | kArmFitUnstable;
    return kArmStatusFilterFailed;
  }
  const bool keepGiven =
      !rtIsMissing(dependent->errorVariance) && options.noEst != 0 && dependent->parmSet != 0;
  if (!keepGiven) dependent->errorVariance = variance;

  // Covariance from the raw cross products of the last iteration (all zero when none ran).
  const int64_t order = int64_t{k} + 1;
  std::memcpy(copy, cross, sizeof(double) * order * (order + 1) / 2);
  if (armEstimateCovariance(k, solveFlags, copy, estimates.standardErrors, work, variance,
                            options.singular) != 0) {
    flags |= kArmFitSingular;
  }
  std::memcpy(estimates.covariance, copy, sizeof(double) * k * (k + 1) / 2);
  for (int32_t j = 0; j <= k; ++j) estimates.pivotSwept[j] = solveFlags[j] == '1' ? 1 : 0;

  for (int32_t j = 0; j < k; ++j) {
    const double beta = *parameters.places[j];
    const double tValue = armSafeRatio(beta, estimates.standardErrors[j]);
    double p = kRtMissing;
    if (isInfiniteMark(tValue)) {
      p = 0.0;
    } else if (!rtIsMissing(tValue)) {
      // Maximum likelihood refers t to the normal distribution, least squares to Student's t.
      p = ivlTwoSidedPValue(tValue, ml ? IvlTestReference::kNormal : IvlTestReference::kStudentT,
                            validCount - k);
    }
    estimates.estimates[j] = beta;
    estimates.tValues[j] = tValue;
    estimates.pValues[j] = p;
  }

  // The fitted model's description.
  ArimaDependentEstimate& fitted = estimates.dependent;
  fitted.noIntercept = dependent->noIntercept;
  int32_t next = 0;
  if (dependent->noIntercept == 0) {
    fitted.mu = dependent->mu;
    fitted.muIndex = 0;
    fitted.muStandardError = estimates.standardErrors[0];
    next = 1;
  } else {
    fitted.mu = dependent->mu;
    fitted.muIndex = -1;
    fitted.muStandardError = kRtMissing;
  }
  fitted.constValue = dependent->constValue;
  fitted.errorVariance = dependent->errorVariance;
  describeFactors(dependent->maFactorCount, dependent->maFactors, fitted.maFactors,
                  estimates.standardErrors, &next);
  describeFactors(dependent->arFactorCount, dependent->arFactors, fitted.arFactors,
                  estimates.standardErrors, &next);
  for (int32_t i = 0; i < model->inputCount && i < estimates.inputCount; ++i) {
    const ArimaInputPart& input = model->inputs[i];
    ArimaInputEstimate& out = estimates.inputs[i];
    out.scale = input.scale;
    out.scaleIndex = next;
    out.scaleStandardError = estimates.standardErrors[next];
    ++next;
    describeFactors(input.numFactorCount, input.numFactors, out.numFactors,
                    estimates.standardErrors, &next);
    describeFactors(input.denFactorCount, input.denFactors, out.denFactors,
                    estimates.standardErrors, &next);
  }
  estimates.parameterCount = k;
  estimates.warningFlags = flags;

  if (statistics != nullptr) {
    ArimaFitStatistics& s = *statistics;
    s.lambda = lambda;
    s.delta = options.delta;
    s.method = ml ? 1 : (uls ? 2 : 0);
    s.iterations = completed;
    s.estimated = 1;
    if (ml) {
      const double now = after.logLikelihood;
      const double then = before.logLikelihood;
      s.objective = std::fabs(now) < kRtLargestDouble ? now + likelihoodConstant : now;
      if (!std::isfinite(now) || std::fabs(now) >= kRtLargestDouble) {
        s.relativeChange = kRtMissing;
      } else if (status == kArmStatusOk) {
        s.relativeChange = (now - then) / (std::fabs(then) + 1e-6);
      } else {
        s.relativeChange = armSafeRatio(now - then, std::fabs(then) + 1e-6);
      }
    } else {
      s.objective = after.sumOfSquares;
      s.relativeChange =
          armSafeRatio(before.sumOfSquares - after.sumOfSquares, before.sumOfSquares + 1e-6);
    }
    s.largestGradient = largestGradient;
    s.criterion = criterion;
    s.stepState = change < 0.0 ? 0 : 1;
  }

  // One last evaluation with the final method at the final parameters.
  settings.finalStage = 1;
  settings.stepScale = 1.0;
  ArimaObjectiveValue last{};
  const int32_t finalStatus = evaluate(0, &last);
  if (finalStatus == kArmStatusNoMemory) return finalStatus;
  ArimaFitSummary& summary = *result->summary;
  summary.positions = n;
  summary.observations = validCount;
  std::memcpy(summary.residuals, columns, sizeof(double) * n);
  const double N = validCount;
  double minusTwoLogL = kRtMissing;
  double logLikelihood = kRtMissing;
  if (finalStatus == kArmStatusOk) {
    if (settings.cls != 0) {
      // The conditional Gaussian likelihood at the variance S / N.
      if (last.sumOfSquares > kRtSqrtSmallestRounded * N) {
        minusTwoLogL = N * std::log(last.sumOfSquares / N) - 2.0 * likelihoodConstant;
        logLikelihood = -0.5 * minusTwoLogL;
      }
    } else if (std::fabs(last.logLikelihood) < kLikelihoodLimit) {
      minusTwoLogL = -2.0 * (likelihoodConstant + last.logLikelihood);
      logLikelihood = likelihoodConstant + last.logLikelihood;
    }
  }
  summary.logLikelihood = logLikelihood;
  summary.sumOfSquares = finalStatus == kArmStatusOk ? last.sumOfSquares : kRtMissing;
  summary.aic = rtIsMissing(minusTwoLogL) ? kRtMissing : minusTwoLogL + 2.0 * k;
  summary.sbc = rtIsMissing(minusTwoLogL) ? kRtMissing : minusTwoLogL + k * std::log(N);
  return finalStatus;
}
