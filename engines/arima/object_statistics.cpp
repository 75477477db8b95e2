// The statistics of fit of an ARIMA model object over its three spans: the fit span, the
// holdout and the forecasts beyond the data window. One statistic (attributes 31 to 33, chosen
// by the object's selection statistic) or the whole record (word 25). The actual values are the
// dependent's own data, so the holdout, which the fit did not see, is measured too.
#include <algorithm>
#include <vector>

#include "engines/arima/arima_object.h"
#include "framework/fit_statistics.h"
#include "framework/model_guard.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"

namespace {

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

// A span of positions with its parameter count and benchmark value.
struct StatisticSpan {
  int64_t start = 0;
  int64_t count = 0;
  int32_t parameters = 0;
  double reference = kRtMissing;
};

// The last present actual value before `position`, or missing.
double lastActualBefore(const MoDataSlot& actual, int64_t position) {
  for (int64_t t = std::min(position, actual.length) - 1; t >= 0; --t) {
    if (!rtIsMissing(actual.data[t])) return actual.data[t];
  }
  return kRtMissing;
}

// The span of a kind (1 fit, 2 holdout, 3 beyond the window); false for another kind.
bool spanOf(ModelObject* object, int32_t kind, bool fromStart, StatisticSpan* span) {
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
      span->reference = lastActualBefore(actual, span->start);
      return true;
    case kArmSpanForecast: {
      const int64_t lead = state->options.lead;
      const int64_t window = state->options.dependentEnd - lead;
      const int64_t extent = int64_t{data->series.length} + lead;
      if (lead > 0 && window >= 0 && window <= extent) {
        span->start = window;
        span->count = std::min(extent - window, lead);
        span->reference = lastActualBefore(actual, window);
      }
      return true;
    }
    default:
      return false;
  }
}

// The actual and predicted values of the span, cut to the result series.
struct SpanValues {
  std::vector<double> actual;
  const double* predicted = nullptr;
  int32_t count = 0;
};

SpanValues valuesOf(ModelObject* object, const StatisticSpan& span) {
  ModelPrivateState* state = moState(object);
  ArimaObjectData* data = armObjectData(object);
  SpanValues values;
  const int64_t start = std::clamp<int64_t>(span.start, 0, data->resultLength);
  const int64_t end = std::clamp<int64_t>(span.start + span.count, start, data->resultLength);
  values.count = static_cast<int32_t>(std::min<int64_t>(end - start, INT32_MAX));
  values.predicted = state->series[kArmSeriesPredicted].values + start;
  const MoDataSlot& actual = state->dependent->main;
  values.actual.assign(static_cast<size_t>(values.count), kRtMissing);
  for (int32_t j = 0; j < values.count; ++j) {
    if (start + j < actual.length) values.actual[static_cast<size_t>(j)] = actual.data[start + j];
  }
  return values;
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
  StatisticSpan span;
  const int32_t kind = id - kArmAttributeFitStatistic + kArmSpanFit;
  if (!spanOf(object, kind, fromStartCode(code), &span)) {
    return trace(object, kMoBadArgument, __LINE__);
  }
  const SpanValues values = valuesOf(object, span);
  if (values.count <= 0) return 0;
  std::vector<double> work(static_cast<size_t>(values.count));
  moFitStatistic(span.reference, values.actual.data(), values.predicted, values.count,
                 span.parameters, static_cast<FitStatisticCode>(code), work.data(), out);
  return 0;
}

extern "C" int32_t armFitStatistics(ModelObject* object, int32_t spanKind, int32_t flags,
                                    FitStatistics* out) {
  return armNoThrow([&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    ArimaObjectData* data = armObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return trace(object, kMoLockRefused, __LINE__);
    if (state->resultsAvailable == 0 || data->forecast == nullptr) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    StatisticSpan span;
    if (out == nullptr || !spanOf(object, spanKind, (flags & kArmSpanFromStart) != 0, &span)) {
      return trace(object, kMoBadArgument, __LINE__);
    }
    if (spanKind == kArmSpanFit && (flags & kArmSpanFromStart) == 0) {
      span.start = data->leadingMissing;
      span.count = data->fitLength - span.start;
    }
    const SpanValues values = valuesOf(object, span);
    std::vector<double> work(2 * static_cast<size_t>(std::max(values.count, 1)));
    moFitStatistics(work.data(), span.reference, values.actual.data(), values.predicted,
                    values.count, span.parameters, out);
    return 0;
  });
}
