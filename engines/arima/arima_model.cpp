// Deep copies of ARIMA models into a pool and the layout of the fit-result record. A copy takes
// each factor list as three blocks (records, all lags, all coefficients) so that a model is a
// handful of allocations however many factors it has.
#include "engines/arima/arima_model.h"

#include <algorithm>
#include <cstring>

#include "engines/arima/arima_status.h"
#include "runtime/pool_array.h"

namespace {

// A count only holds together with its array: a null array or a negative count gives 0, so the
// loops and allocations sized by it never reach into an array that is not there.
int32_t countOf(int32_t count, const void* array) {
  return array != nullptr ? std::max(count, 0) : 0;
}

// A factor that lacks either array counts as empty. The sizing pass and the slicing pass both ask
// this function, which is what makes the slices add up to exactly the block that was allocated.
int32_t termsOf(const LagFactor& factor) {
  return (factor.lags != nullptr && factor.coefficients != nullptr) ? std::max(factor.termCount, 0)
                                                                    : 0;
}

// Lays out one FactorEstimate per model factor with the model's term counts; the lags and the
// indexes share one block of 8 bytes per term, the coefficients and errors one of 16.
int32_t layOutEstimates(HostPool* pool, int32_t count, const LagFactor* source,
                        int32_t* targetCount, FactorEstimate** target) {
  count = countOf(count, source);
  *targetCount = count;
  *target = nullptr;
  // The zero count and null target are already written here, so an empty list is a success with a
  // consistent result and takes no memory.
  if (count == 0) return kArmStatusOk;
  // Summed in 64 bits, so neither the total nor its doubling below can wrap an int32_t.
  int64_t totalTerms = 0;
  for (int32_t f = 0; f < count; ++f) totalTerms += termsOf(source[f]);
  FactorEstimate* factors = rtPoolArray<FactorEstimate>(pool, count);
  int32_t* integers = rtPoolArray<int32_t>(pool, 2 * totalTerms);
  double* values = rtPoolArray<double>(pool, 2 * totalTerms);
  if (factors == nullptr || integers == nullptr || values == nullptr) return kArmStatusNoMemory;
  // With factors of 2 and 1 terms the total is 3: lags start at integer 0 and indexes at 3, and
  // the second factor gets lags from 2 and indexes from 5. Coefficients and errors split the
  // double block the same way.
  int32_t* lags = integers;
  int32_t* indexes = integers + totalTerms;
  double* coefficients = values;
  double* errors = values + totalTerms;
  for (int32_t f = 0; f < count; ++f) {
    const int32_t terms = termsOf(source[f]);
    // The braces fill the members by position, so this line depends on the declaration order of
    // FactorEstimate. Only the term count is taken from the model; unlike armCopyFactorList, no
    // lag or coefficient values are copied.
    factors[f] = {terms, lags, coefficients, errors, indexes};
    lags += terms;
    indexes += terms;
    coefficients += terms;
    errors += terms;
  }
  *target = factors;
  return kArmStatusOk;
}

}  // namespace

// A null source is a success with a null target. A list whose lags are null still gets a record,
// with lagCount 0 and its delay kept, so a pure delay survives the copy.
int32_t armCopyDifferenceList(HostPool* pool, const DifferenceList* source,
                              DifferenceList** target) {
  *target = nullptr;
  if (source == nullptr) return kArmStatusOk;
  DifferenceList* copy = rtPoolArray<DifferenceList>(pool, 1);
  if (copy == nullptr) return kArmStatusNoMemory;
  copy->delay = source->delay;
  copy->lagCount = countOf(source->lagCount, source->lags);
  copy->lags = rtPoolArray<int32_t>(pool, copy->lagCount);
  // A list without lags asks for zero elements, and a null answer counts as out of memory even
  // then.
  if (copy->lags == nullptr) return kArmStatusNoMemory;
  std::copy_n(source->lags, copy->lagCount, copy->lags);
  *target = copy;
  return kArmStatusOk;
}

