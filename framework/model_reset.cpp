// Resetting a model object to its created state (operation word 2): the stores are emptied
// before the data pool that holds their blocks, then every pointer into that pool is cleared
// and the default options are put back. The name, settings, pools, sink and lock stay.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "framework/model_guard.h"
#include "framework/model_options.h"
#include "framework/snapshots.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "runtime/atomics.h"

extern "C" int32_t moReset(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return moTraceStatus(object, kMoLockRefused, kMoSourceObject, __LINE__);
  // An open result cursor holds blocks of the data pool: emptying the pool under it would leave
  // the cursor's later release freeing memory that is gone. Reset waits until it is closed.
  if (std::atomic_ref<int64_t>(state->busyCount.value).load() > 0) {
    return moTraceStatus(object, kMoBusy, kMoSourceObject, __LINE__);
  }

  moResetSymbolStore(state);
  moResetVariableStore(state->variables, 0);
  // A failure to rewind the snapshot file is reported by the store; the reset goes on.
  moCloseSnapshot(object);
  state->dataPool->empty(state->dataPool);

  // Everything below pointed into the data pool, or describes what the stores held.
  state->dependent = nullptr;
  state->dependentLength = 0;
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  state->variableTable = nullptr;
  state->variableTableRows = 0;
  state->parameterSpecs = state->parameterSpecsLast = state->parameterSpecFree = nullptr;
  state->parameterSpecCount = state->parameterSpecFreeCount = 0;
  std::fill(std::begin(state->inputCounters), std::end(state->inputCounters), 0);
  state->runMode = 0;
  state->prepared = state->fitted = state->resultsAvailable = 0;
  if (state->ownJournal != nullptr) state->ownJournal->clear(state->ownJournal);

  // Every option after the dependent end goes back to its default.
  const int64_t dependentEnd = state->options.dependentEnd;
  state->options = ModelOptionValues{};
  state->options.dependentEnd = dependentEnd;
  rtTaggedWordInit(&state->symbolFreeze, 0);
  rtTaggedWordInit(&state->busyCount, 0);
  moSetDefaultOptions(state);
  return 0;
}
