// The combination engine's model object as its callers open, close and feed it with sources.
#include "engines/combine/combine_client.h"

#include <string>

#include "framework/engine_extension.h"

// Drives a combination model object through its operation table for callers that keep the pointer
// themselves. That pointer is the shared state: null means create, non-null means reset, and
// destroying sets it back to null so that the next open creates afresh. Sources are added to an
// object that is already open.
CombineOpenResult combineOpenObject(ExtensionHeader* engine, const CombineCreateRecord& record,
                                    const CreateSettings& settings, ModelObject*& object,
                                    int32_t* resetStatus) {
  if (object != nullptr) {
    const int32_t status = object->operations->reset(object);
    if (resetStatus != nullptr) *resetStatus = status;
    return status < 0 ? CombineOpenResult::kResetFailed : CombineOpenResult::kReady;
  }
  if (engine == nullptr || engine->interfaceBlock == nullptr) return CombineOpenResult::kNotCreated;
  auto* block = static_cast<EngineInterfaceBlock*>(engine->interfaceBlock);
  object = block->createFromSpec(engine, &record, &settings);
  return object == nullptr ? CombineOpenResult::kNotCreated : CombineOpenResult::kReady;
}

void combineDestroyObject(ModelObject*& object) {
  // The caller's pointer is cleared before the destroy call, so it never refers to an object being
  // torn down.
  ModelObject* o = object;
  object = nullptr;
  if (o != nullptr && o->destroy != nullptr) o->destroy(o, 0, 0, 0);
}

int32_t combineAddSource(ModelObject* o, std::u16string_view name, size_t index,
                         MoVariable** variable) {
  ModelOperationTable& op = *o->operations;
  auto tryName = [&](std::u16string_view n) -> int32_t {
    const auto length = static_cast<int32_t>(n.size());
    int32_t status = op.declareSymbol(o, kMoRoleThird, n.data(), length);
    if (status == 0) status = op.addVariable(o, kMoRoleThird, n.data(), length, variable);
    if (status == 0) status = op.findSymbol(o, n.data(), length, *variable);
    return status;
  };
  const int32_t status = tryName(name);
  // Running out of memory is returned at once, since another name would not help. Other failures
  // retry under the fallback: index 0 becomes "_SOURCE1".
  if (status == 0 || status == -1) return status;
  std::u16string fallback = u"_SOURCE";
  for (char c : std::to_string(index + 1)) fallback.push_back(static_cast<char16_t>(c));
  return tryName(fallback);
}
