// The intermittent demand engine's extension: entry, factories, parse entry and the
// intermittency test. A model object is created by the framework, given its engine data and
// lock, its own copy of the IDMSpec document, the dependent symbol "Y" and the engine's
// operations.
#include "engines/idm/idm_engine.h"

#include <cmath>
#include <limits>

#include "engines/arima/series_transform.h"
#include "engines/idm/idm_object.h"
#include "framework/engine_entries.h"
#include "framework/engine_object.h"
#include "framework/model_options.h"
#include "framework/spec_copy.h"
#include "framework/status_trace.h"
#include "runtime/messages.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "spec/esm_spec.h"
#include "spec/spec_records.h"

// The pieces are joined with nothing between them, so a piece that goes on with a tag's attributes
// must start with a space. The text holds one smoothing spec each for INTERVAL, SIZE and ADEM.
const char kIdmDefaultSpecText[] =
    R"(<IDMSpec version="1.0" name="IDMBEST" systemLabel="Best Method">)"
    R"(<IDMSpecTable modelCode="BEST" selectionCode="RMSE" noEstimate="0" specified="0")"
    R"( base="." name="IDMBEST">)"
    R"(<ExtendedDescription type="IDM" source="VXTAMBER"/>)"
    R"(<ESMSpec version="1.0"><ExtendedDescription type="UNKNOWN" source="VXTAMBER"/>)"
    R"(<ESMSpecTable component="INTERVAL" modelCode="BESTN" selectionCode="RMSE" noEstimate="0")"
    R"( stability="1" systemLabel="Best Nonseasonal Smoothing Method">)"
    R"(<ESMTransform code="AUTO" parameter="0.00" option="MEAN"/></ESMSpecTable></ESMSpec>)"
    R"(<ESMSpec version="1.0"><ExtendedDescription type="UNKNOWN" source="VXTAMBER"/>)"
    R"(<ESMSpecTable component="SIZE" modelCode="BESTN" selectionCode="RMSE" noEstimate="0")"
    R"( stability="1" systemLabel="Best Nonseasonal Smoothing Method">)"
    R"(<ESMTransform code="AUTO" parameter="0.00" option="MEAN"/></ESMSpecTable></ESMSpec>)"
    R"(<ESMSpec version="1.0"><ExtendedDescription type="UNKNOWN" source="VXTAMBER"/>)"
    R"(<ESMSpecTable component="ADEM" modelCode="BESTN" selectionCode="RMSE" noEstimate="0")"
    R"( stability="1" systemLabel="Best Nonseasonal Smoothing Method">)"
    R"(<ESMTransform code="AUTO" parameter="0.00" option="MEAN"/></ESMSpecTable></ESMSpec>)"
    R"(</IDMSpecTable></IDMSpec>)";

