// The ARIMA engine's extension: its entry, factories and destroy. A model object is created by
// the framework, given its pools, engine data and lock, then its own specification (parsed from
// text or copied from a record), its declared symbols and the ARIMA operations.
#include "engines/arima/arima_engine.h"

#include <string_view>

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_spec.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/series_transform.h"
#include "framework/engine_object.h"
#include "framework/model_object.h"
#include "framework/status_trace.h"
#include "runtime/messages.h"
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

constexpr int32_t kEngineHeaderBytes = sizeof(ExtensionHeader);
constexpr int32_t kObjectRecordBytes = sizeof(ModelObject);

int32_t traceExt(ExtensionHeader* header, const CreateSettings* settings, int32_t status,
                 const char* source, int line) {
  return moTraceStatusExt(header, settings, status, source, line);
}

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
  ModelObject* object = nullptr;
  if (moCreate(header, kObjectRecordBytes, settings, &object) != 0) return nullptr;
  ModelPrivateState* state = moState(object);
  EngineFrameworkData* fw = moExtFramework(header);
  auto* data = rtPoolArray<ArimaObjectData>(fw->pool, 1);
  if (data == nullptr) {
    moDestroy(object);
    traceExt(header, settings, kMoNoMemory, kArmSourceObject, __LINE__);
    return nullptr;
  }
  object->modelData = data;
  object->destroy = armDestroyObject;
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
    traceExt(header, settings, kMoNoMemory, kArmSourceObject, __LINE__);
    return nullptr;
  }
  state->acceptsInputs = 1;
  return object;
}

// Gives the object its specification from a parsed record, declares the symbols and installs
// the operations. 0, or the status to fail the creation with.
int32_t completeObject(ModelObject* object, const ArimaxSpecRecord& record, int32_t seasonLength) {
  ArimaObjectData* data = static_cast<ArimaObjectData*>(object->modelData);
  ModelPrivateState* state = moState(object);
  const int32_t converted = armSpecFromRecord(data->pools.spec, record, seasonLength, &data->spec);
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

// Reads spec text into a record from the pool: 0, -17 (does not parse) or -14 (another kind).
int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t seasonLength, ArimaxSpecRecord** record) {
  if (specReadArimaxSpec(parser, pool, encoding, text, bytes, seasonLength, record) != 0 ||
      *record == nullptr) {
    return kMoSpecParseFailed;
  }
  if ((*record)->header.kind != kSpecKindArimax) {
    specFreeArimaxSpec(*record);
    *record = nullptr;
    return kMoWrongSpecKind;
  }
  return 0;
}

// A model object from spec text in the given encoding (`bytes` bytes long).
ModelObject* createFromText(ExtensionHeader* header, const XmlSupport* parser, int32_t encoding,
                            const void* text, int64_t bytes, const CreateSettings* settings) {
  ModelObject* object = createObject(header, settings);
  if (object == nullptr) return nullptr;
  ArimaObjectData* data = static_cast<ArimaObjectData*>(object->modelData);
  const int32_t seasonLength = moState(object)->settings.seasonLength;
  ArimaxSpecRecord* record = nullptr;
  int32_t status = readSpec(parser, data->pools.spec, encoding, text, bytes, seasonLength, &record);
  if (status == 0) {
    status = completeObject(object, *record, seasonLength);
    specFreeArimaxSpec(record);  // the object keeps its own form of it
  }
  if (status != 0) {
    armDestroyObject(object, 0, 0, 0);
    traceExt(header, settings, status, kArmSourceObject, __LINE__);
    return nullptr;
  }
  return object;
}

}  // namespace

