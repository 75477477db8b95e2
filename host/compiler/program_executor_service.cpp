// The program executor extension `kinbex`: its table, which makes and ends program objects.
#include <new>

#include "host/platform/host_impl.h"
#include "host/compiler/executor_program.h"
#include "tidemark/host/kinbex_abi.h"

namespace host {
namespace {

// Registers a sibling service named kinbex, whose table lets callers make and end program objects.
// A caller holds only a handle that lives inside its object, so destroying through the handle
// frees the object and leaves the handle dangling.
KinbexProgram* createProgram(KinbexExtension*, const KinbexCreation* creation) {
  if (creation == nullptr || creation->version != 1) return nullptr;
  auto* object = new (std::nothrow) KinbexProgramObject();
  return object != nullptr ? object->handle() : nullptr;
}

void destroyProgram(KinbexExtension*, KinbexProgram* program) {
  delete KinbexProgramObject::of(program);
}

void serviceRelease(KinbexExtension* table) { delete table; }

void* createExecutorService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) KinbexExtension{};
  // Running out of memory for the table is reported to the sink, whereas createProgram answers it
  // with a null handle alone.
  if (table == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "kinbex", serviceRelease);
  table->createProgram = createProgram;
  table->destroyProgram = destroyProgram;
  return table;
}

}  // namespace

void registerProgramExecutorService(HostImpl& host) {
  host.registerSibling("kinbex", createExecutorService);
}

}  // namespace host
