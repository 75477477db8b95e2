// The component cursor of an ARIMA model object (word 19): it walks the components of the
// fitted model's predictions and forecasts (mean, ARMA part, differencing carry-over, one per
// input), handing out each series with the variable-table row it belongs to.
#include <algorithm>

#include "engines/arima/arima_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"

namespace {

enum : int32_t {
  kComponentMean = 1,
  kComponentArma = 2,
  kComponentDifferencing = 3,
  kComponentInput = 4,
};

// Allocated as one block with the codes running past the end of the struct. `base` has to stay the
// first member, because the callbacks receive a MoResultCursor pointer and cast it back to this
// type.
struct ComponentCursor {
  MoResultCursor base;
  int32_t positions;  // end + lead of the components
  int32_t nextInput;
  int32_t count;
  int32_t codes[1];  // count entries follow
};

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

// Serves the entry at `base->position` and moves on only after success, so a failing call leaves
// the position where it was. `row` and `out` may each be null; the cursor still advances.
int32_t nextComponent(MoResultCursor* base, const MoVariableTableRow** row, void* out) {
  ModelObject* object = base->object;
  return moEngineWord(armObjectData(object), MoLockMode::kShared, [&](ArimaObjectData& engine) {
    ArimaObjectData* data = &engine;
    auto* cursor = reinterpret_cast<ComponentCursor*>(base);
    if (base->position >= cursor->count) return static_cast<int32_t>(kHostStatusStopParse);
    // Not checked for null: armOpenIterator builds the components before it creates the cursor.
    const ArimaComponents& components = *data->components;
    ModelPrivateState* state = moState(object);
    const int32_t code = cursor->codes[base->position];
    ArimaComponentItem item{code, -1, cursor->positions, nullptr};
    int32_t tableRow = 0;
    switch (code) {
      case kComponentMean:
        item.series = components.meanSeries;
        break;
      case kComponentArma:
        item.series = components.armaSeries;
        break;
      case kComponentDifferencing:
        item.series = components.differencingSeries;
        break;
      case kComponentInput:
        if (cursor->nextInput >= components.inputCount)
          return trace(object, kMoBadArgument, __LINE__);
        // Input entries all carry the same code, so this separate counter tells them apart.
        item.inputIndex = cursor->nextInput++;
        item.series = components.inputSeries[item.inputIndex];
        // Input i belongs to table row i + 1; the mean, ARMA and differencing components all
        // report row 0.
        tableRow = item.inputIndex + 1;
        break;
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
    if (row != nullptr) {
      *row = tableRow < state->variableTableRows ? &state->variableTable[tableRow] : nullptr;
    }
    if (out != nullptr) *static_cast<ArimaComponentItem*>(out) = item;
    ++base->position;
    return 0;
  });
}

// Rewinds to the first component (the inputs too).
int32_t rewindComponents(MoResultCursor* base) {
  return moNoThrow([&]() -> int32_t {
    // Without this, a second pass would find `nextInput` already at the input count and fail on
    // its first input entry.
    reinterpret_cast<ComponentCursor*>(base)->nextInput = 0;
    return moCursorReset(base);
  });
}

}  // namespace

extern "C" int32_t armOpenIterator(ModelObject* object, int32_t selector, MoResultCursor** out) {
  return moEngineWord(armObjectData(object), MoLockMode::kExclusive, [&](ArimaObjectData& engine) {
    ArimaObjectData* data = &engine;
    if (out == nullptr) return trace(object, kMoBadArgument, __LINE__);
    *out = nullptr;
    if (data->fittedModel == nullptr) return trace(object, kMoNotAllowed, __LINE__);
    // May build the components and store them in the engine data, hence the exclusive lock here
    // while nextComponent takes a shared one.
    const int32_t status = armEnsureComponents(object);
    if (status != 0) return status;
    const ArimaComponents& components = *data->components;
    const int32_t total = components.inputCount + 3;
    MoResultCursor* base = nullptr;
    // Sized for every component whatever the selector, so the fill loop below cannot overrun.
    const int64_t size = static_cast<int64_t>(sizeof(ComponentCursor)) +
                         int64_t{total} * static_cast<int64_t>(sizeof(int32_t));
    const int32_t opened = moOpenResultCursor(object, size, &base);
    if (opened != 0) return opened;
    auto* cursor = reinterpret_cast<ComponentCursor*>(base);
    base->reset = rewindComponents;
    base->next = nextComponent;
    cursor->positions = components.end + components.lead;
    for (int32_t k = 0; k < total; ++k) {
      // With two inputs `total` is 5 and the codes run 1, 2, 3, 4, 4.
      const int32_t code = std::min(k + 1, static_cast<int32_t>(kComponentInput));
      // Selector 0 keeps everything and 4 keeps all inputs; an unknown selector leaves `count` at
      // 0, so the first step reports the end. `count` and `nextInput` are not set here and must
      // start at zero in the opened block.
      if (selector == 0 || selector == code) cursor->codes[cursor->count++] = code;
    }
    *out = base;
    return 0;
  });
}
