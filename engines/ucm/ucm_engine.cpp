// The unobserved components engine's extension: its entry, factories and destroy. A model
// object is created by the framework, given its engine data, pools, lock and an optimizer of
// the host's optimization service, then its own copy of the UCMSpec header (label, symbols)
// and the engine's description of the model.
#include "engines/ucm/ucm_engine.h"

#include "engines/arima/series_transform.h"
#include "engines/ucm/spec_description.h"
#include "engines/ucm/ucm_object.h"
#include "framework/engine_entries.h"
#include "framework/engine_object.h"
#include "framework/model_object.h"
#include "framework/spec_copy.h"
#include "framework/status_trace.h"
#include "runtime/pool_array.h"

const char kUcmDefaultSpecText[] =
    R"(<UCMSpec version="1" name="UCMDEFAULT">)"
    R"(<Irregular/><Level/><Slope/>)"
    R"(</UCMSpec>)";

namespace {

void releaseOptimizer(UcmObjectData* data) {
  if (data->optimizerService == nullptr) return;
  data->optimizerService->destroyOptimizer(data->optimizerService, data->optimizer);
  data->optimizerService->release(data->optimizerService);
  data->optimizerService = nullptr;
  data->optimizer = nullptr;
}

// The optimizer every fit of the object runs: from the host's optimization service, loaded by
// name. False when the service does not load or gives no optimizer.
bool createOptimizer(EngineFrameworkData* fw, HostMessageSink* sink, UcmObjectData* data) {
  static constexpr char16_t kService[] = u"vxpirt";
  auto* service = static_cast<OptimizerService*>(
      fw->host->loadExtension(fw->host, kService, 6, sink));
  if (service == nullptr) return false;
  data->optimizerService = service;
  data->optimizer = service->createOptimizer(service, sink);
  return data->optimizer != nullptr;
}

ModelObject* createObject(ExtensionHeader* header, const CreateSettings* settings) {
  ModelObject* object = moCreateEngineObject(header, settings, sizeof(UcmObjectData),
                                             ucmDestroyObject, kUcmSourceObject);
  if (object == nullptr) return nullptr;
  auto* data = static_cast<UcmObjectData*>(object->modelData);
  EngineFrameworkData* fw = moExtFramework(header);
  data->pools = {moCreateEnginePool(fw->host, "UCMSpec"), moCreateEnginePool(fw->host, "UCMPrepare"),
                 moCreateEnginePool(fw->host, "UCMFit"), moCreateEnginePool(fw->host, "UCMForecast")};
  bool ready = data->pools.spec != nullptr && data->pools.prepare != nullptr &&
               data->pools.fit != nullptr && data->pools.forecast != nullptr;
  if (ready) ready = moCreateEngineLock(object, &data->engineLock) == 0;
  if (!ready) {
    ucmDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, kMoNoMemory, kUcmSourceObject, __LINE__);
    return nullptr;
  }
  if (!createOptimizer(fw, settings != nullptr ? settings->sink : nullptr, data)) {
    ucmDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, kMoNoMemory, kUcmSourceObject, __LINE__);
    return nullptr;
  }
  // Regressors of the spec's inputs are bound as input variables.
  moState(object)->acceptsInputs = 1;
  return object;
}

int32_t adoptSpec(ModelObject* object, const SpecHeader* header) {
  const auto& record = *reinterpret_cast<const UcmSpecRecord*>(header);
  auto* data = static_cast<UcmObjectData*>(object->modelData);
  ModelPrivateState* state = moState(object);
  HostPool* pool = data->pools.spec;
  data->spec = rtPoolArray<UcmSpecRecord>(pool, 1);
  if (data->spec == nullptr) return kMoNoMemory;
  data->spec->header.pool = pool;
  if (moCopySpecRecord(&record.header, &data->spec->header) != 0) return kMoNoMemory;
  data->spec->header.body = nullptr;  // the object keeps the engine's description instead
  if (ucmDescriptionFromSpec(pool, &record, &data->description) != 0) return kMoInvalidParameter;
  state->modelSpec = data->spec;
  ucmInstallOperations(object->operations);
  return ucmDeclareSpecSymbols(object);
}

int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t /*seasonLength*/, SpecHeader** record) {
  UcmSpecRecord* read = nullptr;
  const int32_t status = specReadUcmSpec(parser, pool, encoding, text, bytes, &read);
  *record = read != nullptr ? &read->header : nullptr;
  return status;
}

void freeSpec(SpecHeader* record) { specFreeUcmSpec(reinterpret_cast<UcmSpecRecord*>(record)); }

constexpr MoEngineDescription kUcmEngine = {
    .moduleName = "VXHOLLIN",
    .version = kUcmComponentVersion,
    .objectSource = kUcmSourceObject,
    .parseSource = kUcmSourceParse,
    .specKind = kSpecKindUcm,
    .defaultSpecText = kUcmDefaultSpecText,
    .readSpec = readSpec,
    .freeSpec = freeSpec,
    .createObject = createObject,
    .adoptSpec = adoptSpec,
    .destroyObject = ucmDestroyObject,
    .normalWeightCount = kArmStandardWeightCount + 1,
    .fillNormalWeights = armStandardNormalWeights,
};

}  // namespace

extern "C" int32_t ucmDestroyObject(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<ModelObject*>(object);
  if (auto* data = static_cast<UcmObjectData*>(model->modelData); data != nullptr) {
    releaseOptimizer(data);
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    moReleasePool(data->pools.forecast);
    moReleasePool(data->pools.fit);
    moReleasePool(data->pools.prepare);
    moReleasePool(data->pools.spec);
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

ExtensionHeader* ucmCreateExtension(HostServices* host, HostMessageSink* sink) {
  return moCreateEngineExtension(host, sink, &kUcmEngine);
}
