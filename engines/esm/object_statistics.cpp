// The statistics of fit of a smoothing model object over its three spans: the fit span, the
// holdout and the forecasts beyond the data window. One statistic (attributes 31 to 33, chosen
// by the object's statistic-of-fit code) or the whole record (word 25). The actual values are
// prepare's copy of the dependent over the whole window, so the holdout and any values given
// for the forecast periods are measured too.
#include <algorithm>

#include "engines/esm/esm_object.h"
#include "framework/model_guard.h"
#include "framework/span_statistics.h"
#include "framework/status_trace.h"

namespace {

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

// The span of a kind (1 fit, 2 holdout, 3 the values held back, or without them the forecasts
// beyond the window) in object positions; false for another kind. A span that does not apply
// stays empty.
bool spanOf(ModelObject* object, int32_t kind, MoStatisticSpan* span) {
  ModelPrivateState* state = moState(object);
  EsmObjectData* data = esmObjectData(object);
  const MoDataSlot actual = esmActualSlot(*data);
  switch (kind) {
    case kEsmSpanFit:
      span->start = data->first;
      span->count = data->fitCount;
      span->parameters = state->modelSpecParameters;
      return true;
    case kEsmSpanHoldout:
      if (state->options.heldOut > 0) {
        span->start = data->first + data->holdoutStart;
        span->count = state->options.heldOut;
        span->reference = moLastActualBefore(actual, span->start);
      }
      return true;
    case kEsmSpanForecast: {
      const int64_t lead = state->options.lead;
      const int64_t window = data->windowEnd - lead;
      const int64_t end = data->first + data->result.length;
      // The last `back` values of the data, which the model forecast without seeing them (the
      // model saw the first seriesCount positions).
      if (const int64_t back = state->options.back; back > 0) {
        span->start = data->seriesCount;
        span->count = back;
        span->reference = moLastActualBefore(actual, span->start);
      } else if (lead > 0 && window >= data->first && window <= end) {
        span->start = window;
        span->count = std::min(end - window, lead);
        span->reference = moLastActualBefore(actual, window);
      }
      return true;
    }
    default:
      return false;
  }
}

const double* predictedSeries(ModelObject* object) { return moState(object)->series[0].values; }

}  // namespace

int32_t esmAttributeStatistic(ModelObject* object, int32_t id, double* out) {
  ModelPrivateState* state = moState(object);
  EsmObjectData* data = esmObjectData(object);
  *out = kRtMissing;
  if (state->resultsAvailable == 0) return trace(object, kMoNotAllowed, __LINE__);
  MoStatisticSpan span;
  spanOf(object, id - kEsmAttributeFitStatistic + kEsmSpanFit, &span);
  moSpanStatistic(esmActualSlot(*data), predictedSeries(object), data->windowEnd, span,
                  state->options.selectionStatistic, out);
  return 0;
}

extern "C" int32_t esmFitStatistics(ModelObject* object, int32_t spanKind, int32_t flags,
                                    FitStatistics* out) {
  (void)flags;  // no span of this engine takes flags
  return moNoThrow([&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    EsmObjectData* data = esmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return kMoLockRefused;
    if (state->resultsAvailable == 0) return trace(object, kMoNotAllowed, __LINE__);
    MoStatisticSpan span;
    if (out == nullptr || !spanOf(object, spanKind, &span)) {
      return trace(object, kMoBadArgument, __LINE__);
    }
    moSpanStatistics(esmActualSlot(*data), predictedSeries(object), data->windowEnd, span, out);
    return 0;
  });
}
