// The columns of the ARIMA fit objective: column 0 builds the noise series and its residuals,
// column j the derivative of the residuals in parameter j (the filtered derivative of the
// noise series for MU and the input parameters, a forward difference for the ARMA
// coefficients), and the scratch that all evaluations of one fit share.
#include "engines/arima/fit_objective.h"

#include <algorithm>

#include "engines/arima/arma_kernels.h"
#include "engines/arima/exact_recursion.h"
#include "engines/arima/lag_polynomial.h"
#include "engines/arima/transfer_filter.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

int32_t largestLag(int32_t count, const LagFactor* factors) {
  int32_t lag = 0;
  for (int32_t f = 0; f < count; ++f) {
    for (int32_t k = 0; k < factors[f].termCount; ++k) lag = std::max(lag, factors[f].lags[k]);
  }
  return lag;
}

int32_t termCount(int32_t count, const LagFactor* factors) {
  int32_t terms = 0;
  for (int32_t f = 0; f < count; ++f) terms += std::max(factors[f].termCount, 0);
  return terms;
}

bool allocateProduct(HostPool* pool, int32_t terms, LagFactor* product) {
  product->termCount = 0;
  product->lags = rtPoolArray<int32_t>(pool, std::max(terms, 1));
  product->coefficients = rtPoolArray<double>(pool, std::max(terms, 1));
  return product->lags != nullptr && product->coefficients != nullptr;
}

bool isValid(const uint8_t* mask, int64_t position) {
  return mask == nullptr || mask[position] == 1;
}

// Where parameter j (1-based) belongs: group 0 is the model part, group i + 1 input i; *offset
// is the parameter's place within its group. False for a column beyond the last parameter.
bool locateParameter(const ArimaModel* model, const int32_t* groupStarts, int32_t hasMean,
                     int32_t column, int32_t* group, int32_t* offset) {
  const int32_t index = column - 1;
  const ArimaDependentPart* dependent = model->dependent;
  for (int32_t g = model->inputCount; g >= 1; --g) {
    if (index < groupStarts[g]) continue;
    const ArimaInputPart& input = model->inputs[g - 1];
    *group = g;
    *offset = index - groupStarts[g];
    return *offset < 1 + termCount(input.numFactorCount, input.numFactors) +
                         termCount(input.denFactorCount, input.denFactors);
  }
  *group = 0;
  *offset = index;
  const int32_t modelParameters = (hasMean != 0 ? 1 : 0) +
                                  termCount(dependent->maFactorCount, dependent->maFactors) +
                                  termCount(dependent->arFactorCount, dependent->arFactors);
  return index < modelParameters;
}

// Derivative series of input i's contribution in a parameter that the caller moved by h: the
// input filtered again at the moved value against its kept contribution.
int32_t inputDerivative(const ArimaModel* model, const ArimaSeriesSet* set, int32_t i,
                        UsableSpan span, const ArimaObjectiveSettings& settings, double h,
                        ArimaObjectiveWork* work, HostPool* pool) {
  const ArimaInputPart& input = model->inputs[i];
  const int32_t n = settings.positions;
  const int32_t start = set->inputStarts[i];
  const int32_t length = span.first + n - start;
  if (start < 0 || length <= 0 || span.first < start || h == 0.0) return kArmObjectiveFailed;
  const double* x = set->inputs[i] + start;
  const bool hasNumerator = input.numFactorCount > 0;
  const int32_t status =
      armRationalFilter(x[0], const_cast<double*>(x), nullptr, length, input.numFactorCount,
                        input.numFactors, input.denFactorCount, input.denFactors,
                        hasNumerator ? 1 : 0, input.scale, work->refiltered, pool);
  if (status > 0) return status;
  // Without NUM factors the kept contribution and the filter leave the scale out.
  const double factor = hasNumerator ? 1.0 / h : input.scale / h;
  const double* kept = work->filtered + int64_t{i} * set->length;
  const uint8_t* inputMask = set->inputMasks != nullptr ? set->inputMasks[i] : nullptr;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t position = span.first + t;
    const double moved = work->refiltered[position - start];
    const double before = kept[position];
    work->derivative[t] = rtIsMissing(moved) || rtIsMissing(before) ||
                                  !isValid(inputMask, position) ||
                                  !isValid(set->combinedMask, position)
                              ? kRtMissing
                              : (moved - before) * factor;
  }
  return kArmStatusOk;
}

}  // namespace

