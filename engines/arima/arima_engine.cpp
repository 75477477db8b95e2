// The ARIMA engine's extension: its entry, factories and destroy. A model object is created by
// the framework, given its pools, engine data and lock, then its own specification (parsed from
// text or copied from a record), its declared symbols and the ARIMA operations.
#include "engines/arima/arima_engine.h"

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_spec.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/series_transform.h"
#include "framework/engine_entries.h"
#include "framework/engine_object.h"
#include "framework/model_object.h"
#include "framework/status_trace.h"
#include "runtime/pool_array.h"
#include "spec/arimax_spec.h"

const char kArmDefaultSpecText[] =
    R"(<ARIMAXSpec version="1.0" name="AIRLINE" systemLabel="ARIMA:  Y ~ D = (1,s)  Q = ((1)(1)s)   NOINT">)"
    R"(<ExtendedDescription type="ARIMA" source="VX-ZEB"/>)"
    R"(<ARIMAXTable constValue="0" parmSet="0" noIntercept="1">)"
    R"(<EstimationOptions method="ML" noest="0" converge="0.0001" delta="0.0001" gridval="0.005")"
    R"( maxiter="150" nols="0" nostable="0" singular="1E-7"/>)"
    R"(<DependentInfo symbol="Y"/>)"
    R"(<DelayDifference delay="0" numFactors="2">)"
    R"(<DifferenceOrder index="0" value="1"/><DifferenceOrder index="1" value="S"/>)"
    R"(</DelayDifference>)"
    R"(<Filter numPolynomials="2" type="MA">)"
    R"(<Polynomial index="0" type="SIMPLE" numCoefficients="1">)"
    R"(<Coefficient index="0" degree="1" coefficient="."/></Polynomial>)"
    R"(<Polynomial index="1" type="SEASONAL" numCoefficients="1">)"
    R"(<Coefficient index="0" degree="1" coefficient="."/></Polynomial>)"
    R"(</Filter></ARIMAXTable></ARIMAXSpec>)";

namespace {

// The destroy of an ARIMA object: its engine data, then the framework's part.
int32_t armDestroyObject(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<ModelObject*>(object);
  if (auto* data = static_cast<ArimaObjectData*>(model->modelData); data != nullptr) {
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    moReleasePool(data->pools.work);
    moReleasePool(data->pools.forecast);
    moReleasePool(data->pools.fit);
    moReleasePool(data->pools.prepare);
    moReleasePool(data->pools.spec);  // the specification and its model
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

// A model object with its engine data, pools and (when asked for) engine lock, but no
// specification yet; null after a traced failure.
ModelObject* createObject(ExtensionHeader* header, const CreateSettings* settings) {
  ModelObject* object = moCreateEngineObject(header, settings, sizeof(ArimaObjectData),
                                             armDestroyObject, kArmSourceObject);
  if (object == nullptr) return nullptr;
  auto* data = static_cast<ArimaObjectData*>(object->modelData);
  EngineFrameworkData* fw = moExtFramework(header);
  HostServices* host = fw->host;
  data->pools = {moCreateEnginePool(host, "ARMSpec"), moCreateEnginePool(host, "ARMPrepare"),
                 moCreateEnginePool(host, "ARMFit"), moCreateEnginePool(host, "ARMForecast"),
                 moCreateEnginePool(host, "ARMWork")};
  bool ready = data->pools.spec != nullptr && data->pools.prepare != nullptr &&
               data->pools.fit != nullptr && data->pools.forecast != nullptr &&
               data->pools.work != nullptr;
  if (ready) ready = moCreateEngineLock(object, &data->engineLock) == 0;
  if (!ready) {
    armDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, kMoNoMemory, kArmSourceObject, __LINE__);
    return nullptr;
  }
  moState(object)->acceptsInputs = 1;
  return object;
}

// Gives the object its specification from a parsed record (converted into the object's own
// form, with the season length of its settings), declares the symbols and installs the
// operations. 0, or the status to fail the creation with.
int32_t adoptSpec(ModelObject* object, const SpecHeader* header) {
  const auto& record = *reinterpret_cast<const ArimaxSpecRecord*>(header);
  ArimaObjectData* data = static_cast<ArimaObjectData*>(object->modelData);
  ModelPrivateState* state = moState(object);
  const int32_t converted =
      armSpecFromRecord(data->pools.spec, record, state->settings.seasonLength, &data->spec);
  if (converted == kArmSpecIncomplete) return kMoBadArgument;
  if (converted != kArmStatusOk) return kMoNoMemory;
  armInstallOperations(object->operations);  // armObjectData recognises the object by them
  const int32_t status = armDeclareSpecSymbols(object);
  if (status != 0) return status;
  const ArimaModel& model = *data->spec->model;
  state->modelSpecParameters =
      static_cast<int32_t>(armParameterCount(model.dependent, model.inputCount, model.inputs));
  state->modelSpec = data->spec;
  data->options = data->spec->options;
  return 0;
}

int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t seasonLength, SpecHeader** record, HostMessageSink* sink) {
  ArimaxSpecRecord* read = nullptr;
  const int32_t status =
      specReadArimaxSpec(parser, pool, encoding, text, bytes, seasonLength, &read, sink);
  *record = read != nullptr ? &read->header : nullptr;
  return status;
}

void freeSpec(SpecHeader* record) {
  specFreeArimaxSpec(reinterpret_cast<ArimaxSpecRecord*>(record));
}

constexpr MoEngineDescription kArimaEngine = {
    .moduleName = "VXGARNET",
    .version = kArmComponentVersion,
    .objectSource = kArmSourceObject,
    .parseSource = kArmSourceParse,
    .specKind = kSpecKindArimax,
    .defaultSpecText = kArmDefaultSpecText,
    .readSpec = readSpec,
    .freeSpec = freeSpec,
    .createObject = createObject,
    .adoptSpec = adoptSpec,
    .destroyObject = armDestroyObject,
    .normalWeightCount = kArmStandardWeightCount + 1,
    .fillNormalWeights = armStandardNormalWeights,
};

}  // namespace

ExtensionHeader* armCreateExtension(HostServices* host, HostMessageSink* sink) {
  return moCreateEngineExtension(host, sink, &kArimaEngine);
}
