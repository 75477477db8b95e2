// The parameter list of an ARIMA fit (pointers to every coefficient inside the model in the
// fit's fixed order), writing a parameter vector back into the model, and the model constant
// that follows from the mean and the AR factors.
#include <cstdint>

#include "engines/arima/iterative_fit.h"
#include "runtime/pool_array.h"

namespace {

// Counting and listing are two passes over the same model: armParameterCount sizes the pool
// arrays, then armParameterList walks the same groups and fills them. The fit reads and changes
// coefficients through the resulting pointers, so the model's factor arrays must stay in place
// while the list is in use. A kind of term added to one pass has to be added to the other.
int32_t termsOf(int32_t count, const LagFactor* factors) {
  if (factors == nullptr) return 0;
  int32_t terms = 0;
  // A negative term count adds nothing, just as the loop in appendTerms makes no pass for it.
  for (int32_t f = 0; f < count; ++f) terms += factors[f].termCount > 0 ? factors[f].termCount : 0;
  return terms;
}

void appendTerms(int32_t count, LagFactor* factors, double** places, int32_t* next) {
  for (int32_t f = 0; f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j)
      places[(*next)++] = &factors[f].coefficients[j];
  }
}

}  // namespace

int64_t armParameterCount(const ArimaDependentPart* dependent, int32_t inputCount,
                          const ArimaInputPart* inputs) {
  int64_t k = 0;
  if (dependent != nullptr) {
    // With mu, one MA term, two AR terms and one input with a scale and one denominator term, k is
    // 1 + 1 + 2 + 1 + 1 = 6.
    k = (dependent->noIntercept == 0 ? 1 : 0) +
        termsOf(dependent->maFactorCount, dependent->maFactors) +
        termsOf(dependent->arFactorCount, dependent->arFactors);
  }
  for (int32_t i = 0; inputs != nullptr && i < inputCount; ++i) {
    k += 1 + termsOf(inputs[i].numFactorCount, inputs[i].numFactors) +
         termsOf(inputs[i].denFactorCount, inputs[i].denFactors);
  }
  return k;
}

int32_t armParameterList(ArimaDependentPart* dependent, int32_t inputCount, ArimaInputPart* inputs,
                         HostPool* pool, ArimaParameterList* list) {
  *list = ArimaParameterList{};
  if (inputCount < 0) inputCount = 0;
  const int64_t k = armParameterCount(dependent, inputCount, inputs);
  double** places = rtPoolArray<double*>(pool, k);
  int32_t* groupStarts = rtPoolArray<int32_t>(pool, int64_t{inputCount} + 1);
  if (places == nullptr || groupStarts == nullptr || k > INT32_MAX) return kArmStatusNoMemory;

  int32_t next = 0;
  // The wrap-up reads the standard error of mu at index 0, so mu has to come first.
  if (dependent->noIntercept == 0) places[next++] = &dependent->mu;
  appendTerms(dependent->maFactorCount, dependent->maFactors, places, &next);
  appendTerms(dependent->arFactorCount, dependent->arFactors, places, &next);
  groupStarts[0] = 0;
  for (int32_t i = 0; i < inputCount; ++i) {
    // In the six-parameter example groupStarts becomes 0, 4, and the input's scale is parameter 4.
    groupStarts[i + 1] = next;
    places[next++] = &inputs[i].scale;
    appendTerms(inputs[i].numFactorCount, inputs[i].numFactors, places, &next);
    appendTerms(inputs[i].denFactorCount, inputs[i].denFactors, places, &next);
  }
  *list = {static_cast<int32_t>(k), places, groupStarts};
  return kArmStatusOk;
}

void armStoreParameters(int32_t k, const double* vector, double* const* places) {
  for (int32_t j = 0; j < k; ++j) *places[j] = vector[j];
}

double armConstantFromMean(int32_t arFactorCount, const LagFactor* arFactors, double mu) {
  double constant = mu;
  for (int32_t f = 0; f < arFactorCount; ++f) {
    double sum = 0.0;
    for (int32_t j = 0; j < arFactors[f].termCount; ++j) sum += arFactors[f].coefficients[j];
    // The factors multiply: mu = 10 with coefficient sums 0.5 and 0.2 gives 10 * 0.5 * 0.8 = 4.
    constant *= 1.0 - sum;
  }
  return constant;
}
