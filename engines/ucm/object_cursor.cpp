// The component cursor of a UCM model object (word 19): it walks the smoothed components of the
// latest forecast, then the smoothed signal, handing out each with the dependent's row of the
// variable table. While it is open the object is busy: prepare, fit, forecast and reset are
// refused until it is released, so the arrays it hands out stay in place under its reader.
#include <algorithm>

#include "engines/ucm/ucm_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"

namespace {

constexpr int32_t kMostItems = 64;

struct ComponentCursor {
  MoResultCursor base;
  int32_t count;
  int32_t items[kMostItems];  // component entries of the forecast; -1 the signal
};

int32_t nextComponent(MoResultCursor* base, const MoVariableTableRow** row, void* out) {
  ModelObject* object = base->object;
  return moEngineWord(ucmObjectData(object), MoLockMode::kShared, [&](UcmObjectData& data) {
    auto* cursor = reinterpret_cast<ComponentCursor*>(base);
    if (base->position >= cursor->count) return static_cast<int32_t>(kHostStatusStopParse);
    const UcmForecast& f = data.forecast;
    const int32_t entry = cursor->items[base->position];
    UcmComponentItem item{};
    item.positions = f.n + f.lead;
    item.first = data.first;
    if (entry < 0) {
      item.smoothed = f.smoothedSignal;
      item.smoothedVariance = f.smoothedSignalVariance;
      item.values = f.originalSignal;
      item.standardErrors = f.originalSignalStandardError;
    } else {
      const UcmComponentSeriesOut& c = f.components[entry];
      item.kind = c.kind;
      item.instance = c.instance;
      item.smoothed = c.smoothed;
      item.smoothedVariance = c.smoothedVariance;
      item.values = c.original;
      item.standardErrors = c.originalStandardError;
    }
    ModelPrivateState* state = moState(object);
    if (row != nullptr) *row = state->variableTableRows > 0 ? &state->variableTable[0] : nullptr;
    if (out != nullptr) *static_cast<UcmComponentItem*>(out) = item;
    ++base->position;
    return 0;
  });
}

}  // namespace

extern "C" int32_t ucmOpenComponentCursor(ModelObject* object, int32_t selector,
                                          MoResultCursor** out) {
  return moEngineWord(ucmObjectData(object), MoLockMode::kShared, [&](UcmObjectData& data) {
    if (out == nullptr) return moTraceStatus(object, kMoBadArgument, kUcmSourceObject, __LINE__);
    *out = nullptr;
    if (moState(object)->resultsAvailable == 0 || data.forecast.predicted == nullptr)
      return moTraceStatus(object, kMoNotAllowed, kUcmSourceObject, __LINE__);
    // One reader at a time: a second cursor would share the first one's position.
    if (moState(object)->busyCount.value > 0)
      return moTraceStatus(object, kMoBusy, kUcmSourceObject, __LINE__);
    MoResultCursor* base = nullptr;
    if (const int32_t opened = moOpenResultCursor(object, sizeof(ComponentCursor), &base);
        opened != 0)
      return opened;
    auto* cursor = reinterpret_cast<ComponentCursor*>(base);
    base->next = nextComponent;
    const UcmForecast& f = data.forecast;
    for (int32_t k = 0; k < f.componentCount && cursor->count < kMostItems - 1; ++k) {
      if (selector == 0 || f.components[k].kind == selector) cursor->items[cursor->count++] = k;
    }
    if (selector == 0) cursor->items[cursor->count++] = -1;
    *out = base;
    return 0;
  });
}
