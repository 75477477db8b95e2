// The damped Gauss-Newton (Marquardt) iteration of the ARIMA fit: derivative columns with a
// shrinking step on failure, the cross-product matrix, the convergence criterion, Marquardt
// steps pulled back into the stationary region, the CLS pre-stage of ULS and ML, and the
// wrap-up into the fit result (fit_wrapup.cpp).
#include "engines/arima/iterative_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engines/arima/cross_products.h"
#include "engines/arima/fit_objective.h"
#include "engines/arima/iterative_fit_state.h"
#include "engines/arima/stationarity.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/pool_array.h"

namespace {

// armIterativeFit sets up a FitRun, evaluates the start values, lets iterate improve them and ends
// in wrapUp. Each iteration fills the derivative columns beside the residuals, forms their cross
// products and has marquardt try damped steps until one is accepted or the search gives up. The
// model itself holds the trial vector, and evaluate and the stationarity checks read it there, so
// store must run before them. `previous` and `before` describe the accepted point, `current` and
// `after` the outcome of the search. During the iterations only lack of memory is returned; other
// outcomes stay in `status` for the wrap-up.
constexpr double kLambdaStart = 1e-5;
constexpr double kLambdaFloor = 1e-12;
constexpr double kLambdaCeiling = 1e12;
constexpr double kConvergeFloor = kRtSqrtHalfEpsilonRounded;
constexpr int32_t kPreStageIterations = 4;
constexpr int32_t kColumnAttempts = 6;
constexpr int32_t kPullBacks = 10;

// The packed lower triangle is stored row by row, so c must not exceed r. With k = 3, entry (3, 1)
// is at 3 * 4 / 2 + 1 = 7 and the corner (3, 3) at 9, the last of ten.
int64_t packedIndex(int32_t r, int32_t c) { return int64_t{r} * (r + 1) / 2 + c; }

int32_t largestLag(int32_t count, const LagFactor* factors) {
  int32_t lag = 0;
  for (int32_t f = 0; f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) lag = std::max(lag, factors[f].lags[j]);
  }
  return lag;
}

}  // namespace

bool FitRun::stable() {
  if (options.noStable != 0) return true;
  return factorsStationary(true);
}

// MA factors are held to the same check as AR factors. The wrap-up calls this directly with
// withInputs false, so its own check ignores both the noStable option and the inputs.
bool FitRun::factorsStationary(bool withInputs) {
  ArimaDependentPart* dependent = model->dependent;
  int32_t notStationary = 0;
  armCheckFactorStability(dependent->arFactorCount, dependent->arFactors, dependent->maFactorCount,
                          dependent->maFactors, stabilityWork, &notStationary);
  if (notStationary != 0) return false;
  if (!withInputs) return true;
  for (int32_t i = 0; i < model->inputCount; ++i) {
    // An input's denominator factors take the AR position with an empty MA list; numerator factors
    // are not tested.
    armCheckFactorStability(model->inputs[i].denFactorCount, model->inputs[i].denFactors, 0,
                            nullptr, stabilityWork, &notStationary);
    if (notStationary != 0) return false;
  }
  return true;
}

int32_t FitRun::evaluate(int32_t column, ArimaObjectiveValue* value) {
  return armFitObjective(model, set, parameters.groupStarts, span, settings, column, &objective,
                         columns, noise, value, pool);
}

void FitRun::store(const double* vector) { armStoreParameters(k, vector, parameters.places); }

// The constant is derived from mu and the AR coefficients and is not a parameter itself, so it
// must be refreshed after they change. Without an intercept it keeps the value it had.
void FitRun::updateConstant() {
  ArimaDependentPart* dependent = model->dependent;
  if (dependent->noIntercept == 0) {
    dependent->constValue =
        armConstantFromMean(dependent->arFactorCount, dependent->arFactors, dependent->mu);
  }
}