ExtensionHeader* armCreateExtension(HostServices* host, HostMessageSink* sink) {
  ExtensionHeader* header = nullptr;
  if (moExtCreate(host, sink, kEngineHeaderBytes, kArmComponentVersion, "VXGARNET", &header) != 0) {
    return nullptr;
  }
  HostPool* pool = moExtFramework(header)->pool;
  auto* module = rtPoolArray<ArimaModuleData>(pool, 1);
  double* weights = rtPoolArray<double>(pool, kArmStandardWeightCount + 1);
  if (module == nullptr || weights == nullptr) {
    if (sink != nullptr) {
      rtReportStatus(sink, kMoSeverityError, static_cast<int32_t>(kHostStatusNoMemory));
    }
    moExtDestroy(header);
    return nullptr;
  }
  armNormalWeights(kArmStandardWeightCount, kArmStandardNodesPerSd, weights);
  module->normalWeights = weights;
  header->engineData = module;
  auto* block = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  block->createFromText = armCreateFromText;
  block->createFromSpec = armCreateFromSpec;
  block->parseSpec = armParseSpecText;
  header->destroy = armModuleDestroy;
  return header;
}

extern "C" int32_t armModuleDestroy(ExtensionHeader* header) { return moExtDestroy(header); }

extern "C" int32_t armParseSpecText(ExtensionHeader* header, int32_t encoding, const void* text,
                                    int64_t length, const CreateSettings* settings, void** out) {
  try {
    if (out != nullptr) *out = nullptr;
    const XmlSupport* parser = moExtGetParser(header);
    if (parser == nullptr)
      return traceExt(header, settings, kMoNoService, kArmSourceParse, __LINE__);
    if (out == nullptr)
      return traceExt(header, settings, kMoBadArgument, kArmSourceParse, __LINE__);
    if (encoding < 0) encoding = moDefaultEncoding();
    const int32_t seasonLength = settings != nullptr ? settings->seasonLength : 0;
    ArimaxSpecRecord* record = nullptr;
    const int32_t status = readSpec(parser, moExtFramework(header)->pool, encoding, text, length,
                                    seasonLength, &record);
    if (status != 0) return traceExt(header, settings, status, kArmSourceParse, __LINE__);
    *out = record;
    return 0;
  } catch (...) {
    return kMoNoMemory;
  }
}

extern "C" ModelObject* armCreateFromText(ExtensionHeader* header, int32_t encoding,
                                          const void* text, int64_t length,
                                          const CreateSettings* settings) {
  try {
    const XmlSupport* parser = moExtGetParser(header);
    if (parser == nullptr || text == nullptr || length < 0) return nullptr;
    if (encoding < 0) encoding = moDefaultEncoding();
    CreateSettings copied{};
    moCopyCreateSettings(&copied, settings, encoding);
    const int64_t bytes = encoding == kEncodingUtf16 ? 2 * length : length;
    return createFromText(header, parser, encoding, text, bytes, &copied);
  } catch (...) {
    return nullptr;
  }
}

extern "C" ModelObject* armCreateFromSpec(ExtensionHeader* header, const void* spec,
                                          const CreateSettings* settings) {
  try {
    const auto* record = static_cast<const ArimaxSpecRecord*>(spec);
    if (record != nullptr && record->header.kind != kSpecKindArimax) {
      traceExt(header, settings, kMoBadArgument, kArmSourceObject, __LINE__);
      return nullptr;
    }
    CreateSettings copied{};
    moCopyCreateSettings(&copied, settings, moDefaultEncoding());
    if (record == nullptr) {
      const XmlSupport* parser = moExtGetParser(header);
      if (parser == nullptr) return nullptr;
      const std::string_view text(kArmDefaultSpecText);
      return createFromText(header, parser, kEncodingUtf8, text.data(),
                            static_cast<int64_t>(text.size()), &copied);
    }
    ModelObject* object = createObject(header, &copied);
    if (object == nullptr) return nullptr;
    const int32_t status = completeObject(object, *record, copied.seasonLength);
    if (status != 0) {
      armDestroyObject(object, 0, 0, 0);
      traceExt(header, &copied, status, kArmSourceObject, __LINE__);
      return nullptr;
    }
    return object;
  } catch (...) {
    return nullptr;
  }
}