// The copy shares no array with the source, so its factors can be edited or replaced without
// touching the model. The target count is written before the allocations, so after a failure it
// can be positive beside a null target; check the status first.
int32_t armCopyFactorList(HostPool* pool, int32_t count, const LagFactor* source,
                          int32_t* targetCount, LagFactor** target) {
  count = countOf(count, source);
  *targetCount = count;
  *target = nullptr;
  if (count == 0) return kArmStatusOk;
  int64_t totalTerms = 0;
  for (int32_t f = 0; f < count; ++f) totalTerms += termsOf(source[f]);
  LagFactor* factors = rtPoolArray<LagFactor>(pool, count);
  int32_t* lags = rtPoolArray<int32_t>(pool, totalTerms);
  double* coefficients = rtPoolArray<double>(pool, totalTerms);
  if (factors == nullptr || lags == nullptr || coefficients == nullptr) return kArmStatusNoMemory;
  // Term counts 2, 0 and 1 give slices starting at 0, 2 and 2. An empty factor keeps its record,
  // so factor numbers stay the same as in the source.
  for (int32_t f = 0; f < count; ++f) {
    const int32_t terms = termsOf(source[f]);
    factors[f].termCount = terms;
    factors[f].lags = lags;
    factors[f].coefficients = coefficients;
    std::copy_n(source[f].lags, terms, lags);
    std::copy_n(source[f].coefficients, terms, coefficients);
    lags += terms;
    coefficients += terms;
  }
  *target = factors;
  return kArmStatusOk;
}

int32_t armCopyInputPart(HostPool* pool, const ArimaInputPart& from, ArimaInputPart* to) {
  to->transform = from.transform;
  // The size comes from sizeof, which covers all the flags only while the member is an array
  // inside the struct; a pointer member would break this.
  std::memcpy(to->flags, from.flags, sizeof(to->flags));
  to->scale = from.scale;
  int32_t status = armCopyDifferenceList(pool, from.differencing, &to->differencing);
  if (status == kArmStatusOk) {
    status = armCopyFactorList(pool, from.numFactorCount, from.numFactors, &to->numFactorCount,
                               &to->numFactors);
  }
  if (status == kArmStatusOk) {
    status = armCopyFactorList(pool, from.denFactorCount, from.denFactors, &to->denFactorCount,
                               &to->denFactors);
  }
  return status;
}

// A null model returns success and leaves *copy untouched, so callers preset it to null and test
// it, as armLevelInputEffects does. *copy is set only once the whole copy has succeeded.
int32_t armCopyModel(HostPool* pool, const ArimaModel* model, ArimaModel** copy) {
  if (model == nullptr) return kArmStatusOk;
  ArimaModel* target = rtPoolArray<ArimaModel>(pool, 1);
  if (target == nullptr) return kArmStatusNoMemory;
  if (model->dependent != nullptr) {
    const ArimaDependentPart& from = *model->dependent;
    ArimaDependentPart* to = rtPoolArray<ArimaDependentPart>(pool, 1);
    if (to == nullptr) return kArmStatusNoMemory;
    target->dependent = to;
    to->transform = from.transform;
    to->parmSet = from.parmSet;
    to->muGiven = from.muGiven;
    to->arGiven = from.arGiven;
    to->maGiven = from.maGiven;
    to->noIntercept = from.noIntercept;
    to->mu = from.mu;
    to->constValue = from.constValue;
    to->errorVariance = from.errorVariance;
    int32_t status = armCopyDifferenceList(pool, from.differencing, &to->differencing);
    if (status == kArmStatusOk) {
      status = armCopyFactorList(pool, from.arFactorCount, from.arFactors, &to->arFactorCount,
                                 &to->arFactors);
    }
    if (status == kArmStatusOk) {
      status = armCopyFactorList(pool, from.maFactorCount, from.maFactors, &to->maFactorCount,
                                 &to->maFactors);
    }
    if (status != kArmStatusOk) return status;
  }
  const int32_t inputCount = countOf(model->inputCount, model->inputs);
  target->inputCount = inputCount;
  if (inputCount > 0) {
    target->inputs = rtPoolArray<ArimaInputPart>(pool, inputCount);
    if (target->inputs == nullptr) return kArmStatusNoMemory;
  }
  for (int32_t i = 0; i < inputCount; ++i) {
    const int32_t status = armCopyInputPart(pool, model->inputs[i], &target->inputs[i]);
    if (status != kArmStatusOk) return status;
  }
  // The auxiliary pointer is not carried over, so the copy holds no reference to that part of the
  // source.
  target->auxiliary = nullptr;
  *copy = target;
  return kArmStatusOk;
}

