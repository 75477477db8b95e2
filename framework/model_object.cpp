// Creating and destroying a model object: one zero-filled block from the extension pool that
// holds the engine's record, the operation table and the private state; the object's own data
// pool, its sink (the caller's, or a journal of its own), its lock and its tracker registration.
#include "framework/model_object.h"

#include <algorithm>

#include "framework/engine_extension.h"
#include "framework/model_operations.h"
#include "framework/model_options.h"
#include "framework/snapshots.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "tidemark/host/creation_records.h"

namespace {

// Rounds up to the next multiple of 8 and leaves exact multiples alone: 13 gives 20 & ~7 = 16, and
// 16 gives 23 & ~7 = 16.
int64_t roundUp8(int64_t size) { return (size + 7) & ~int64_t{7}; }

// Releases what the object holds and gives its block back to the extension pool.
void releaseObject(ModelObject* object, EngineFrameworkData* fw) {
  // Serves both moDestroy and the failure path of moCreate, so the object may be only partly
  // built. The null checks below skip what was never created, which relies on the block having
  // been zero-filled.
  ModelPrivateState* state = moState(object);
  moUntrack(object);
  if (state->toObjectEncoding != nullptr) {
    state->toObjectEncoding->release(state->toObjectEncoding);
    state->toObjectEncoding = nullptr;
  }
  if (state->fromObjectEncoding != nullptr) {
    state->fromObjectEncoding->release(state->fromObjectEncoding);
    state->fromObjectEncoding = nullptr;
  }
  if (state->lock != nullptr) {
    state->lock->release(state->lock);
    state->lock = nullptr;
  }
  moReleaseSymbolStore(state);
  moReleaseSnapshotStore(object);  // deletes the object's snapshot file
  if (state->variables != nullptr) {
    moReleaseVariableStore(state->variables, true);
    state->variables = nullptr;
  }
  // Only a journal the object created itself is released. A sink supplied in the settings belongs
  // to the caller, so its pointer is merely dropped.
  if (state->ownJournal != nullptr) {
    state->ownJournal->release(state->ownJournal);
    state->ownJournal = nullptr;
  }
  state->sink = nullptr;
  if (state->dataPool != nullptr) {
    state->dataPool->release(state->dataPool);  // frees data windows, cursors and results
    state->dataPool = nullptr;
  }
  state->symbolFreeze = RtTaggedWord{};
  state->busyCount = RtTaggedWord{};
  object->magic = 0;
  // Must stay last: the operation table and the private state lie in this same block, so object
  // and state both dangle afterwards.
  fw->pool->free(fw->pool, object);
}

}  // namespace

extern "C" int32_t moCreate(ExtensionHeader* extension, int64_t objectSize,
                            const CreateSettings* settings, ModelObject** out) {
  // Cleared before any check, so every failure with a non-null out leaves the caller a null
  // object.
  if (out != nullptr) *out = nullptr;
  EngineFrameworkData* fw = moExtFramework(extension);
  if (fw == nullptr || out == nullptr || objectSize < static_cast<int64_t>(sizeof(ModelObject))) {
    return moTraceStatusExt(extension, settings, kMoBadArgument, kMoSourceObject, __LINE__);
  }
  HostServices* host = fw->host;
  // The engine's record comes first, padded so that the operation table after it starts at a
  // multiple of 8 from the block's start. An objectSize of 100 puts the table at offset 104, with
  // the private state directly behind it.
  const int64_t recordBytes = roundUp8(objectSize);
  const int64_t total =
      recordBytes + static_cast<int64_t>(sizeof(ModelOperationTable) + sizeof(ModelPrivateState));
  auto* block = static_cast<uint8_t*>(fw->pool->allocate(fw->pool, total, kPoolZeroFill));
  if (block == nullptr) {
    return moTraceStatusExt(extension, settings, kMoNoMemory, kMoSourceObject, __LINE__);
  }
  auto* object = reinterpret_cast<ModelObject*>(block);
  auto* table = reinterpret_cast<ModelOperationTable*>(block + recordBytes);
  auto* state =
      reinterpret_cast<ModelPrivateState*>(block + recordBytes + sizeof(ModelOperationTable));
  object->operations = table;
  table->state = state;
  state->host = host;
  state->extension = extension;
  moCopyCreateSettings(&state->settings, settings, moDefaultEncoding());
  state->encoding = state->settings.encoding;
  rtTaggedWordInit(&state->symbolFreeze, 0);
  rtTaggedWordInit(&state->busyCount, 0);

  // Preset for the creation steps that report failure only by a null pointer. The variables used
  // after the failed label are declared here because a goto may not jump over their
  // initialization; the braces around later locals serve the same rule.
  int32_t status = kMoNoMemory;
  int line = 0;
  {
    const HostPoolAttributes poolRecord = hostPoolAttributes();
    state->dataPool = host->createPool(host, &poolRecord, nullptr, "QMOData");
  }
  if (state->dataPool == nullptr) {
    line = __LINE__;
    goto failed;
  }
  if (state->settings.sink != nullptr) {
    state->sink = state->settings.sink;
  } else {
    const HostJournalAttributes journalRecord = hostJournalAttributes();
    state->ownJournal = host->createJournal(host, &journalRecord, nullptr, "QMOJnl");
    if (state->ownJournal == nullptr) {
      line = __LINE__;
      goto failed;
    }
    state->sink = state->ownJournal;
  }
  status = moCreateObjectVariableStore(state);
  if (status != 0) {
    line = __LINE__;
    goto failed;
  }
  // The variable store left 0 in status, so without this reset a failed lock creation would be
  // returned as success.
  status = kMoNoMemory;
  if (state->settings.wantLock != 0) {
    const HostLockAttributes lockRecord = hostLockAttributes(true);
    // Needs state->sink, so the sink has to be chosen before this step.
    state->lock = host->createLock(host, &lockRecord, state->sink, nullptr);
    if (state->lock == nullptr) {
      line = __LINE__;
      goto failed;
    }
  }
  {
    int32_t trackerStatus = 0;
    state->trackerHandle = fw->tracker->registerObject(fw->tracker, 0, 1, object,
                                                       &state->trackerResult, 0, 0, &trackerStatus);
    if (state->trackerHandle == 0) {
      // A zero handle means failure even if the tracker gave no status; the fallback keeps that
      // case from returning 0.
      status = trackerStatus != 0 ? trackerStatus : static_cast<int32_t>(kHostStatusInvalid);
      line = __LINE__;
      goto failed;
    }
  }

  moSetDefaultOptions(state);
  // The magic is set and the object handed out only after every step that can fail.
  object->magic = kExtensionMagic;
  object->destroy = moDestroy;
  moInstallDefaultOperations(table);
  *out = object;
  return 0;

failed:
  // Traced through the extension and the caller's settings, not through the object, which is
  // released next.
  moTraceStatusExt(extension, settings, status, kMoSourceObject, line);
  releaseObject(object, fw);
  return status;
}

extern "C" int32_t moDestroy(void* object, int64_t, int64_t, int64_t) {
  auto* model = static_cast<ModelObject*>(object);
  ModelPrivateState* state = moState(model);
  if (state == nullptr) return 0;
  // Fetched before the release, because state->extension is stored in the block being freed.
  EngineFrameworkData* fw = moExtFramework(state->extension);
  if (fw == nullptr) return 0;
  releaseObject(model, fw);
  return 0;
}
