// The combination engine's extension and its object factory.
#include "engines/combine/combine_engine.h"

#include "engines/combine/combine_object.h"
#include "framework/engine_object.h"
#include "framework/status_trace.h"

namespace {

// Builds the engine's extension header and, through the interface block, its model objects.
// combineCreateExtension puts the three factory entries into the block; createFromRecord then
// makes an object, attaches its run state and lock, and installs the operations last. The text and
// parse entries only report that they are not allowed.
ModelObject* createFromRecord(ExtensionHeader* header, const void* spec,
                              const CreateSettings* settings) {
  try {
    CreateSettings copied{};
    // The settings are copied before the record is checked, because the trace of a null record
    // already uses the copy.
    moCopyCreateSettings(&copied, settings, moDefaultEncoding());
    if (spec == nullptr) {
      moTraceStatusExt(header, &copied, kMoBadArgument, kCombineSourceExtension, __LINE__);
      return nullptr;
    }
    ModelObject* object = moCreateEngineObject(header, &copied, sizeof(CombineObjectData),
                                               combineDestroyObject, kCombineSourceObject);
    if (object == nullptr) return nullptr;
    auto* data = static_cast<CombineObjectData*>(object->modelData);
    data->create = *static_cast<const CombineCreateRecord*>(spec);
    // The object's data owns this run state; combineDestroyObject deletes it.
    data->run = new CombineRunState;
    if (moCreateEngineLock(object, &data->engineLock) != 0) {
      // The destroy routine accepts a null lock, so it can take down this half-built object
      // together with its run state.
      combineDestroyObject(object, 0, 0, 0);
      moTraceStatusExt(header, &copied, kMoNoMemory, kCombineSourceObject, __LINE__);
      return nullptr;
    }
    ModelPrivateState* state = moState(object);
    // combineObjReset sets these same two values again, so a change here belongs there too.
    state->acceptsInputs = 1;
    state->options.notifyProgress = 0;
    combineInstallOperations(object->operations);
    return object;
  } catch (...) {
    // Exceptions stop here, and the caller sees a null object as for the other failures.
    return nullptr;
  }
}

ModelObject* createFromText(ExtensionHeader* header, int32_t, const void*, int64_t,
                            const CreateSettings* settings) {
  moTraceStatusExt(header, settings, kMoNotAllowed, kCombineSourceExtension, __LINE__);
  return nullptr;
}

int32_t parseSpec(ExtensionHeader* header, int32_t, const void*, int64_t,
                  const CreateSettings* settings, void** out) {
  if (out != nullptr) *out = nullptr;
  return moTraceStatusExt(header, settings, kMoNotAllowed, kCombineSourceExtension, __LINE__);
}

}  // namespace

ExtensionHeader* combineCreateExtension(HostServices* host, HostMessageSink* sink) {
  ExtensionHeader* header = nullptr;
  if (moExtCreate(host, sink, sizeof(ExtensionHeader), kCombineComponentVersion, "VXKESTREL",
                  &header) != 0)
    return nullptr;
  auto* block = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  block->createFromText = createFromText;
  block->createFromSpec = createFromRecord;
  block->parseSpec = parseSpec;
  return header;
}