int32_t FitRun::allocate() {
  // One more than the parameters: column 0 holds the residuals and column j + 1 the derivative for
  // parameter j, while in the cross products the residuals come last, at row k.
  const int64_t order = int64_t{k} + 1;
  const int64_t packedSize = order * (order + 1) / 2;
  ArimaDependentPart* dependent = model->dependent;
  int32_t lag = std::max(largestLag(dependent->arFactorCount, dependent->arFactors),
                         largestLag(dependent->maFactorCount, dependent->maFactors));
  for (int32_t i = 0; i < model->inputCount; ++i) {
    lag = std::max(lag, largestLag(model->inputs[i].denFactorCount, model->inputs[i].denFactors));
  }
  columns = rtPoolArray<double>(pool, order * n);
  noise = rtPoolArray<double>(pool, n);
  cross = rtPoolArray<double>(pool, packedSize);
  copy = rtPoolArray<double>(pool, packedSize);
  previous = rtPoolArray<double>(pool, order);
  current = rtPoolArray<double>(pool, order);
  step = rtPoolArray<double>(pool, order);
  work = rtPoolArray<double>(pool, 2 * order + 2);
  criterionFlags = rtPoolArray<char>(pool, order + 1);
  solveFlags = rtPoolArray<char>(pool, order + 1);
  // Sized by the longest lag of a single AR, MA or denominator factor, the three kinds that
  // factorsStationary checks.
  stabilityWork = rtPoolArray<double>(pool, 2 * int64_t{lag} + 2);
  crossWork = rtPoolArray<double>(pool, armCrossProductsWorkDoubles(k));
  if (crossWork == nullptr || columns == nullptr || noise == nullptr || cross == nullptr ||
      copy == nullptr || previous == nullptr || current == nullptr || step == nullptr ||
      work == nullptr || criterionFlags == nullptr || solveFlags == nullptr ||
      stabilityWork == nullptr) {
    return kArmStatusNoMemory;
  }
  return armCreateObjectiveWork(pool, model, set, n, &objective);
}

// Derivative columns at the current vector; a column whose evaluation fails is retried with a
// step a hundred times smaller, at most six times.
int32_t FitRun::derivatives() {
  for (int32_t j = 0; j < k; ++j) {
    double scale = 1.0;
    int32_t status = kArmStatusOk;
    for (int32_t attempt = 0; attempt < kColumnAttempts; ++attempt) {
      settings.stepScale = scale;
      *parameters.places[j] = current[j] + options.delta * scale;
      status = evaluate(j + 1, nullptr);
      *parameters.places[j] = current[j];
      // The coefficient is already back at its unshifted value here, so no exit leaves the model
      // perturbed and the next column differs in its own parameter alone.
      if (status == kArmStatusNoMemory) return status;
      if (status == kArmStatusOk) break;
      // The six attempts use 1, 1e-2, 1e-4, 1e-6, 1e-8 and, because of the floor, 1e-9 times
      // delta.
      scale = std::max(1e-9, scale / 100.0);
    }
    settings.stepScale = 1.0;
    if (status != kArmStatusOk) return status;
  }
  return kArmStatusOk;
}

// P: the square root of the share of the objective that a full Gauss-Newton step could remove.
void FitRun::convergenceCriterion() {
  const int64_t order = int64_t{k} + 1;
  // The sweep works in place, and marquardt still needs the raw products, as does the wrap-up for
  // the covariance.
  std::memcpy(copy, cross, sizeof(double) * order * (order + 1) / 2);
  armScaledSweepSolve(options.singular, k, criterionFlags, nullptr, copy, work);
  const double objectiveNow = cross[packedIndex(k, k)];
  const double remaining = copy[packedIndex(k, k)];
  // An objective this close to zero has nothing left to gain, and returning here keeps it out of
  // the division below.
  if (objectiveNow <= kRtSqrtSmallestRounded) {
    criterion = 1.2213386700665789e-77;
    return;
  }
  // After the sweep the corner holds what a full step would leave. An objective of 100 with 99
  // remaining gives a ratio of 0.01 and a criterion of 0.1.
  const double ratio = (objectiveNow - remaining) / objectiveNow;
  criterion = ratio > 0.0 ? std::sqrt(ratio) : -1.0;
}

