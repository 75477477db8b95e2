// Thunks of the stored-model, scoring, store and log paths' host services (host_service_calls.h).
#include "procs/statespace/frame/host_service_calls.h"

namespace ssm {
namespace {

// Looks up a host routine by group and slot, casts it to the service's own type and calls it with
// the arguments unchanged. When the lookup finds nothing, the answer is kMissing, or null where an
// IO object is returned, so a caller meets an absent service as an ordinary result. The two query
// functions at the end do not use the vector: they call through the operation pointer of the
// object itself and answer with a different code when there is none.
constexpr auto kMissing = static_cast<int32_t>(kHostServiceMissing);

// The routine in slot `slot` of group `group`, with the group marked as used; null when the host
// offers no such group. The host sizes each table it offers for every slot of this interface.
template <class Fn>
Fn slotOf(HostVector* vector, int group, int slot) {
  // groupCount is compared before groups[group] is read, so a short vector is not indexed past its
  // end: with a groupCount of 3, group 3 already gives null.
  if (vector == nullptr || vector->groups == nullptr || group >= vector->groupCount ||
      vector->groups[group] == nullptr)
    return nullptr;
  // Marked only once the group is known to exist; a host vector without a `used` table is served
  // all the same.
  if (vector->used != nullptr) vector->used[group] = 1;
  // Nothing checks the cast, so Fn has to match the routine of exactly this slot. A null slot
  // comes back as null, which the callers treat like a missing group.
  return reinterpret_cast<Fn>(vector->groups[group][slot]);
}

}  // namespace

int32_t hostNameModule(HostVector* vector, int32_t number, const char* name, int32_t flag) {
  auto fn = slotOf<HostNameModuleFn>(vector, kSvcGroupMessages, kSvcSlotNameModule);
  return fn != nullptr ? fn(number, name, flag) : kMissing;
}

int32_t hostStepFinish(HostVector* vector, ProcHost* host, int32_t code) {
  auto fn = slotOf<HostStepFinishFn>(vector, kSvcGroupMessages, kSvcSlotStepFinish);
  return fn != nullptr ? fn(host, code) : kMissing;
}

int32_t hostPrintNumber(HostVector* vector, void* object, int64_t value, int32_t width,
                        int32_t code, int32_t flags) {
  auto fn = slotOf<HostPrintNumberFn>(vector, kSvcGroupSteps, kSvcSlotPrintNumber);
  return fn != nullptr ? fn(object, value, width, code, flags) : kMissing;
}

HostIoObject* hostCreateIo(HostVector* vector, int32_t kind) {
  auto fn = slotOf<HostCreateIoFn>(vector, kSvcGroupSteps, kSvcSlotCreateIo);
  return fn != nullptr ? fn(kind) : nullptr;
}

int32_t hostLogIo(HostVector* vector) {
  auto fn = slotOf<HostLogIoFn>(vector, kSvcGroupSteps, kSvcSlotLogIo);
  return fn != nullptr ? fn() : kMissing;
}

int32_t hostDefaultLibrary(HostVector* vector, void* handle, char* library, int32_t first,
                           int32_t second) {
  auto fn = slotOf<HostDefaultLibraryFn>(vector, kSvcGroupLibraryNames, kSvcSlotDefaultLibrary);
  return fn != nullptr ? fn(handle, library, first, second) : kMissing;
}

int32_t hostCmpInitHolder(HostVector* vector, HostProgramHolder* holder) {
  auto fn = slotOf<HostCmpInitHolderFn>(vector, kSvcGroupCompilerServices, kSvcSlotCmpInitHolder);
  return fn != nullptr ? fn(holder) : kMissing;
}

int32_t hostCmpSaveProgram(HostVector* vector, HostCompiler* compiler, int32_t zero,
                           ItemStoreService* store, ItemStoreStream* entry, int32_t flag) {
  auto fn = slotOf<HostCmpSaveProgramFn>(vector, kSvcGroupCompilerServices, kSvcSlotCmpSaveProgram);
  return fn != nullptr ? fn(compiler, zero, store, entry, flag) : kMissing;
}

int32_t hostCmpListCollect(HostVector* vector, HostSymbolList* list, int32_t* count,
                           HostCompiler* compiler) {
  auto fn = slotOf<HostCmpListCollectFn>(vector, kSvcGroupCompilerServices, kSvcSlotCmpListCollect);
  return fn != nullptr ? fn(list, count, compiler) : kMissing;
}

int64_t sspHostObjectQuery(HostIoObject* object, int64_t argument) {
  if (object == nullptr || object->query == nullptr)
    return static_cast<int64_t>(kHostServiceNotHandled);
  return object->query(object, argument);
}

int64_t sspHostJournalQuery(HostMessageSink* journal, int64_t argument) {
  if (journal == nullptr || journal->query == nullptr)
    return static_cast<int64_t>(kHostServiceNotHandled);
  return journal->query(journal, argument);
}

}  // namespace ssm
