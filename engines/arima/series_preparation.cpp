// Fit-span preparation of an ARIMA fit or forecast. The dependent series and each input are
// copied into one pool block, trimmed of missing values at both ends of the span, differenced
// in place (masked, so a difference touching a gap is missing), and the inputs are delayed;
// the first usable position rises by each input's filter order and the lead shrinks to what
// every input covers. Masks are only built when some position actually needs one.
#include "engines/arima/series_preparation.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/pool_array.h"

namespace {

// Values at or beyond this divided by the number of fitted positions are treated as missing,
// so that sums of squares over the span cannot overflow.
constexpr double kMagnitudeBound = kRtSqrtLargestRounded;

// Sum of the positive lags of a differencing list (0 for null).
int64_t lagSum(const DifferenceList* list) {
  int64_t sum = 0;
  if (list == nullptr || list->lags == nullptr) return 0;
  for (int32_t k = 0; k < list->lagCount; ++k) sum += std::max(list->lags[k], 0);
  return sum;
}

bool hasLags(const DifferenceList* list) { return lagSum(list) > 0; }

// Number of invalid positions at the start and at the end of mask[from, to).
int32_t leadingInvalid(const uint8_t* mask, int32_t from, int32_t to) {
  int32_t count = 0;
  while (from + count < to && mask[from + count] == 0) ++count;
  return count;
}
int32_t trailingInvalid(const uint8_t* mask, int32_t from, int32_t to) {
  int32_t count = 0;
  while (to - count > from && mask[to - count - 1] == 0) ++count;
  return count;
}

// Largest lag of a factor list, summed over its factors.
int32_t filterOrder(int32_t count, const LagFactor* factors) {
  int32_t order = 0;
  for (int32_t f = 0; factors != nullptr && f < count; ++f) {
    if (factors[f].termCount > 0 && factors[f].lags != nullptr) {
      order += factors[f].lags[factors[f].termCount - 1];
    }
  }
  return order;
}

bool hasFactors(const ArimaInputPart& input) {
  return (input.numFactorCount > 0 && input.numFactors != nullptr) ||
         (input.denFactorCount > 0 && input.denFactors != nullptr);
}

// Differences values[from, from + length) in place with its mask and trims the invalid
// positions at both new ends. On return *from is the first kept position and *length the kept
// count; *trailing is the number trimmed at the end.
void differenceAndTrim(double* values, uint8_t* mask, const DifferenceList& list, int32_t* from,
                       int32_t* length, int32_t* trailing) {
  double* x = values + *from;
  uint8_t* m = mask + *from;
  int32_t n = *length;
  armApplyDifferencing(&x, &n, list.lagCount, list.lags, &m);
  int32_t start = static_cast<int32_t>(x - values);
  const int32_t leading = leadingInvalid(mask, start, start + n);
  *trailing = trailingInvalid(mask, start + leading, start + n);
  *from = start + leading;
  *length = n - leading - *trailing;
}

}  // namespace

