// The statistics of fit of a UCM model object over its three spans: the fit span (after the
// diffuse phase, whose predictions are missing; with inputs, the predictions with the fixed
// coefficients known, so that only the other states' diffuse start is left out), the holdout
// after it, and the evaluation window (the last `back` positions of the data). One
// statistic (options 31 to 33, chosen by the object's statistic-of-fit code) or the whole record
// (word 25). The actual values are prepare's copy of the dependent over the whole window.
#include <algorithm>

#include "engines/ucm/ucm_object.h"
#include "framework/model_guard.h"
#include "framework/span_statistics.h"
#include "framework/status_trace.h"

namespace {

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kUcmSourceObject, line);
}

MoDataSlot actualSlot(const UcmObjectData& data) {
  MoDataSlot actual{};
  actual.length = data.windowEnd;
  actual.data = data.dependent;
  return actual;
}

// Statistic codes measured over the whole fit span, the diffuse phase included.
bool wholeFitSpan(int32_t code) { return code == 13 || (code >= 61 && code <= 65) || code == 85; }

// The predictions the fit span is measured on, and the points of the span before the first.
const double* fitPredicted(const UcmObjectData& data) {
  return data.fitPredicted != nullptr ? data.fitPredicted : data.results[0];
}
int64_t fitSkip(const UcmObjectData& data) {
  return data.fitPredicted != nullptr ? data.fitSkip : data.forecast.diffuseEnd + 1;
}

// The span of a kind in object positions; false for another kind. A span that does not apply
// stays empty.
bool spanOf(ModelObject* object, int32_t kind, MoStatisticSpan* span) {
  ModelPrivateState* state = moState(object);
  const UcmObjectData& data = *ucmObjectData(object);
  const MoDataSlot actual = actualSlot(data);
  const int64_t fitEnd = data.first + data.forecast.n;
  switch (kind) {
    case kUcmSpanFit: {
      const int64_t skip = wholeFitSpan(state->options.selectionStatistic) ? 0 : fitSkip(data);
      span->start = data.first + skip;
      span->count = std::max<int64_t>(data.forecast.n - skip, 0);
      // An input the data do not identify is not estimated, and is not counted.
      span->parameters = state->modelSpecParameters -
                         (data.estimates.finalModel != nullptr
                              ? ucmUnidentifiedInputCount(data.estimates.finalModel->design)
                              : 0);
      return true;
    }
    case kUcmSpanHoldout:
      if (state->options.heldOut > 0) {
        span->start = fitEnd;
        span->count = state->options.heldOut;
        span->reference = moLastActualBefore(actual, fitEnd);
      }
      return true;
    case kUcmSpanEvaluation: {
      // The last `back` positions of the data that have predictions (the window ends where the
      // data end, before the lead).
      const int64_t dataEnd = state->options.dependentEnd - state->options.lead;
      const int64_t back = state->options.back;
      const int64_t predictedFrom = data.first + data.forecast.diffuseEnd + 1;
      const int64_t predictedTo = data.first + int64_t{data.forecast.n} + data.forecast.lead;
      const int64_t end = std::min(dataEnd, predictedTo);
      const int64_t start = std::max(end - back, predictedFrom);
      if (back > 0 && end > start) {
        span->start = start;
        span->count = end - start;
        span->reference = moLastActualBefore(actual, start);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int32_t ucmSpanStatistic(ModelObject* object, int32_t kind, double* out) {
  ModelPrivateState* state = moState(object);
  const UcmObjectData& data = *ucmObjectData(object);
  *out = kRtMissing;
  if (state->resultsAvailable == 0) return trace(object, kMoNotAllowed, __LINE__);
  MoStatisticSpan span;
  spanOf(object, kind, &span);
  if (kind == kUcmSpanHoldout || kind == kUcmSpanEvaluation) span.parameters = 0;
  if (span.count <= 0) return 0;
  const double* predicted = kind == kUcmSpanFit ? fitPredicted(data) : data.results[0];
  moSpanStatistic(actualSlot(data), predicted, data.windowEnd, span,
                  state->options.selectionStatistic, out);
  return 0;
}

extern "C" int32_t ucmFitStatistics(ModelObject* object, int32_t spanKind, int32_t,
                                    FitStatistics* out) {
  return moNoThrow([&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    UcmObjectData* data = ucmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return kMoLockRefused;
    if (state->resultsAvailable == 0) return trace(object, kMoNotAllowed, __LINE__);
    MoStatisticSpan span;
    if (out == nullptr || !spanOf(object, spanKind, &span))
      return trace(object, kMoBadArgument, __LINE__);
    // The fit span leaves out the diffuse phase whatever the statistic; an empty span leaves
    // the caller's record as it was.
    if (spanKind == kUcmSpanFit) {
      span.start = data->first + fitSkip(*data);
      span.count = std::max<int64_t>(data->forecast.n - fitSkip(*data), 0);
    }
    if (span.count <= 0) return 0;
    const double* predicted = spanKind == kUcmSpanFit ? fitPredicted(*data) : data->results[0];
    moSpanStatistics(actualSlot(*data), predicted, data->windowEnd, span, out);
    return 0;
  });
}
