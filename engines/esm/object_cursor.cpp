// The state iterator of a smoothing model object (word 19): it walks the smoothed level, trend
// and season series of the latest forecast, handing out each with the dependent's row of the
// variable table. While it is open the object is busy: prepare, estimate, forecast and reset
// wait for it to be released.
#include <algorithm>

#include "engines/esm/esm_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"

namespace {

struct StateIterator {
  MoResultCursor base;
  int64_t end;  // first + result length
  int32_t count;
  int32_t codes[3];
};

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

const double* seriesOf(const ForecastResult& result, int32_t code) {
  switch (code) {
    case kEsmComponentLevel:
      return result.level;
    case kEsmComponentTrend:
      return result.trend;
    default:
      return result.season;
  }
}

int32_t nextComponent(MoResultCursor* base, const MoVariableTableRow** row, void* out) {
  ModelObject* object = base->object;
  return moEngineWord(esmObjectData(object), MoLockMode::kShared, [&](EsmObjectData& data) {
    auto* iterator = reinterpret_cast<StateIterator*>(base);
    if (base->position >= iterator->count) return static_cast<int32_t>(kHostStatusStopParse);
    const int32_t code = iterator->codes[base->position];
    const int64_t positions =
        std::clamp<int64_t>(std::min(iterator->end, data.windowEnd) - data.first, 0, INT32_MAX);
    const EsmIteratorItem item{code, static_cast<int32_t>(positions), data.first,
                               seriesOf(data.result, code)};
    ModelPrivateState* state = moState(object);
    if (row != nullptr) *row = state->variableTableRows > 0 ? &state->variableTable[0] : nullptr;
    if (out != nullptr) *static_cast<EsmIteratorItem*>(out) = item;
    ++base->position;
    return 0;
  });
}

}  // namespace

extern "C" int32_t esmOpenIterator(ModelObject* object, int32_t selector, MoResultCursor** out) {
  return moEngineWord(esmObjectData(object), MoLockMode::kShared, [&](EsmObjectData& data) {
    if (out == nullptr) return trace(object, kMoBadArgument, __LINE__);
    *out = nullptr;
    if (data.state == nullptr) return trace(object, kMoNotAllowed, __LINE__);
    MoResultCursor* base = nullptr;
    const int32_t opened = moOpenResultCursor(object, sizeof(StateIterator), &base);
    if (opened != 0) return opened;
    auto* iterator = reinterpret_cast<StateIterator*>(base);
    base->next = nextComponent;
    iterator->end = data.first + data.result.length;
    if (selector == 0) {
      const int32_t components = std::clamp(moState(object)->options.engineCount, 0, 3);
      for (int32_t k = 0; k < components; ++k) iterator->codes[iterator->count++] = k + 1;
    } else if (selector >= kEsmComponentLevel && selector <= kEsmComponentSeason) {
      iterator->codes[iterator->count++] = selector;
    }
    *out = base;
    return 0;
  });
}
