// The default operations of a model object's table: what every engine gets before it replaces
// the slots it implements.
#include "framework/model_operations.h"

#include <algorithm>
#include <cstring>

#include "framework/model_guard.h"
#include "framework/model_options.h"
#include "framework/snapshots.h"
#include "framework/spec_binding.h"
#include "framework/variable_store.h"
#include "runtime/atomics.h"

namespace {

constexpr int64_t kRecordOverhead = 40;

// The caller passes its own __LINE__, so the trace names the check that failed and not this
// helper.
int32_t fail(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kMoSourceObject, line);
}

// Takes one parameter-specification node: from the newest block while it has room, else from
// a new block holding twice as many nodes as the list (at least one).
MoParameterSpecNode* takeParameterNode(ModelPrivateState* state) {
  // Blocks grow with the list: the first holds 1 node, then with 1, 3 and 9 specifications stored
  // the next blocks hold 2, 6 and 18. A new block is taken only when the free count is 0, so
  // overwriting the free pointer loses no unused node.
  if (state->parameterSpecFreeCount == 0) {
    const int64_t count = std::max<int64_t>(1, 2 * state->parameterSpecCount);
    auto* block = static_cast<MoParameterSpecNode*>(state->dataPool->allocate(
        state->dataPool, count * static_cast<int64_t>(sizeof(MoParameterSpecNode)), 0));
    // The free count is still 0 here, so a later call tries the allocation again.
    if (block == nullptr) return nullptr;
    state->parameterSpecFree = block;
    state->parameterSpecFreeCount = count;
  }
  MoParameterSpecNode* node = state->parameterSpecFree++;
  --state->parameterSpecFreeCount;
  return node;
}

}  // namespace

extern "C" int32_t moBadArgument(ModelObject* object) {
  return fail(object, kMoBadArgument, __LINE__);
}

extern "C" int32_t moGetRecordSize(ModelObject* object, int64_t payload, int64_t* size) {
  if (size == nullptr) return fail(object, kMoBadArgument, __LINE__);
  *size = payload + kRecordOverhead;
  return 0;
}

extern "C" int32_t moGetSeries(ModelObject* object, int32_t number, MoResultSeries** out) {
  ModelPrivateState* state = moState(object);
  // An object without a table or state gets the bare status, with no trace.
  if (state == nullptr) return kMoBadArgument;
  // Tested before the number, so asking for series 7 before there are results gives kMoNotAllowed,
  // not kMoBadArgument.
  if (state->resultsAvailable == 0) return fail(object, kMoNotAllowed, __LINE__);
  if (number < 0 || number >= kMoResultSeriesCount || out == nullptr) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  *out = &state->series[number];
  return 0;
}

extern "C" int32_t moGetSeriesWindow(ModelObject* object, int32_t number, MoSeriesWindow* window) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoObjectLock lock(state, MoLockMode::kShared);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  if (state->resultsAvailable == 0) return fail(object, kMoNotAllowed, __LINE__);
  if (number < 0 || number >= kMoResultSeriesCount || window == nullptr) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  const int64_t end = state->options.dependentEnd;
  // A start that passes is below the end, so at least one position remains and the subtraction
  // below stays positive. With a dependent end of 0 every start is refused; a count of 0 is
  // accepted.
  if (window->start < 0 || window->start >= end || window->count < 0) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  const double* values = state->series[number].values;
  if (values == nullptr) return fail(object, kMoNotAllowed, __LINE__);
  // With an end of 100, a start of 90 and a count of 20, the count becomes 10. The caller reads
  // the shortened count back from the window.
  window->count = std::min(window->count, end - window->start);
  if (window->data != nullptr) {
    std::memcpy(window->data, values + window->start,
                static_cast<size_t>(window->count) * sizeof(double));
  } else {
    // No copy is made: the caller gets the address inside the object's own series, so it must not
    // free it, and writing through it changes the stored results.
    window->data = const_cast<double*>(values + window->start);
  }
  return 0;
}

// Both locks are held together, the engine's first and then the object's inside moGetSeriesWindow;
// code that takes both must keep that order. The count is cut twice: with 50 result positions, a
// dependent end of 60, a start of 45 and a count of 10, it becomes 5 here and stays 5 there.
int32_t moGetResultWindow(ModelObject* object, HostLock* engineLock, const int64_t* resultLength,
                          int32_t number, MoSeriesWindow* window, const char* sourceModule) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoObjectLock engine(engineLock, MoLockMode::kShared);
  if (engine.refused()) return kMoLockRefused;
  // A null window or missing results skip the check, and moGetSeriesWindow below gives the status
  // for them.
  if (window != nullptr && state->resultsAvailable != 0) {
    const int64_t length = *resultLength;  // read under the engine lock: a run changes it
    if (window->start < 0 || window->start >= length || window->count < 0) {
      return moTraceStatus(object, kMoBadArgument, sourceModule, __LINE__);
    }
    window->count = std::min(window->count, length - window->start);
  }
  return moGetSeriesWindow(object, number, window);
}