// One Marquardt search from the accepted vector `previous`: returns 1101 or 0; sets `mark`
// (1 stability not restored, 2 damping limit) and leaves the accepted point in `current`.
int32_t FitRun::marquardt() {
  const int64_t order = int64_t{k} + 1;
  const bool likelihood = ml && settings.finalStage != 0;
  while (true) {
    // Each pass starts again from the undamped products, so the factors 1 + lambda of rejected
    // tries do not accumulate.
    std::memcpy(copy, cross, sizeof(double) * order * (order + 1) / 2);
    // At the floor the damping is dropped and the step is a plain Gauss-Newton step.
    if (lambda > kLambdaFloor) {
      for (int32_t j = 0; j < k; ++j) copy[packedIndex(j, j)] *= 1.0 + lambda;
    }
    armScaledSweepSolve(options.singular, k, solveFlags, criterionFlags, copy, work);
    change = 0.0;
    for (int32_t j = 0; j < k; ++j) {
      // A parameter whose pivot was not swept stays where it is for this step.
      step[j] = solveFlags[j] == '1' ? copy[packedIndex(k, j)] : 0.0;
      // The change is relative for values above 0.01 in modulus and absolute otherwise, which also
      // avoids dividing by zero. A step of 0.001 counts as 0.002 from 0.5, but as 0.001 from
      // 0.005.
      const double size =
          std::fabs(previous[j]) > 0.01 ? std::fabs(step[j] / previous[j]) : std::fabs(step[j]);
      change = std::max(change, size);
      current[j] = previous[j] + step[j];
    }
    store(current);

    if (options.noStable == 0) {
      int32_t failures = 0;
      while (!stable() && failures < kPullBacks) {
        ++failures;
        if (failures == kPullBacks) break;
        // Each pull-back keeps a quarter of the step: from 0.9 towards 1.3 the trial moves to 1.0
        // and then to 0.925.
        for (int32_t j = 0; j < k; ++j) current[j] = (3.0 * previous[j] + current[j]) / 4.0;
        store(current);
      }
      if (failures == kPullBacks) {
        lambda = std::min(kLambdaCeiling, 10.0 * lambda);
        mark = 1;
        std::memcpy(current, previous, sizeof(double) * k);
        store(current);
        // The negative sign keeps the size of the refused step and lets the wrap-up report, in
        // stepState, that it was not taken.
        change = -std::fabs(change);
      } else if (failures > 0) {
        lambda = std::min(kLambdaCeiling, 10.0 * lambda);
      }
    }

    ArimaObjectiveValue trial{};
    const int32_t status = evaluate(0, &trial);
    if (status == kArmStatusNoMemory) return status;
    // The final ML stage wants a larger log likelihood, the other cases a smaller sum of squares.
    // A tie is not worse, so a trial put back on the accepted vector passes and ends the search.
    const bool worse =
        status != kArmStatusOk || (likelihood ? trial.logLikelihood < before.logLikelihood
                                              : trial.sumOfSquares > before.sumOfSquares);
    if (!worse) {
      lambda = std::max(kLambdaFloor, lambda / 10.0);
      after = trial;
      residualsCurrent = true;
      return kArmStatusOk;
    }
    // A rejected step raises the damping tenfold and solves again from the same cross products,
    // which shortens the next step; the ceiling bounds the number of tries.
    lambda = std::min(kLambdaCeiling, 10.0 * lambda);
    if (lambda >= kLambdaCeiling) {
      if (mark == 0) {
        std::memcpy(current, previous, sizeof(double) * k);
        store(current);
        mark = 2;
        change = -std::fabs(change);
      }
      after = before;  // the vector left in the model is the accepted one
      return kArmStatusOk;
    }
    if (mark != 0) {
      after = before;
      return kArmStatusOk;
    }
  }
}

int32_t FitRun::iterate() {
  int32_t limit = settings.finalStage != 0 ? options.maxIter : kPreStageIterations;
  status = kArmStatusOk;
  while (iterations < limit && (change > converge || criterion > converge) &&
         status != kArmFitStabilityNotRestored && status != kArmFitDampingReached) {
    // 1. The residuals and the objective at the accepted vector; the last evaluation left them
    // when it was made at this vector (the start values, or a step the search accepted).
    if (residualsCurrent) {
      // The residual column is still that of this vector, which saves one evaluation per accepted
      // step. The derivative columns must be taken at the same vector for the cross products to
      // fit together.
      before = after;
      status = kArmStatusOk;
    } else {
      status = evaluate(0, &before);
    }
    residualsCurrent = false;
    if (status == kArmStatusNoMemory) return status;
    if (status == kArmStatusOk) {
      std::memcpy(previous, current, sizeof(double) * k);
      status = derivatives();
      if (status == kArmStatusNoMemory) return status;
    }
    if (status != kArmStatusOk) {
      // A column that keeps failing ends the iterations at the current vector.
      failedColumn = true;
      return kArmStatusOk;
    }
    armCrossProducts(columns, n, k, mask, crossWork, cross);
    haveCross = true;
    largestGradient = 0.0;
    for (int32_t j = 0; j < k; ++j) {
      // Row k pairs the residuals with each derivative column, so its largest entry serves as the
      // gradient's size.
      largestGradient = std::max(largestGradient, std::fabs(cross[packedIndex(k, j)]));
    }
    convergenceCriterion();
    mark = 0;
    const int32_t search = marquardt();
    if (search == kArmStatusNoMemory) return search;
    updateConstant();
    status = kArmStatusOk;
    if (mark == 1) status = kArmFitStabilityNotRestored;
    if (mark == 2) status = kArmFitDampingReached;
    if (mark != 0) change = -std::fabs(change);
    ++iterations;

    if (settings.finalStage != 0) continue;
    const bool converged = !(change > converge || criterion > converge);
    if (status != kArmStatusOk || iterations >= kPreStageIterations || converged) {
      // The pre-stage hands on only its parameter values. Count, damping, criterion and change
      // start afresh, so maxIter applies to the final stage alone and a pre-stage that stopped
      // early does not end the fit.
      settings.finalStage = 1;
      residualsCurrent = false;  // the objective changes with the stage
      iterations = 0;
      limit = options.maxIter;
      status = kArmStatusOk;
      lambda = kLambdaStart;
      criterion = 1.0;
      change = kRtLargestDouble;
    }
  }
  return kArmStatusOk;
}

