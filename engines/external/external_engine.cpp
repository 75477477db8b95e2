// The external-model engine's extension: its description for the framework's engine entries
// (EXTSpec reader, object factory, specification copy) and the entry that builds the header.
// A model object is created by the framework, given its engine data and lock, its own copy of
// the EXTSpec document, the dependent symbol "Y" and the engine's operations.
#include "engines/external/external_engine.h"

#include "engines/arima/series_transform.h"
#include "engines/external/external_object.h"
#include "framework/engine_entries.h"
#include "framework/engine_object.h"
#include "framework/spec_copy.h"
#include "framework/status_trace.h"
#include "runtime/pool_array.h"
#include "spec/ext_spec.h"

// Supplies the framework with a table of callbacks that read, free and adopt an EXTSpec and create
// and destroy the model object. Specifications pass through the framework as plain SpecHeader
// pointers, and the callbacks here convert them to and from ExtSpecRecord. createObject must come
// before adoptSpec, which stores its copy in the object's engine data.
const char kExtDefaultSpecText[] =
    R"(<EXTSpec version="1.0" label="External Model">)"
    R"(<EXTSpecTable method="WHITENOISE"/><RoleMap predict="PREDICT"/></EXTSpec>)";

namespace {

ModelObject* createObject(ExtensionHeader* header, const CreateSettings* settings) {
  ModelObject* object = moCreateEngineObject(header, settings, sizeof(ExtObjectData),
                                             extDestroyObject, kExtSourceObject);
  if (object == nullptr) return nullptr;
  auto* data = static_cast<ExtObjectData*>(object->modelData);
  if (moCreateEngineLock(object, &data->engineLock) != 0) {
    // Once the object exists, each failure path destroys it before returning null. The trace that
    // follows uses only the header and the settings, not the destroyed object.
    extDestroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, kMoNoMemory, kExtSourceObject, __LINE__);
    return nullptr;
  }
  moState(object)->acceptsInputs = 1;  // the handed-in series are role-3 variables
  if (extDeclareDependent(object) != 0) {
    extDestroyObject(object, 0, 0, 0);
    return nullptr;
  }
  return object;
}

// The cast relies on the header lying at the start of an ExtSpecRecord, so only records of this
// engine's kind may be passed.
int32_t adoptSpec(ModelObject* object, const SpecHeader* header) {
  const auto& record = *reinterpret_cast<const ExtSpecRecord*>(header);
  auto* data = static_cast<ExtObjectData*>(object->modelData);
  ModelPrivateState* state = moState(object);
  HostPool* pool = moExtFramework(state->extension)->pool;
  data->spec = rtPoolArray<ExtSpecRecord>(pool, 1);
  if (data->spec == nullptr) return kMoNoMemory;
  data->spec->header.pool = pool;
  data->spec->header.body = &data->spec->body;
  if (moCopySpecRecord(&record.header, &data->spec->header) != 0) return kMoNoMemory;
  // Set again after the copy, so that the header points to this object's own body whatever the
  // copy did with the pointer.
  data->spec->header.body = &data->spec->body;
  data->spec->body = record.body;
  // The specification and the operations are installed only once the copy is complete; an earlier
  // failure leaves both as they were.
  state->modelSpec = data->spec;
  extInstallOperations(object->operations);
  return 0;
}

int32_t readSpec(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes, int32_t /*seasonLength*/, SpecHeader** record,
                 HostMessageSink* sink) {
  // Starts as null so that *record is defined, possibly null, whatever status the reader returns.
  ExtSpecRecord* read = nullptr;
  const int32_t status = specReadExtSpec(parser, pool, encoding, text, bytes, &read, sink);
  *record = read != nullptr ? &read->header : nullptr;
  return status;
}

void freeSpec(SpecHeader* record) { specFreeExtSpec(reinterpret_cast<ExtSpecRecord*>(record)); }

// The extension is given this table's address; being static, it outlives the call.
constexpr MoEngineDescription kExternalEngine = {
    .moduleName = "VXLATTICE",
    .version = kExtComponentVersion,
    .objectSource = kExtSourceObject,
    .parseSource = kExtSourceExtension,
    .specKind = kSpecKindExt,
    .defaultSpecText = kExtDefaultSpecText,
    .readSpec = readSpec,
    .freeSpec = freeSpec,
    .createObject = createObject,
    .adoptSpec = adoptSpec,
    .destroyObject = extDestroyObject,
    .normalWeightCount = kArmStandardWeightCount + 1,
    .fillNormalWeights = armStandardNormalWeights,
};

}  // namespace

ExtensionHeader* extCreateExtension(HostServices* host, HostMessageSink* sink) {
  return moCreateEngineExtension(host, sink, &kExternalEngine);
}