// Builds the record in the shape of the model: differencing lists are copied, factor estimates
// only laid out. Unusable arguments return the same status as a failed allocation, so the status
// alone does not tell them apart.
int32_t armCreateFitResult(HostPool* pool, const ArimaModel* model, int32_t positions,
                           int32_t parameterCount, ArimaFitResult** result) {
  if (model == nullptr || positions < 0 || parameterCount < 0) return kArmStatusNoMemory;
  ArimaFitResult* fit = rtPoolArray<ArimaFitResult>(pool, 1);
  if (fit == nullptr) return kArmStatusNoMemory;
  fit->estimates = rtPoolArray<ArimaEstimates>(pool, 1);
  fit->summary = rtPoolArray<ArimaFitSummary>(pool, 1);
  if (fit->estimates == nullptr || fit->summary == nullptr) return kArmStatusNoMemory;
  ArimaEstimates& estimates = *fit->estimates;
  estimates.parameterCount = parameterCount;

  if (model->dependent != nullptr) {
    const ArimaDependentPart& from = *model->dependent;
    ArimaDependentEstimate& to = estimates.dependent;
    to.transform = from.transform;
    int32_t status = armCopyDifferenceList(pool, from.differencing, &to.differencing);
    if (status == kArmStatusOk) {
      status = layOutEstimates(pool, from.arFactorCount, from.arFactors, &to.arFactorCount,
                               &to.arFactors);
    }
    if (status == kArmStatusOk) {
      status = layOutEstimates(pool, from.maFactorCount, from.maFactors, &to.maFactorCount,
                               &to.maFactors);
    }
    if (status != kArmStatusOk) return status;
  }

  const int32_t inputCount = countOf(model->inputCount, model->inputs);
  estimates.inputCount = inputCount;
  if (inputCount > 0) {
    estimates.inputs = rtPoolArray<ArimaInputEstimate>(pool, inputCount);
    if (estimates.inputs == nullptr) return kArmStatusNoMemory;
  }
  for (int32_t i = 0; i < inputCount; ++i) {
    const ArimaInputPart& from = model->inputs[i];
    ArimaInputEstimate& to = estimates.inputs[i];
    to.transform = from.transform;
    int32_t status = armCopyDifferenceList(pool, from.differencing, &to.differencing);
    if (status == kArmStatusOk) {
      status = layOutEstimates(pool, from.numFactorCount, from.numFactors, &to.numFactorCount,
                               &to.numFactors);
    }
    if (status == kArmStatusOk) {
      status = layOutEstimates(pool, from.denFactorCount, from.denFactors, &to.denFactorCount,
                               &to.denFactors);
    }
    if (status != kArmStatusOk) return status;
  }

  // Widened before the products below, since k * (k + 1) would overflow 32 bits for large
  // parameter counts.
  const int64_t k = parameterCount;
  const int64_t blockSize = 4 * k + k * (k + 1) / 2;
  estimates.block = rtPoolArray<double>(pool, blockSize);
  estimates.pivotSwept = rtPoolArray<uint8_t>(pool, k + 1);
  fit->summary->residuals = rtPoolArray<double>(pool, positions);
  if (estimates.block == nullptr || estimates.pivotSwept == nullptr ||
      fit->summary->residuals == nullptr) {
    return kArmStatusNoMemory;
  }
  // These five pointers are views into one block, not allocations of their own. For k = 3 the
  // block has 12 + 6 = 18 doubles: the vectors start at 0, 3, 6 and 9, and the covariance at 12
  // holds one triangle of the symmetric matrix, 6 values.
  estimates.estimates = estimates.block;
  estimates.standardErrors = estimates.block + k;
  estimates.tValues = estimates.block + 2 * k;
  estimates.pValues = estimates.block + 3 * k;
  estimates.covariance = estimates.block + 4 * k;
  *result = fit;
  return kArmStatusOk;
}

// Returns the sum of the positive lags, which is how many earlier values the integration reaches
// back; armForecastCore sizes its array of last values by it. Lags 1 and 12 give 13 with
// *positiveLags = 2, and a repeated lag counts each time.
int32_t armDifferencingOrder(const DifferenceList* list, int32_t* positiveLags) {
  int32_t total = 0;
  *positiveLags = 0;
  if (list == nullptr || list->lags == nullptr) return 0;
  for (int32_t k = 0; k < list->lagCount; ++k) {
    if (list->lags[k] > 0) {
      total += list->lags[k];
      ++*positiveLags;
    }
  }
  return total;
}

// Provides room only: termCount stays 0 until a builder fills the list. The capacity is not stored
// in it, so the caller must request enough terms for whatever will be expanded into it.
bool armAllocateLagList(HostPool* pool, int64_t terms, LagFactor* list) {
  list->termCount = 0;
  list->lags = rtPoolArray<int32_t>(pool, terms);
  list->coefficients = rtPoolArray<double>(pool, terms);
  return list->lags != nullptr && list->coefficients != nullptr;
}