namespace {

constexpr int32_t kEncodingUtf16 = 25;

// Every failure after the object exists goes through idmDestroyObject, which therefore has to cope
// with an object that has no lock, run or spec yet.
ModelObject* createObject(ExtensionHeader* header, const CreateSettings* settings) {
  ModelObject* object = moCreateEngineObject(header, settings, sizeof(IdmObjectData),
                                             idmDestroyObject, kIdmSourceObject);
  if (object == nullptr) return nullptr;
  auto* data = static_cast<IdmObjectData*>(object->modelData);
  // Zero is a valid base level, so "not set" has to be the missing value.
  data->baseOption = kRtMissing;
  data->baseUsed = kRtMissing;
  if (moCreateEngineLock(object, &data->engineLock) != 0) {
    idmDestroyObject(object, 0, 0, 0);
    // The object is already gone, so the status is reported through the header and settings.
    moTraceStatusExt(header, settings, kMoNoMemory, kIdmSourceObject, __LINE__);
    return nullptr;
  }
  // Status messages are always issued: the notification switch starts off.
  moState(object)->options.notifyProgress = 0;
  if (idmDeclareDependent(object) != 0) {
    idmDestroyObject(object, 0, 0, 0);
    return nullptr;
  }
  return object;
}

int32_t adoptSpec(ModelObject* object, const SpecHeader* header) {
  // The kind is not checked here: the header must be the start of an IdmSpecRecord, so a smoothing
  // record from readSpec must be turned away before this call.
  const auto& record = *reinterpret_cast<const IdmSpecRecord*>(header);
  auto* data = static_cast<IdmObjectData*>(object->modelData);
  ModelPrivateState* state = moState(object);
  HostPool* pool = moExtFramework(state->extension)->pool;
  // Stored in the object's data before anything else can fail, so that idmDestroyObject frees a
  // half-made copy.
  data->spec = rtPoolArray<IdmSpecRecord>(pool, 1);
  if (data->spec == nullptr) return kMoNoMemory;
  data->spec->header.pool = pool;
  // The body must point at the copy's own model; the caller's record may be freed while the object
  // lives on.
  data->spec->header.body = &data->spec->model;
  if (moCopySpecRecord(&record.header, &data->spec->header) != 0) return kMoNoMemory;
  data->spec->base = record.base;
  data->spec->baseGiven = record.baseGiven;
  data->spec->componentCount = record.componentCount;
  data->spec->model = record.model;
  state->modelSpec = data->spec;
  // Comes last, so a failed copy leaves the object's operations as they were.
  idmInstallOperations(object->operations);
  return 0;
}

// Reads IDMSpec text. Smoothing specification text is read as what it is, so that the caller
// learns that it gave a document of another kind (-14) rather than one that does not parse.
// The smoothing document's own reader reports what it refuses or skips, so the IDMSpec reader
// reports nothing for it.
int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t /*seasonLength*/, SpecHeader** record,
                 HostMessageSink* sink) {
  // The IDMSpec reader still runs on smoothing text, only without a sink. Its status is what the
  // caller gets if the smoothing reader fails too.
  const bool smoothing = specDetectDocument(parser, encoding, text, bytes) == kSpecKindEsm;
  IdmSpecRecord* read = nullptr;
  const int32_t status =
      specReadIdmSpec(parser, pool, encoding, text, bytes, &read, smoothing ? nullptr : sink);
  *record = read != nullptr ? &read->header : nullptr;
  if (status == 0 || !smoothing) return status;
  EsmSpecRecord* other = nullptr;
  if (specReadEsmSpec(parser, pool, encoding, text, bytes, &other, sink) != 0) return status;
  *record = &other->header;
  return 0;
}

void freeSpec(SpecHeader* record) {
  // The kind picks the matching release, since readSpec can return either record. A null record
  // goes on to specFreeIdmSpec, which has to accept it.
  if (record != nullptr && record->kind == kSpecKindEsm) {
    specFreeEsmSpec(reinterpret_cast<EsmSpecRecord*>(record));
    return;
  }
  specFreeIdmSpec(reinterpret_cast<IdmSpecRecord*>(record));
}

// idmCreateExtension passes this by address; static storage keeps it valid for as long as an
// extension may refer to it.
constexpr MoEngineDescription kIntermittentEngine = {
    .moduleName = "VXTAMBER",
    .version = kIdmComponentVersion,
    .objectSource = kIdmSourceObject,
    .parseSource = kIdmSourceExtension,
    .specKind = kSpecKindIdm,
    .defaultSpecText = kIdmDefaultSpecText,
    .readSpec = readSpec,
    .freeSpec = freeSpec,
    .createObject = createObject,
    .adoptSpec = adoptSpec,
    .destroyObject = idmDestroyObject,
    .normalWeightCount = kArmStandardWeightCount + 1,
    .fillNormalWeights = armStandardNormalWeights,
};

// Parsing counts the text's length in characters, as creating from text does: UTF-16 text of
// n characters is 2n bytes for the reader.
int32_t parseSpec(ExtensionHeader* header, int32_t encoding, const void* text, int64_t length,
                  const CreateSettings* settings, void** out) {
  if (encoding == kEncodingUtf16) {
    // Checked before doubling, because signed overflow is undefined. 100 characters become 200
    // bytes; for other encodings the length passes through unchanged, negative or not.
    if (length < 0 || length > std::numeric_limits<int64_t>::max() / 2) return kMoBadArgument;
    length *= 2;
  }
  return moEngineParseSpec(header, encoding, text, length, settings, out);
}

}  // namespace

