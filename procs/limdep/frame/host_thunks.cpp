// The procedure's calls into the host's service tables, each marking its group used first.
#include "procs/limdep/frame/host_thunks.h"

#include <atomic>

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/text_services.h"
#include "statespace/vector_kernels.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_services_abi.h"

namespace limdep {

// Forwards the procedure's requests to entries of the host's records, except for name comparison,
// collation and the sweep, which run on the procedure's own routines. Each wrapper marks its
// service group before anything else, so a group counts as used even when the service turns out to
// be absent. A null host or entry is answered with a fallback that suits the return type: a null
// pointer, an error status, a negative length or a zero time. Other arguments are mostly passed on
// unchecked. Marking itself does nothing until a host vector with a used table is kept.
void ldvMarkServiceGroup(int32_t group) {
  HostVector* vector = procs::procKeptHostVector();
  // The group number indexes the used table directly, so a number outside 0 to groupCount - 1 has
  // to be turned away here.
  if (vector == nullptr || vector->used == nullptr || group < 0 || group >= vector->groupCount)
    return;
  // Workers mark the same groups at once: an atomic store keeps that well defined.
  std::atomic_ref<uint8_t>(vector->used[group]).store(1, std::memory_order_relaxed);
}

HostWaitObject* hostCreateEvent(HostServices* host, const void* record32) {
  ldvMarkServiceGroup(kLdvGroupGeneral);
  if (host == nullptr || host->createWaitObject == nullptr) return nullptr;
  return host->createWaitObject(host, record32);
}

void hostYield(HostServices* host) {
  ldvMarkServiceGroup(kLdvGroupGeneral);
  if (host != nullptr && host->yield != nullptr) host->yield(host);
}

int64_t hostWaitEvents(HostContext* context, int64_t count, HostWaitObject* const* objects,
                       int64_t timeoutMs) {
  ldvMarkServiceGroup(kLdvGroupGeneral);
  // No index into the objects can equal count, so this fallback cannot be taken for one of them.
  if (context == nullptr || context->waitAny == nullptr) return count;
  return context->waitAny(context, count, objects, 0, timeoutMs);
}

HostThread* hostStartThread(HostServices* host, const HostThreadStart* start) {
  ldvMarkServiceGroup(kLdvGroupGeneral);
  if (host == nullptr || host->startThread == nullptr) return nullptr;
  return host->startThread(host, start);
}

int32_t hostLoadBridge(ProcHost* host, const char* name, int32_t major, int32_t minor,
                       void** handle, int32_t flags) {
  ldvMarkServiceGroup(kLdvGroupGeneral);
  // On this path the handle is not written, so a caller must look at the status before using it.
  if (host == nullptr || host->loadInterfaceBridge == nullptr) return 1;
  return host->loadInterfaceBridge(host, name, major, minor, handle, flags);
}

int32_t hostFindBridgeEntry(ProcHost* host, void* handle, void** entry) {
  ldvMarkServiceGroup(kLdvGroupGeneral);
  if (host == nullptr || host->findBridgeEntry == nullptr) return 1;
  return host->findBridgeEntry(host, handle, entry);
}

HostPool* hostCreatePool(HostServices* host, const void* attributes24, const char* name) {
  ldvMarkServiceGroup(kLdvGroupSteps);
  if (host == nullptr || host->createPool == nullptr) return nullptr;
  // The third argument is always null; callers can choose only the attributes and the name.
  return host->createPool(host, attributes24, nullptr, name);
}

int32_t hostQueryAttribute(ProcDataSet* data, int32_t attribute, const int32_t* variables,
                           int32_t* values, int32_t count) {
  ldvMarkServiceGroup(kLdvGroupSteps);
  // There is no host parameter here, so the entry is looked up in the kept vector's group table.
  // The vector, the table, the group's index and its own table are each checked before the slot is
  // read.
  HostVector* vector = procs::procKeptHostVector();
  if (vector == nullptr || vector->groups == nullptr || kLdvGroupSteps >= vector->groupCount ||
      vector->groups[kLdvGroupSteps] == nullptr)
    return static_cast<int32_t>(kHostServiceMissing);
  // The slot is untyped, so the cast has to agree with the signature the host really uses; the
  // compiler cannot check it.
  auto fn = reinterpret_cast<HostQueryAttributeFn>(
      vector->groups[kLdvGroupSteps][kSvcSlotQueryAttribute]);
  return fn != nullptr ? fn(data, attribute, variables, values, count)
                       : static_cast<int32_t>(kHostServiceMissing);
}

int32_t hostGetSystemOptionValue(ProcHost* host, const char* name, double* value) {
  ldvMarkServiceGroup(kLdvGroupSteps);
  // The fallback status leaves value as the caller set it, so a default stored beforehand
  // survives.
  if (host == nullptr || host->systemOptionNumber == nullptr) return 1;
  return host->systemOptionNumber(host, name, value);
}

int64_t hostGetSystemOptionText(ProcHost* host, const char* name, char* buffer, int64_t size) {
  ldvMarkServiceGroup(kLdvGroupSteps);
  // A negative result keeps a missing service apart from an option whose text has length 0.
  if (host == nullptr || host->systemOptionText == nullptr) return -1;
  return host->systemOptionText(host, name, buffer, size);
}

void hostNormalizeName(ProcHost* host, char* name, int64_t length) {
  ldvMarkServiceGroup(kLdvGroupSteps);
  // The name is changed in place, so a null or empty one is left alone without calling the host.
  if (host == nullptr || host->normalizeName == nullptr || name == nullptr || length <= 0) return;
  host->normalizeName(host, name, length);
}

int32_t hostParseStatements(ProcHost* host, const ProcGrammar* grammar, ProcStatement** first) {
  ldvMarkServiceGroup(kLdvGroupParser);
  if (host == nullptr || host->parseStatements == nullptr) return kProcStatusStatementError;
  return host->parseStatements(host, grammar, first);
}

int32_t hostSpillOpen(ProcHost* host, HostUtilityFile** out) {
  ldvMarkServiceGroup(kLdvGroupSpill);
  // The fallback does not write the file pointer; it is meaningful only after a successful status.
  if (host == nullptr || host->openUtilityFile == nullptr) return kProcStatusUtilityFailed;
  return host->openUtilityFile(host, out);
}

int32_t hostGetMacroVariable(ProcHost* host, const char* name, double* value) {
  ldvMarkServiceGroup(kLdvGroupMacro);
  // Reading falls back to -1 but setting below to kProcStatusStatementError, so the two statuses
  // are not interchangeable.
  if (host == nullptr || host->macroVariableNumber == nullptr) return -1;
  return host->macroVariableNumber(host, name, value);
}

int32_t hostSetMacroVariable(ProcHost* host, const char* name, const char* value) {
  ldvMarkServiceGroup(kLdvGroupMacro);
  if (host == nullptr || host->setMacroVariable == nullptr) return kProcStatusStatementError;
  return host->setMacroVariable(host, name, value);
}

int32_t hostRunSortJob(ProcHost* host, const HostSortJob* job) {
  ldvMarkServiceGroup(kLdvGroupSort);
  // Negative means failure for a sort job, so a missing service reads as a sort that failed.
  if (host == nullptr || host->runSortJob == nullptr) return -1;
  return host->runSortJob(host, job);
}

double hostClock(HostServices* host) {
  ldvMarkServiceGroup(kLdvGroupClock);
  // Two readings without a clock are both 0, so their difference is 0 as well.
  if (host == nullptr || host->clock == nullptr) return 0.0;
  return host->clock(host);
}

const double* hostGetNumericValue(ProcHost* host, ProcDataSet* data, int32_t column) {
  ldvMarkServiceGroup(kLdvGroupData);
  // The host is needed only to find the entry; the entry itself receives just the data set and the
  // column.
  if (host == nullptr || host->numericColumn == nullptr) return nullptr;
  return host->numericColumn(data, column);
}

const char* hostGetCharacterValue(ProcHost* host, ProcDataSet* data, int32_t column, int64_t row) {
  ldvMarkServiceGroup(kLdvGroupData);
  if (host == nullptr || host->textValue == nullptr) return nullptr;
  return host->textValue(data, column, row);
}

int64_t hostGetFormattedText(ProcHost* host, ProcDataSet* data, int32_t column, int64_t row,
                             int32_t width, char* buffer, int64_t size) {
  ldvMarkServiceGroup(kLdvGroupData);
  // As with option texts, -1 separates a missing service from a text of length 0.
  if (host == nullptr || host->formattedValue == nullptr) return -1;
  return host->formattedValue(data, column, row, width, buffer, size);
}

// Gives 0 for equal and 1 for different, the reverse of what a truth test on the name suggests.
// Exactly length characters are compared with no stop at a terminator, so both texts must be at
// least that long; a length of 0 counts as equal, and a null text as different.
int32_t hostNameEquals(const char* name, const char* literal, int64_t length) {
  ldvMarkServiceGroup(kLdvGroupNames);
  if (name == nullptr || literal == nullptr) return 1;
  for (int64_t i = 0; i < length; ++i)
    if (ldvCollate(static_cast<unsigned char>(name[i])) !=
        ldvCollate(static_cast<unsigned char>(literal[i])))
      return 1;
  return 0;
}

// Needs no host: the comparison is done by ldvCollateTexts, and only the mark concerns the host's
// tables.
int32_t hostCollateCompare(const char* a, int64_t lengthA, const char* b, int64_t lengthB) {
  ldvMarkServiceGroup(kLdvGroupCollate);
  return ldvCollateTexts(a, lengthA, b, lengthB);
}

// The sweep runs in the procedure's own kernel on the caller's arrays; nothing is copied or
// allocated here.
void hostSweepPivot(double* packed, int32_t k, int32_t n, char* flags, double* work,
                    double tolerance) {
  ldvMarkServiceGroup(kLdvGroupSweep);
  ssnPackedSweep(packed, k, n, flags, work, tolerance);
}

}  // namespace limdep
