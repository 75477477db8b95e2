// The input effects of a differenced model on the level of the series: the differencing an
// input shares with the dependent cancels, and what only the dependent has becomes one more
// integrating denominator factor of the input, on a copy of the fitted model.
#include <algorithm>

#include "engines/arima/arima_components.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/transfer_filter.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

// The positive lags of a list, sorted, into `out`; their count.
int32_t sortedPositiveLags(const DifferenceList* list, int32_t* out) {
  int32_t count = 0;
  if (list == nullptr || list->lags == nullptr) return 0;
  for (int32_t k = 0; k < list->lagCount; ++k) {
    if (list->lags[k] >= 1) out[count++] = list->lags[k];
  }
  std::sort(out, out + count);
  return count;
}

// Cancels the lags two sorted multisets share, each as often as both have it: the input keeps
// its own remainder in `inputLags` (count returned), the dependent's remainder goes to `only`.
int32_t cancelShared(int32_t* inputLags, int32_t inputCount, const int32_t* dependentLags,
                     int32_t dependentCount, int32_t* only, int32_t* onlyCount) {
  int32_t i = 0, d = 0, kept = 0;
  *onlyCount = 0;
  while (i < inputCount || d < dependentCount) {
    if (i < inputCount && d < dependentCount && inputLags[i] == dependentLags[d]) {
      ++i;
      ++d;
    } else if (d >= dependentCount || (i < inputCount && inputLags[i] < dependentLags[d])) {
      inputLags[kept++] = inputLags[i++];
    } else {
      only[(*onlyCount)++] = dependentLags[d++];
    }
  }
  return kept;
}

}  // namespace

int32_t armLevelInputEffects(const ArimaModel* model, HostPool* pool,
                             const ArimaSeriesInput* transformed, FitSpan span, int32_t offset,
                             double** inputSeries, int32_t length) {
  ArimaModel* copy = nullptr;
  if (model == nullptr || model->dependent == nullptr) return kArmStatusNoMemory;
  int32_t status = armCopyModel(pool, model, &copy);
  if (status != kArmStatusOk) return status;
  if (copy == nullptr) return kArmStatusNoMemory;
  const DifferenceList* dependentList = copy->dependent->differencing;
  int32_t room = dependentList != nullptr ? std::max(dependentList->lagCount, 0) : 0;
  for (int32_t i = 0; i < copy->inputCount; ++i) {
    const DifferenceList* list = copy->inputs[i].differencing;
    if (list != nullptr) room = std::max(room, list->lagCount);
  }
  auto* dependentLags = rtPoolArray<int32_t>(pool, room);
  auto* inputLags = rtPoolArray<int32_t>(pool, room);
  auto* onlyLags = rtPoolArray<int32_t>(pool, room);
  auto* integrated = rtPoolArray<uint8_t>(pool, copy->inputCount);
  if (dependentLags == nullptr || inputLags == nullptr || onlyLags == nullptr ||
      integrated == nullptr) {
    return kArmStatusNoMemory;
  }
  const int32_t dependentCount = sortedPositiveLags(dependentList, dependentLags);
  if (dependentCount == 0) return -1;

  // Each input of the copy: cancel the shared lags, append the dependent's remainder.
  for (int32_t i = 0; i < copy->inputCount; ++i) {
    ArimaInputPart& part = copy->inputs[i];
    const int32_t own = sortedPositiveLags(part.differencing, inputLags);
    int32_t onlyCount = 0;
    const int32_t kept =
        cancelShared(inputLags, own, dependentLags, dependentCount, onlyLags, &onlyCount);
    if (part.differencing != nullptr) {
      if (kept > 0) {
        std::copy(inputLags, inputLags + kept, part.differencing->lags);
        part.differencing->lagCount = kept;
      } else if (part.differencing->delay < 1) {
        part.differencing = nullptr;
      } else {
        part.differencing->lagCount = 0;
      }
    }
    if (onlyCount == 0) continue;
    const int64_t terms = (int64_t{1} << std::min(onlyCount, 30)) - 1;
    LagFactor integrating{0, rtPoolArray<int32_t>(pool, terms), rtPoolArray<double>(pool, terms)};
    const int32_t denCount = part.denFactors != nullptr ? std::max(part.denFactorCount, 0) : 0;
    auto* factors = rtPoolArray<LagFactor>(pool, int64_t{denCount} + 1);
    if (integrating.lags == nullptr || integrating.coefficients == nullptr || factors == nullptr) {
      return kArmStatusNoMemory;
    }
    armExpandDifferencing(onlyLags, onlyCount, &integrating);
    std::copy(part.denFactors, part.denFactors + denCount, factors);
    factors[denCount] = integrating;
    part.denFactors = factors;
    part.denFactorCount = denCount + 1;
    integrated[i] = 1;
  }

  UsableSpan usable{};
  ArimaSeriesSet set{};
  // A failed preparation is handed on as it stands: an input with gaps that gains the
  // integrating factor is refused for its missing values, not for want of memory.
  status = armPrepareSeries(copy, span, transformed, pool, &usable, &set);
  if (status != kArmStatusOk) return status;
  const int32_t last = std::min(usable.end + std::max(usable.leadAvailable, 0), length);

  for (int32_t i = 0; i < set.inputCount; ++i) {
    const ArimaInputPart& part = copy->inputs[i];
    const int32_t s = set.inputStarts[i];
    if (s >= last) continue;
    double* out = inputSeries[i];
    double* x = set.inputs[i];
    std::fill(out + std::max(s, 0), out + last, 0.0);
    if (integrated[i] != 0) x[s] = 0.0;
    double factor = 1.0;
    status = armFilterInput(part, set, i, last, pool, &factor);
    if (status != kArmStatusOk) return status;
    for (int32_t k = std::max(offset + s, 0); k < last; ++k) {
      const bool present = !rtIsMissing(x[k]) && !rtIsMissing(factor) && !rtIsMissing(out[k]);
      out[k] = present ? factor * x[k] + out[k] : kRtMissing;
    }
  }
  return kArmStatusOk;
}