int32_t armIterativeFit(ArimaModel* model, const ArimaSeriesSet* set, UsableSpan span,
                        const ArimaxEstimation& options, const ArimaParameterList& parameters,
                        HostPool* pool, ArimaFitResult* result, ArimaFitStatistics* statistics) {
  FitRun run{model, set, span, options, parameters, pool};
  run.k = parameters.count;
  run.ml = options.method == kArimaxMethodMl;
  run.uls = options.method == kArimaxMethodUls;
  const bool cls = !run.ml && !run.uls;
  run.noIteration = options.noEst != 0 || options.maxIter <= 0;
  run.converge = options.converge;
  // The negated test also catches a NaN, which would make every convergence comparison false.
  if (!(run.converge >= kConvergeFloor)) run.converge = 0.001;

  // Degrees and the span: more positions than parameters and than either ARMA degree.
  ArimaDependentPart* dependent = model->dependent;
  int32_t arDegree = 0, arTerms = 0, maDegree = 0, maTerms = 0;
  armFactorDegree(dependent->arFactorCount, dependent->arFactors, &arDegree, &arTerms);
  armFactorDegree(dependent->maFactorCount, dependent->maFactors, &maDegree, &maTerms);
  run.n = span.end - span.first;
  const int32_t k = run.k;
  if (k < 0 || run.n <= k || run.n < maDegree || run.n < arDegree) {
    return kArmStatusTooFewObservations;
  }
  // Shifted so that mask[0] belongs to the first position of the span, as row 0 of the columns
  // does.
  run.mask = set->combinedMask != nullptr ? set->combinedMask + span.first : nullptr;
  run.validCount = run.n;
  if (run.mask != nullptr) {
    run.validCount = 0;
    for (int32_t t = 0; t < run.n; ++t) run.validCount += run.mask[t] == 1 ? 1 : 0;
  }
  // The residual degrees of freedom N - k must be positive for the variance.
  if (run.validCount <= k) return kArmStatusTooFewObservations;

  const int32_t allocation = run.allocate();
  if (allocation != kArmStatusOk) return allocation;
  for (int32_t j = 0; j < k; ++j) run.current[j] = *parameters.places[j];
  // This part does not depend on the parameters, so the search compares likelihoods without it and
  // the wrap-up adds it for reporting. For 100 valid positions it is about -141.89.
  run.likelihoodConstant = -run.validCount * 1.4189385332046727;
  // The values are positional and must follow the field order of the settings. CLS, the noLs
  // option and no-iteration mode start directly in the final stage; otherwise ULS and ML begin
  // with the pre-stage.
  run.settings = {run.n,
                  run.validCount,
                  dependent->noIntercept == 0 ? 1 : 0,
                  cls ? 1 : 0,
                  run.ml ? 1 : 0,
                  (cls || options.noLs != 0 || run.noIteration) ? 1 : 0,
                  maDegree > 4 ? 1 : 0,
                  options.noStable != 0 ? 1 : 0,
                  options.delta,
                  1.0};
  run.lambda = kLambdaStart;
  run.change = kRtLargestDouble;
  run.criterion = 1.0;

  // The objective at the start values (in no-iteration mode the only one before the wrap-up).
  run.status = run.evaluate(0, &run.before);
  if (run.status == kArmStatusNoMemory) return run.status;
  // The wrap-up takes the variance from `after`, so it needs a value even when no iteration runs.
  run.after = run.before;
  run.residualsCurrent = run.status == kArmStatusOk;
  if (run.noIteration) {
    run.updateConstant();
  } else {
    const int32_t status = run.iterate();
    if (status == kArmStatusNoMemory) return status;
  }
  return run.wrapUp(result, statistics);
}
