// The statistics of fit of an ARIMA model object over its three spans: the fit span, the
// holdout and the forecasts beyond the data window. One statistic (attributes 31 to 33, chosen
// by the object's selection statistic) or the whole record (word 25). The actual values are the
// dependent's own data, so the holdout, which the fit did not see, is measured too.
#include <algorithm>

#include "engines/arima/arima_object.h"
#include "framework/fit_statistics.h"
#include "framework/model_guard.h"
#include "framework/span_statistics.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"

namespace {

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

// The span of a kind (1 fit, 2 holdout, 3 the values held back, or without them the forecasts
// beyond the window); false for another kind.
bool spanOf(ModelObject* object, int32_t kind, bool fromStart, MoStatisticSpan* span) {
  ModelPrivateState* state = moState(object);
  ArimaObjectData* data = armObjectData(object);
  const MoDataSlot& actual = state->dependent->main;
  switch (kind) {
    case kArmSpanFit: {
      span->start = fromStart ? 0 : data->forecast->firstPosition;
      span->count = data->fitLength - span->start;
      span->parameters = state->modelSpecParameters;
      return true;
    }
    case kArmSpanHoldout:
      span->start = data->fitLength;
      span->count = state->options.heldOut;
      span->reference = moLastActualBefore(actual, span->start);
      return true;
    case kArmSpanForecast: {
      const int64_t lead = state->options.lead;
      const int64_t window = state->options.dependentEnd - lead;
      const int64_t extent = int64_t{data->series.length} + lead;
      // The last `back` values of the data, which the model forecast without seeing them.
      if (const int64_t back = state->options.back; back > 0) {
        span->start = std::max<int64_t>(std::min(window, actual.length) - back, 0);
        span->count = back;
        span->reference = moLastActualBefore(actual, span->start);
      } else if (lead > 0 && window >= 0 && window <= extent) {
        span->start = window;
        span->count = std::min(extent - window, lead);
        span->reference = moLastActualBefore(actual, window);
      }
      return true;
    }
    default:
      return false;
  }
}

// Statistic codes measured from the first position rather than the first prediction.
bool fromStartCode(int32_t code) { return code == 13 || (code >= 61 && code <= 65) || code == 85; }

}  // namespace

// Attributes 31 to 33: one statistic, chosen by the object's selection statistic, into *out
// (missing when it cannot be computed). -4 without results.
int32_t armAttributeStatistic(ModelObject* object, int32_t id, double* out) {
  ModelPrivateState* state = moState(object);
  ArimaObjectData* data = armObjectData(object);
  *out = kRtMissing;
  if (state->resultsAvailable == 0 || data->forecast == nullptr) {
    return trace(object, kMoNotAllowed, __LINE__);
  }
  const int32_t code = state->options.selectionStatistic;
  MoStatisticSpan span;
  const int32_t kind = id - kArmAttributeFitStatistic + kArmSpanFit;
  if (!spanOf(object, kind, fromStartCode(code), &span)) {
    return trace(object, kMoBadArgument, __LINE__);
  }
  moSpanStatistic(state->dependent->main, state->series[kArmSeriesPredicted].values,
                  data->resultLength, span, code, out);
  return 0;
}

extern "C" int32_t armFitStatistics(ModelObject* object, int32_t spanKind, int32_t flags,
                                    FitStatistics* out) {
  return moNoThrow([&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    ArimaObjectData* data = armObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return trace(object, kMoLockRefused, __LINE__);
    if (state->resultsAvailable == 0 || data->forecast == nullptr) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    MoStatisticSpan span;
    if (out == nullptr || !spanOf(object, spanKind, (flags & kArmSpanFromStart) != 0, &span)) {
      return trace(object, kMoBadArgument, __LINE__);
    }
    if (spanKind == kArmSpanFit && (flags & kArmSpanFromStart) == 0) {
      span.start = data->leadingMissing;
      span.count = data->fitLength - span.start;
    }
    moSpanStatistics(state->dependent->main, state->series[kArmSeriesPredicted].values,
                     data->resultLength, span, out);
    return 0;
  });
}
