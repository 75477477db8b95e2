// The exponential smoothing engine's extension: its entry, factories and destroy. A model object
// is created by the framework, given its engine data, pools and lock, then its own ESMSpec
// record (parsed from text or copied from a caller's record), the dependent symbol "Y", the
// parameter count of its model and the smoothing operations.
#include "engines/esm/esm_engine.h"

#include "engines/arima/series_transform.h"
#include "engines/esm/esm_object.h"
#include "framework/engine_entries.h"
#include "framework/engine_object.h"
#include "framework/model_object.h"
#include "framework/spec_copy.h"
#include "framework/status_trace.h"
#include "runtime/pool_array.h"
#include "spec/esm_spec.h"

const char kEsmDefaultSpecText[] =
    R"(<ESMSpec version="1.0">)"
    R"(<ExtendedDescription type="ESM" source="ZEBENGINE"/>)"
    R"(<ESMSpecTable component="NONE" modelCode="BEST" selectionCode="RMSE" noEstimate="0")"
    R"( stability="1" name="ESMSPEC" label="ESMBEST">)"
    R"(<ESMParameter component="LEVEL" lower="0.001" upper="0.999" noEstimate="0"/>)"
    R"(<ESMParameter component="TREND" lower="0.001" upper="0.999" noEstimate="0"/>)"
    R"(<ESMParameter component="SEASON" lower="0.001" upper="0.999" noEstimate="0"/>)"
    R"(<ESMParameter component="DAMPING" lower="0.001" upper="0.999" noEstimate="0"/>)"
    R"(<ESMTransform code="NONE" parameter="0.0" option="MEAN"/>)"
    R"(</ESMSpecTable></ESMSpec>)";

namespace {

// What a new object takes from its spec's model code: the number of weights its statistics of
// fit count, and whether its data are checked against the second minimum count too.
struct ModelFlags {
  int32_t parameters;
  uint8_t secondMinimum;
};
ModelFlags modelFlags(int32_t modelCode) {
  switch (modelCode) {
    case kEsmSimple:
      return {1, 0};
    case kEsmLinear:
      return {2, 1};
    case kEsmDouble:
      return {1, 1};
    case kEsmDampTrend:
    case kEsmAddWinters:
    case kEsmWinters:
    case kEsmBestS:
      return {3, 1};
    case kEsmSeasonal:
      return {2, 1};
    case kEsmMultSeasonal:
      return {2, 0};
    default:  // BEST, BESTN and unknown codes
      return {0, 0};
  }
}

// A model object with its engine data, pools, (when asked for) engine lock and its symbol, but
// no specification yet; null after a traced failure.
ModelObject* createObject(ExtensionHeader* header, const CreateSettings* settings) {
  ModelObject* object = moCreateEngineObject(header, settings, sizeof(EsmObjectData),
                                             esmDestroyObject, kEsmSourceObject);
  if (object == nullptr) return nullptr;
  auto* data = static_cast<EsmObjectData*>(object->modelData);
  EngineFrameworkData* fw = moExtFramework(header);
  data->normalWeights = moEngineModule(header)->normalWeights;
  data->pools = {moCreateEnginePool(fw->host, "ESMPrepare"),
                 moCreateEnginePool(fw->host, "ESMForecast")};
  bool ready = data->pools.prepare != nullptr && data->pools.forecast != nullptr;
  if (ready) ready = moCreateEngineLock(object, &data->engineLock) == 0;
  if (!ready) {
    esmDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, kMoNoMemory, kEsmSourceObject, __LINE__);
    return nullptr;
  }
  if (esmDeclareDependent(object) != 0) {  // traced by the framework
    esmDestroyObject(object, 0, 0, 0);
    return nullptr;
  }
  return object;
}

// Gives the object its own copy of the record (from the extension pool), the parameter count of
// its model, the codes reset restores, the table every prepare starts from, and the smoothing
// operations. 0, or -1 when memory fails.
int32_t adoptSpec(ModelObject* object, const SpecHeader* header) {
  const auto& record = *reinterpret_cast<const EsmSpecRecord*>(header);
  auto* data = static_cast<EsmObjectData*>(object->modelData);
  ModelPrivateState* state = moState(object);
  HostPool* pool = moExtFramework(state->extension)->pool;
  data->spec = rtPoolArray<EsmSpecRecord>(pool, 1);
  if (data->spec == nullptr) return kMoNoMemory;
  data->spec->header.pool = pool;
  data->spec->header.body = &data->spec->model;
  if (moCopySpecRecord(&record.header, &data->spec->header) != 0) return kMoNoMemory;
  data->spec->model = record.model;
  const EsmModel& model = data->spec->model;
  const ModelFlags flags = modelFlags(model.modelCode);
  state->modelSpecParameters = flags.parameters;
  state->limitBySecondMinimum = flags.secondMinimum;
  state->modelSpec = data->spec;
  data->specModelCode = model.modelCode;
  data->specTransformCode = model.transformCode;
  data->createdModel = model;
  esmInstallOperations(object->operations);
  return 0;
}

int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t /*seasonLength*/, SpecHeader** record,
                 HostMessageSink* sink) {
  EsmSpecRecord* read = nullptr;
  const int32_t status = specReadEsmSpec(parser, pool, encoding, text, bytes, &read, sink);
  *record = read != nullptr ? &read->header : nullptr;
  return status;
}

void freeSpec(SpecHeader* record) { specFreeEsmSpec(reinterpret_cast<EsmSpecRecord*>(record)); }

constexpr MoEngineDescription kSmoothingEngine = {
    .moduleName = "VXSORREL",
    .version = kEsmComponentVersion,
    .objectSource = kEsmSourceObject,
    .parseSource = kEsmSourceParse,
    .specKind = kSpecKindEsm,
    .defaultSpecText = kEsmDefaultSpecText,
    .readSpec = readSpec,
    .freeSpec = freeSpec,
    .createObject = createObject,
    .adoptSpec = adoptSpec,
    .destroyObject = esmDestroyObject,
    .normalWeightCount = kArmStandardWeightCount + 1,
    .fillNormalWeights = armStandardNormalWeights,
};

}  // namespace

extern "C" int32_t esmDestroyObject(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<ModelObject*>(object);
  if (auto* data = static_cast<EsmObjectData*>(model->modelData); data != nullptr) {
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    specFreeEsmSpec(data->spec);
    moReleasePool(data->pools.forecast);
    moReleasePool(data->pools.prepare);
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

ExtensionHeader* esmCreateExtension(HostServices* host, HostMessageSink* sink) {
  return moCreateEngineExtension(host, sink, &kSmoothingEngine);
}
