// Fitting an exponential smoothing state: the model's fit driver, then a two-sided p-value for
// each weight from its t value.
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/seasonal_fits.h"
#include "engines/esm/state_operations.h"
#include "engines/esm/trend_fits.h"
#include "interval/probability.h"

namespace {

// |t| above this counts as certain: the p-value is 0.
constexpr double kCertainT = 1000.0;

int32_t fixedWeights(const EsmState& state) {
  return state.levelFixed + state.trendFixed + state.seasonFixed + state.dampingFixed;
}

int32_t runDriver(EsmState* state) {
  state->additive = state->modelCode == kEsmSeasonal || state->modelCode == kEsmAddWinters;
  switch (state->modelCode) {
    case kEsmSimple:
      return esmFitSimple(state);
    case kEsmLinear:
      return esmFitLinear(state);
    case kEsmDampTrend:
      return esmFitDampTrend(state);
    case kEsmDouble:
      return esmFitDouble(state);
    case kEsmSeasonal:
      return esmFitSeasonal(state);
    case kEsmAddWinters:
    case kEsmWinters:
      return esmFitWinters(state);
    case kEsmMultSeasonal:
      return esmFitMultSeasonal(state);
    default:
      return kEsmInvalidArgument;
  }
}

// The two-sided p-value of a t value with `degrees` degrees of freedom: 0 for an infinite t
// (.I or .M) or one beyond 1000 in magnitude, missing for any other missing t.
double pValueOf(double t, int32_t degrees) {
  if (rtIsMissing(t)) {
    const char16_t code = rtMissingCodeChar(t);
    return code == u'I' || code == u'M' ? 0.0 : kRtMissing;
  }
  if (std::fabs(t) > kCertainT) return 0.0;
  return esmTwoSidedTProb(t * t, degrees);
}

}  // namespace

int32_t esmFitByCode(EsmState* state) {
  if (state == nullptr) return kEsmInvalidArgument;
  if (state->validCount < state->weightCount &&
      state->validCount < state->weightCount - fixedWeights(*state)) {
    return kEsmNoData;
  }
  const int32_t status = runDriver(state);
  if (status < 0) return status;
  const int32_t degrees = state->count - state->missingCount - state->weightCount;
  for (int32_t j = 0; j < state->weightCount; ++j) {
    state->pValues[j] = pValueOf(state->tValues[j], degrees);
  }
  return status;
}
