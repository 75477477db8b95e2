// Thunks of the host services that only the stored-model, scoring, store and log paths use
// (tidemark/host/procedure_services_abi.h): each marks its service group of the host vector as
// used and calls the group's slot. A host that does not offer the group gives
// kHostServiceMissing (or nothing, for the IO objects) without any call.
#pragma once

#include <cstdint>

#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_services_abi.h"

namespace ssm {

int32_t hostNameModule(HostVector* vector, int32_t number, const char* name, int32_t flag);
int32_t hostStepFinish(HostVector* vector, ProcHost* host, int32_t code);
int32_t hostPrintNumber(HostVector* vector, void* object, int64_t value, int32_t width,
                        int32_t code, int32_t flags);
HostIoObject* hostCreateIo(HostVector* vector, int32_t kind);
int32_t hostLogIo(HostVector* vector);
int32_t hostDefaultLibrary(HostVector* vector, void* handle, char* library, int32_t first,
                           int32_t second);
int32_t hostCmpInitHolder(HostVector* vector, HostProgramHolder* holder);
int32_t hostCmpSaveProgram(HostVector* vector, HostCompiler* compiler, int32_t zero,
                           ItemStoreService* store, ItemStoreStream* entry, int32_t flag);
int32_t hostCmpListCollect(HostVector* vector, HostSymbolList* list, int32_t* count,
                           HostCompiler* compiler);

// The answer of a host object's query operation (slot 12) to `argument`; kHostServiceNotHandled
// for a null object or one without a query.
int64_t sspHostObjectQuery(HostIoObject* object, int64_t argument);
// The same question put to a host journal (its query at word 12).
int64_t sspHostJournalQuery(HostMessageSink* journal, int64_t argument);

}  // namespace ssm