// What the engine data owns is released before the data itself, and moDestroy takes the object
// last. The lock is tested because creation can fail before there is one.
extern "C" int32_t idmDestroyObject(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<ModelObject*>(object);
  if (auto* data = static_cast<IdmObjectData*>(model->modelData); data != nullptr) {
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    delete data->run;
    data->run = nullptr;
    specFreeIdmSpec(data->spec);
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

// Failures of the analysis are not returned: the status is still 0, with medianInterval missing
// and intermittent 0. Only a null query or a count beyond 32 bits gives another status.
extern "C" int32_t idmTestIntermittency(ExtensionHeader* header, IntermittencyQuery* query) {
  (void)header;
  if (query == nullptr) return kMoBadArgument;
  IntermittencyQuery& q = *query;
  if (q.count > std::numeric_limits<int32_t>::max()) return kMoNotAllowed;
  // The outputs get their defaults before the first early return, so a caller can read them
  // whenever the status is 0.
  q.baseUsed = q.base;
  q.medianInterval = kRtMissing;
  q.intermittent = 0;
  TimeInterval interval{};
  interval.domain = q.domain;
  interval.kind = static_cast<uint8_t>(q.intervalKind & 0xFF);
  interval.multiplier = q.multiplier;
  interval.shift = q.shift;
  interval.workdays = static_cast<uint8_t>(q.workdays & 0xFF);
  for (int32_t d = 0; d < 7; ++d) interval.weekend[d] = q.weekend[d];
  DemandSeries* demand = nullptr;
  if (idmDemandCreate(&interval, q.alignment, q.seasonLength, &demand) != 0) return 0;
  const int32_t status =
      q.values == nullptr || q.count < 1
          ? kIdmDemandBadArgument
          : idmDemandAnalyse(demand, q.count, q.values, q.times, nullptr, q.base, 0, 0);
  // After the analysis, baseUsed holds the base it settled on, such as the automatic one when
  // q.base is missing, or 0 if there is still none.
  q.baseUsed = rtIsMissing(demand->base) ? 0.0 : demand->base;
  // Accepts kIdmDemandOk and the two positive statuses about an empty holdout or back span;
  // negative ones leave the defaults.
  if (status >= 0 && status <= 3) {
    double median = kRtMissing;
    // Holdout and back are 0 above, so this span is the whole series. The status can be ignored
    // because median stays missing on failure.
    idmDemandMeasure(demand, kIdmSpanFitHoldout, &median);
    if (!rtIsMissing(median)) {
      q.medianInterval = median;
      // The threshold is inclusive and at least two demands are needed: threshold 2 and median 2
      // with 3 demands give 1, with a single demand 0.
      q.intermittent = q.threshold <= median && demand->fitDemands >= 2 ? 1 : 0;
    }
  }
  idmDemandFree(&demand);
  return 0;
}

// The record is the one idmCreateExtension stores; a header without an engine module gives null.
const IntermittencyTest* idmIntermittencyTest(ExtensionHeader* header) {
  const MoEngineModule* module = moEngineModule(header);
  return module != nullptr ? static_cast<const IntermittencyTest*>(module->engineRecord) : nullptr;
}

ExtensionHeader* idmCreateExtension(HostServices* host, HostMessageSink* sink) {
  ExtensionHeader* header = moCreateEngineExtension(host, sink, &kIntermittentEngine);
  if (header == nullptr) return nullptr;
  auto* test = rtPoolArray<IntermittencyTest>(moExtFramework(header)->pool, 1);
  if (test == nullptr) {
    if (sink != nullptr)
      rtReportStatus(sink, kMoSeverityError, static_cast<int32_t>(kHostStatusNoMemory));
    // The whole extension is given up, so a caller never holds one without its test record.
    moExtDestroy(header);
    return nullptr;
  }
  test->test = idmTestIntermittency;
  // moEngineModule hands out a pointer to const, hence the cast for this one write during
  // creation.
  const_cast<MoEngineModule*>(moEngineModule(header))->engineRecord = test;
  // Replaces the parse entry once the framework has built the interface block. moEngineParseSpec
  // takes bytes, so without parseSpec in front UTF-16 text would be read only to its half.
  static_cast<EngineInterfaceBlock*>(header->interfaceBlock)->parseSpec = parseSpec;
  return header;
}