int32_t armCreateObjectiveWork(HostPool* pool, const ArimaModel* model, const ArimaSeriesSet* set,
                               int32_t positions, ArimaObjectiveWork* work) {
  *work = ArimaObjectiveWork{};
  const ArimaDependentPart* dependent = model->dependent;
  int32_t arDegree = 0;
  int32_t arTerms = 0;
  int32_t maDegree = 0;
  int32_t maTerms = 0;
  armFactorDegree(dependent->arFactorCount, dependent->arFactors, &arDegree, &arTerms);
  armFactorDegree(dependent->maFactorCount, dependent->maFactors, &maDegree, &maTerms);
  const int64_t recursionDoubles = std::max(armExactRecursionWorkDoubles(arDegree, maDegree),
                                            armInnovationsWorkDoubles(arDegree, maDegree));
  const int32_t lag = std::max(largestLag(dependent->arFactorCount, dependent->arFactors),
                               largestLag(dependent->maFactorCount, dependent->maFactors));
  const int64_t length = std::max(set->length, 1);
  const bool ok = positions >= 0 && allocateProduct(pool, arTerms, &work->arProduct) &&
                  allocateProduct(pool, maTerms, &work->maProduct) &&
                  (work->recursion = rtPoolArray<double>(pool, recursionDoubles)) != nullptr &&
                  (work->stability = rtPoolArray<double>(pool, 2 * int64_t{lag} + 2)) != nullptr &&
                  (work->filtered = rtPoolArray<double>(
                       pool, std::max<int64_t>(model->inputCount, 1) * length)) != nullptr &&
                  (work->derivative = rtPoolArray<double>(pool, positions)) != nullptr &&
                  (work->refiltered = rtPoolArray<double>(pool, length)) != nullptr;
  return ok ? kArmStatusOk : kArmStatusNoMemory;
}

int32_t armFitObjective(ArimaModel* model, const ArimaSeriesSet* set, const int32_t* groupStarts,
                        UsableSpan span, const ArimaObjectiveSettings& settings, int32_t column,
                        ArimaObjectiveWork* work, double* columns, double* noise,
                        ArimaObjectiveValue* value, HostPool* pool) {
  ArimaDependentPart* dependent = model->dependent;
  const int32_t n = settings.positions;
  const uint8_t* mask = set->combinedMask != nullptr ? set->combinedMask + span.first : nullptr;
  double* residuals = columns;
  double* out = columns + int64_t{column} * n;

  if (column == 0) {
    // The fit needs the noise series over the span only; the forecast positions are left out.
    UsableSpan fitted = span;
    fitted.leadAvailable = 0;
    int32_t status = kArmStatusOk;
    armNoiseSeries(dependent, set, model->inputCount, model->inputs, fitted, work->filtered, noise,
                   n, 0, settings.hasMean, &status);
    if (status != kArmStatusOk) return status;
    return armObjectiveCore(dependent, noise, mask, residuals, nullptr, work, 1.0, 0, settings, 0,
                            value, pool);
  }

  int32_t group = 0;
  int32_t offset = 0;
  if (column < 0 ||
      !locateParameter(model, groupStarts, settings.hasMean, column, &group, &offset)) {
    return kArmObjectiveFailed;
  }
  const double h = settings.delta * settings.stepScale;
  double* d = work->derivative;
  if (group == 0 && settings.hasMean != 0 && offset == 0) {
    // MU enters w with -1 at every valid position.
    for (int32_t t = 0; t < n; ++t) d[t] = isValid(mask, t) ? 1.0 : kRtMissing;
  } else if (group == 0) {
    // An AR or MA coefficient: difference of the residuals of the kept noise series.
    if (h == 0.0) return kArmObjectiveFailed;
    return armObjectiveCore(dependent, noise, mask, out, residuals, work, h, 1, settings, column,
                            nullptr, pool);
  } else if (offset == 0 && model->inputs[group - 1].numFactorCount == 0) {
    // The scale of an input without NUM factors multiplies its kept contribution.
    const double* kept = work->filtered + int64_t{group - 1} * set->length + span.first;
    for (int32_t t = 0; t < n; ++t) {
      d[t] = isValid(mask, t) && !rtIsMissing(kept[t]) ? kept[t] : kRtMissing;
    }
  } else {
    const int32_t status = inputDerivative(model, set, group - 1, span, settings, h, work, pool);
    if (status != kArmStatusOk) return status;
  }
  return armObjectiveCore(dependent, d, mask, out, nullptr, work, 1.0, 0, settings, column, nullptr,
                          pool);
}
