// The engine's part of a model object: its lock, its pools and its engine data.
#include "framework/engine_object.h"

#include "framework/engine_extension.h"
#include "framework/status_trace.h"
#include "tidemark/host/creation_records.h"

// Sets up and takes apart what an engine adds to a model object. moCreate makes the object, the
// extension's pool fills its data word, and moFreeEngineData later finds that same pool through
// the object's private state to give the block back. The lock and the host pools come from
// separate calls; moFreeEngineData touches neither.
ModelObject* moCreateEngineObject(ExtensionHeader* header, const CreateSettings* settings,
                                  int64_t dataBytes, MgrTrackedDestroy destroy,
                                  const char* source) {
  ModelObject* object = nullptr;
  if (moCreate(header, sizeof(ModelObject), settings, &object) != 0) return nullptr;
  EngineFrameworkData* fw = moExtFramework(header);
  object->modelData = fw->pool->allocate(fw->pool, dataBytes, kPoolZeroFill);
  if (object->modelData == nullptr) {
    // The engine's destroy goes on the object only once its data exists, so an object torn down
    // here never carries it.
    moDestroy(object);
    moTraceStatusExt(header, settings, kMoNoMemory, source, __LINE__);
    return nullptr;
  }
  object->destroy = destroy;
  return object;
}

int32_t moCreateEngineLock(ModelObject* object, HostLock** out) {
  *out = nullptr;
  ModelPrivateState* state = moState(object);
  if (state == nullptr || state->settings.wantLock == 0) return 0;
  const HostLockAttributes lockRecord = hostLockAttributes(true);  // as the framework's
  *out = state->host->createLock(state->host, &lockRecord, state->sink, nullptr);
  return *out != nullptr ? 0 : -1;
}

HostPool* moCreateEnginePool(HostServices* host, const char* name) {
  const HostPoolAttributes record = hostPoolAttributes();
  return host->createPool(host, &record, nullptr, name);
}

void moReleasePool(HostPool*& pool) {
  if (pool != nullptr) pool->release(pool);
  pool = nullptr;
}

void moFreeEngineData(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (object == nullptr || object->modelData == nullptr || state == nullptr) return;
  EngineFrameworkData* fw = moExtFramework(state->extension);
  fw->pool->free(fw->pool, object->modelData);
  // With the word cleared, a second call stops at the guard above and does not free the block
  // twice.
  object->modelData = nullptr;
}