int32_t armPrepareSeries(const ArimaModel* model, FitSpan span, const ArimaSeriesInput* transformed,
                         HostPool* pool, UsableSpan* usable, ArimaSeriesSet* set) {
  if (model == nullptr || model->dependent == nullptr || transformed == nullptr ||
      transformed->dependent == nullptr || transformed->length <= 0) {
    return kArmStatusTooFewObservations;
  }
  const int32_t N = transformed->length;
  const int32_t inputCount = (model->inputs != nullptr && transformed->inputs != nullptr &&
                              transformed->inputCount >= model->inputCount)
                                 ? std::max(model->inputCount, 0)
                                 : 0;
  if (model->inputCount > 0 && inputCount == 0) return kArmStatusTooFewObservations;
  const int32_t S = std::max(span.start, 0);
  const int32_t E = std::min(span.end, N);
  const int32_t A = std::max(span.lead, 0);

  // 1. Blocks: L positions per series, room for the lead and the longest delay.
  int32_t maxDelay = 0;
  for (int32_t i = 0; i < inputCount; ++i) {
    const DifferenceList* list = model->inputs[i].differencing;
    if (list != nullptr) maxDelay = std::max(maxDelay, list->delay);
  }
  const int64_t L = int64_t{N} + A + maxDelay;
  if (L > INT32_MAX) return kArmStatusNoMemory;
  double* values = rtPoolArray<double>(pool, (inputCount + 1) * L);
  uint8_t* masks = rtPoolArray<uint8_t>(pool, (inputCount + 2) * L);
  double* scratch = rtPoolArray<double>(pool, L);
  double** inputs = rtPoolArray<double*>(pool, inputCount);
  uint8_t** inputMasks = rtPoolArray<uint8_t*>(pool, inputCount);
  int32_t* inputStarts = rtPoolArray<int32_t>(pool, inputCount);
  if (values == nullptr || masks == nullptr || scratch == nullptr || inputs == nullptr ||
      inputMasks == nullptr || inputStarts == nullptr) {
    return kArmStatusNoMemory;
  }
  double* y = values;
  uint8_t* dependentMask = masks;
  uint8_t* combinedMask = masks + L;
  *set = ArimaSeriesSet{N, y, nullptr, nullptr, inputCount, inputs, inputMasks, inputStarts};

  // 2. The dependent's validity and values up to the span end.
  for (int32_t t = 0; t < E; ++t) {
    y[t] = transformed->dependent[t];
    dependentMask[t] = rtIsMissing(y[t]) ? 0 : 1;
  }

  // 3. Trim the span.
  if (E - S <= 0) return kArmStatusTooFewObservations;
  const int32_t f = leadingInvalid(dependentMask, S, E);
  const int32_t r = trailingInvalid(dependentMask, S + f, E);
  int32_t first = S + f;
  int32_t n = E - S - f - r;
  if (n <= 0) return kArmStatusTooFewObservations;
  bool embeddedGap = false;
  for (int32_t t = first; t < first + n; ++t) embeddedGap = embeddedGap || dependentMask[t] == 0;

  // 4. Difference the dependent.
  int32_t extra = 0;
  const DifferenceList* differencing = model->dependent->differencing;
  if (hasLags(differencing)) {
    if (lagSum(differencing) >= n) return kArmStatusTooFewObservations;
    int32_t trailing = 0;
    differenceAndTrim(y, dependentMask, *differencing, &first, &n, &trailing);
    if (n < 1) return kArmStatusTooFewObservations;
    extra = A > 0 ? trailing : 0;
  }

  // 5. The lead that the inputs can cover is bounded below.
  const int32_t end = first + n;
  int64_t bound = inputCount == 0 ? end : int64_t{end} + A + extra;

  // 6. Inputs: trim, difference, delay, and raise the first position by the filter order.
  for (int32_t i = 0; i < inputCount; ++i) {
    const ArimaInputPart& part = model->inputs[i];
    double* x = values + (i + 1) * L;
    uint8_t* mask = masks + (i + 2) * L;
    inputs[i] = x;
    for (int32_t t = 0; t < E; ++t) {
      x[t] = transformed->inputs[i][t];
      mask[t] = rtIsMissing(x[t]) ? 0 : 1;
    }
    int32_t C = S + leadingInvalid(mask, S, E);
    int32_t len = E - C - trailingInvalid(mask, C, E);
    if (len < 1) return kArmStatusTooFewObservations;
    const int32_t delay = part.differencing != nullptr ? std::max(part.differencing->delay, 0) : 0;
    if (hasLags(part.differencing)) {
      if (lagSum(part.differencing) + delay >= len) return kArmStatusTooFewObservations;
      int32_t trailing = 0;
      differenceAndTrim(x, mask, *part.differencing, &C, &len, &trailing);
      if (len < 1) return kArmStatusTooFewObservations;
    }
    if (delay != 0) {  // x enters as B^delay x: shift the kept values right
      std::copy_n(x + C, len, scratch);
      std::fill_n(x + C, delay, kRtMissing);
      std::copy_n(scratch, len, x + C + delay);
    }
    const int32_t order = std::max(filterOrder(part.numFactorCount, part.numFactors),
                                   filterOrder(part.denFactorCount, part.denFactors));
    inputStarts[i] = C + delay;
    bound = std::min<int64_t>(bound, int64_t{C} + delay + len);
    first = std::max(first, C + delay + order);
  }

  // 7. The usable span.
  int32_t leadAvailable = A + extra;
  if (inputCount > 0) {
    leadAvailable =
        static_cast<int32_t>(std::min<int64_t>(leadAvailable, std::max<int64_t>(0, bound - end)));
  }
  *usable = UsableSpan{first, end, leadAvailable};
  const int32_t positions = end - first;
  if (positions <= 0) return kArmStatusTooFewObservations;

  // 9. Dependent values that are missing or too large for sums over the span.
  const double limit = kMagnitudeBound / positions;
  bool replaced = false;
  for (int32_t t = first; t < end; ++t) {
    if (rtIsMissing(y[t]) || std::fabs(y[t]) > limit) {
      y[t] = kRtMissing;
      dependentMask[t] = 0;
      replaced = true;
    }
  }

  // 10. Input values up to the last forecast position.
  const int32_t last = end + leadAvailable;
  bool inputGap = false;
  for (int32_t i = 0; i < inputCount; ++i) {
    double* x = inputs[i];
    bool missing = false;
    for (int32_t t = inputStarts[i]; t < last; ++t) {
      if (rtIsMissing(x[t]) || std::fabs(x[t]) > limit) {
        x[t] = kRtMissing;
        missing = true;
      }
    }
    if (missing && hasFactors(model->inputs[i])) return kArmStatusInputMissingValues;
    inputGap = inputGap || missing;
  }

  // 11. A complete span needs no masks.
  if (!replaced && !embeddedGap && !inputGap) return kArmStatusOk;

  // 12. Masks: the dependent's validity, valid on the lead; the combined mask also requires
  // every input to be valid.
  set->dependentMask = dependentMask;
  set->combinedMask = combinedMask;
  std::copy(dependentMask + first, dependentMask + end, combinedMask + first);
  std::fill(dependentMask + end, dependentMask + last, uint8_t{1});
  for (int32_t i = 0; i < inputCount; ++i) {
    const double* x = inputs[i];
    uint8_t* mask = masks + (i + 2) * L;
    bool missing = false;
    for (int32_t t = inputStarts[i]; t < last; ++t) {
      const bool valid = !rtIsMissing(x[t]);
      mask[t] = valid ? 1 : 0;
      if (!valid) {
        missing = true;
        if (t >= first && t < end) combinedMask[t] = 0;
      }
    }
    inputMasks[i] = missing ? mask : nullptr;
  }
  return kArmStatusOk;
}