int32_t moAddParameterSpecUpTo(ModelObject* object, const ParameterSpec* spec, int64_t limit) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (spec == nullptr) return fail(object, kMoBadArgument, __LINE__);
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  // Compared under the exclusive lock, so two callers cannot both take the last place. A limit of
  // 0 refuses every specification.
  if (limit >= 0 && state->parameterSpecCount >= limit) return kMoInvalidParameter;
  MoParameterSpecNode* node = takeParameterNode(state);
  if (node == nullptr) return fail(object, kMoNoMemory, __LINE__);
  // The block was requested without kPoolZeroFill, so the link has to be cleared before the node
  // becomes the end of the list.
  node->next = nullptr;
  node->spec = *spec;
  // Appending through the last pointer keeps the specifications in the order they were added,
  // without walking the list. An empty list has no last node, so the head is set instead.
  if (state->parameterSpecsLast != nullptr) {
    state->parameterSpecsLast->next = node;
  } else {
    state->parameterSpecs = node;
  }
  state->parameterSpecsLast = node;
  ++state->parameterSpecCount;
  return 0;
}

extern "C" int32_t moAddParameterSpec(ModelObject* object, const ParameterSpec* spec) {
  return moAddParameterSpecUpTo(object, spec, -1);
}

extern "C" int32_t moCursorRelease(MoResultCursor* cursor) {
  if (cursor == nullptr) return 0;
  // The state is fetched before the free, because the object pointer lies in the cursor's own
  // block.
  ModelPrivateState* state = moState(cursor->object);
  if (state == nullptr) return kMoBadArgument;
  state->dataPool->free(state->dataPool, cursor);
  // Lowered last, so the object counts as busy until the pool has taken the cursor back.
  rtAtomicAdd(&state->busyCount.value, -1);
  return 0;
}

extern "C" int32_t moCursorReset(MoResultCursor* cursor) {
  if (cursor == nullptr) return kMoBadArgument;
  // Only the common position is rewound. An engine that keeps further iteration state after the
  // MoResultCursor words needs its own reset.
  cursor->position = 0;
  return 0;
}

int32_t moOpenResultCursor(ModelObject* object, int64_t size, MoResultCursor** out) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (out == nullptr || size < static_cast<int64_t>(sizeof(MoResultCursor))) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  *out = nullptr;
  // Zero filling starts the position at 0 and leaves next null; the engine has to set next before
  // the cursor is stepped.
  auto* cursor =
      static_cast<MoResultCursor*>(state->dataPool->allocate(state->dataPool, size, kPoolZeroFill));
  if (cursor == nullptr) return fail(object, kMoNoMemory, __LINE__);
  cursor->release = moCursorRelease;
  cursor->reset = moCursorReset;
  cursor->object = object;
  // Raised only once the cursor exists, so a failed open leaves the count unchanged.
  // moCursorRelease takes this one back.
  rtAtomicAdd(&state->busyCount.value, 1);
  *out = cursor;
  return 0;
}

int32_t moNotifyProgress(ModelObject* object, int32_t event, int64_t argument) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (state->options.notifyProgress == 0) return 1;
  if (state->options.progressRoutine == nullptr) return 0;
  return state->options.progressRoutine(object, event, argument, state->options.notifyProgress);
}

void moClearMessages(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return;
  HostMessageSink* journal = state->ownJournal;
  // Only the object's own journal is emptied. When the caller gave a sink this pointer is null and
  // the caller's messages stay, but the counter below is zeroed in both cases.
  if (journal != nullptr && journal->hasMessages(journal) != 0) journal->clear(journal);
  std::atomic_ref<int32_t>(state->messageCounter).store(0);
}

// Overwrites the operation words from 2 up, so it must run before an engine installs its own.
// Words 0 and 1 are not operations and are left alone, the state pointer among them.
void moInstallDefaultOperations(ModelOperationTable* t) {
  // The symbol words are the engines' to install (moDeclareSymbolOp, moFindSymbol and a visit
  // through moForEachSymbol).
  t->reset = moReset;
  t->setOption = moSetOption;
  t->getOption = moGetOption;
  t->addVariable = moAddVariable;
  t->setVariableData = moSetVariableData;
  t->getRecordSize = moGetRecordSize;
  t->getVariableData = moGetVariableData;
  t->setVariableLength = moSetVariableLength;
  t->reserved10 = moBadArgument;
  t->getVariableInfo = moGetVariableInfo;
  // The template arguments are the slot's parameter types after the object; they must match the
  // slot's signature for the assignment to compile.
  t->prepare = moNotSupported<int32_t>;
  t->fit = moNotSupported<>;
  t->forecast = moNotSupported<>;
  t->getSeries = moGetSeries;
  t->getSeriesWindow = moGetSeriesWindow;
  t->addParameterSpec = moAddParameterSpec;
  t->getEstimates = moNotSupported<MoEstimateTable*>;
  t->openCursor = moNotSupported<int32_t, MoResultCursor**>;
  t->declareSymbol = moNotSupported<int32_t, const void*, int32_t>;
  t->findSymbol = moNotSupported<const void*, int32_t, MoVariable*>;
  t->forEachSymbol = moNotSupported<MoSymbolVisitor, void*>;
  t->getVariableAt = moGetVariableAt;
  t->getVariableTableEntry = moGetVariableTableEntry;
  t->getFitStatistics = moNotSupported<int32_t, int32_t, FitStatistics*>;
  t->reserved26 = moNotSupported<>;
  t->reserved27 = moNotSupported<>;
  t->reserved28 = moNotSupported<>;
  t->reserved29 = moNotSupported<>;
  t->statusMessage = moStatusMessage;
  t->snapshot = moSnapshot;
}
