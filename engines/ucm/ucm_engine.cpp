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
#include "framework/model_guard.h"
#include "framework/model_object.h"
#include "framework/spec_copy.h"
#include "framework/status_trace.h"
#include "runtime/atomics.h"
#include "runtime/messages.h"
#include "runtime/pool_array.h"
#include "tidemark/host/service_loading.h"

// A local linear trend (level and slope) with an irregular, every variance estimated.
const char kUcmDefaultSpecText[] =
    R"(<UCMSpec version="1.0" name="UCM" systemLabel="UCM:  Y  = TREND + ERROR">)"
    R"(<ExtendedDescription type="UCM" source="VX-ZEB"/>)"
    R"(<UCMSpecTable numIndependent="0"><Dependent symbol="Y"/>)"
    R"(<Trend><Level fixedVariance="0"/><Slope fixedVariance="0"/></Trend>)"
    R"(<Irregular fixedVariance="0"/></UCMSpecTable>)"
    R"(</UCMSpec>)";

namespace {

UcmEngineState* engineState(ExtensionHeader* header) {
  const MoEngineModule* module = moEngineModule(header);
  return module != nullptr ? static_cast<UcmEngineState*>(module->engineRecord) : nullptr;
}

void releaseOptimizer(ExtensionHeader* header, UcmObjectData* data) {
  if (data->optimizer == nullptr) return;
  if (data->optimizerService != nullptr)
    data->optimizerService->destroyOptimizer(data->optimizerService, data->optimizer);
  data->optimizer = nullptr;
  data->optimizerService = nullptr;
  if (UcmEngineState* engine = engineState(header); engine != nullptr)
    rtAtomicAdd(&engine->liveOptimizers.value, -1);
}

// The optimization service, loaded by the first object that needs it under the extension's
// lock and kept until the extension goes; a failed load is tried again by the next object.
OptimizerService* loadOptimizerService(ExtensionHeader* header, HostMessageSink* sink) {
  EngineFrameworkData* fw = moExtFramework(header);
  UcmEngineState* engine = engineState(header);
  if (fw == nullptr || engine == nullptr || fw->lock == nullptr) return nullptr;
  MoObjectLock lock(fw->lock, MoLockMode::kExclusive);
  if (lock.refused()) return nullptr;
  if (engine->optimizerService == nullptr)
    engine->optimizerService =
        hostLoadService<OptimizerService>(fw->host, kHostOptimizerService, sink);
  return engine->optimizerService;
}

// The optimizer every fit of the object runs. -11 when the service does not load or gives no
// optimizer.
int32_t loadOptimizer(ExtensionHeader* header, HostMessageSink* sink, UcmObjectData* data) {
  OptimizerService* service = loadOptimizerService(header, sink);
  if (service == nullptr) return kMoNoService;
  data->optimizer = service->createOptimizer(service, sink);
  if (data->optimizer == nullptr) return kMoNoService;
  data->optimizerService = service;
  rtAtomicAdd(&engineState(header)->liveOptimizers.value, 1);
  return 0;
}

ModelObject* createObject(ExtensionHeader* header, const CreateSettings* settings) {
  ModelObject* object = moCreateEngineObject(header, settings, sizeof(UcmObjectData),
                                             ucmDestroyObject, kUcmSourceObject);
  if (object == nullptr) return nullptr;
  auto* data = static_cast<UcmObjectData*>(object->modelData);
  EngineFrameworkData* fw = moExtFramework(header);
  data->pools = {moCreateEnginePool(fw->host, "UCMSpec"),
                 moCreateEnginePool(fw->host, "UCMPrepare"), moCreateEnginePool(fw->host, "UCMFit"),
                 moCreateEnginePool(fw->host, "UCMForecast")};
  bool ready = data->pools.spec != nullptr && data->pools.prepare != nullptr &&
               data->pools.fit != nullptr && data->pools.forecast != nullptr;
  if (ready) ready = moCreateEngineLock(object, &data->engineLock) == 0;
  if (!ready) {
    ucmDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, kMoNoMemory, kUcmSourceObject, __LINE__);
    return nullptr;
  }
  if (const int32_t loaded =
          loadOptimizer(header, settings != nullptr ? settings->sink : nullptr, data);
      loaded != 0) {
    ucmDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, loaded, kUcmSourceObject, __LINE__);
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
  state->modelSpecParameters = ucmModelParameterCount(data->description->ucm);
  ucmInstallOperations(object->operations);
  return ucmDeclareSpecSymbols(object);
}

int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t /*seasonLength*/, SpecHeader** record,
                 HostMessageSink* sink) {
  UcmSpecRecord* read = nullptr;
  const int32_t status = specReadUcmSpec(parser, pool, encoding, text, bytes, &read, sink);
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
    releaseOptimizer(moState(model)->extension, data);
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    moReleasePool(data->pools.forecast);
    moReleasePool(data->pools.fit);
    moReleasePool(data->pools.prepare);
    moReleasePool(data->pools.spec);
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

namespace {

// The objects (with their optimizers) go first, through the tracker's clean-up; then the
// optimization service they used; then the rest of the extension.
int32_t ucmExtDestroy(ExtensionHeader* header) {
  EngineFrameworkData* fw = moExtFramework(header);
  UcmEngineState* engine = engineState(header);
  if (fw != nullptr && engine != nullptr) {
    fw->closing = 1;
    if (fw->tracker != nullptr) {
      fw->tracker->release(fw->tracker);
      fw->tracker = nullptr;
    }
    if (engine->optimizerService != nullptr) {
      engine->optimizerService->release(engine->optimizerService);
      engine->optimizerService = nullptr;
    }
    engine->liveOptimizers = RtTaggedWord{};
  }
  return moExtDestroy(header);
}

}  // namespace

const UcmEngineState* ucmEngineState(ExtensionHeader* header) { return engineState(header); }

ExtensionHeader* ucmCreateExtension(HostServices* host, HostMessageSink* sink) {
  ExtensionHeader* header = moCreateEngineExtension(host, sink, &kUcmEngine);
  if (header == nullptr) return nullptr;
  auto* engine = rtPoolArray<UcmEngineState>(moExtFramework(header)->pool, 1);
  if (engine == nullptr) {
    if (sink != nullptr)
      rtReportStatus(sink, kMoSeverityError, static_cast<int32_t>(kHostStatusNoMemory));
    moExtDestroy(header);
    return nullptr;
  }
  engine->liveOptimizers = RtTaggedWord{0, kUcmOptimizerCounterTag};
  const_cast<MoEngineModule*>(moEngineModule(header))->engineRecord = engine;
  header->destroy = ucmExtDestroy;
  return header;
}
