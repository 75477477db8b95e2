// The binary interface of the computation extension vxpelt: its extension object (an extension
// header whose word 11 creates an instance) and the computation instance's operation table,
// whose word positions the procedure calls by. Word N sits at byte offset 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/task_runner_abi.h"
#include "ucengine/pelt_records.h"

extern "C" {

struct UvcInstance;
struct UvcInstanceState;
struct uv_ucm;

// The instance's operation table (24 words).
struct UvcInstance {
  UvcInstanceState* state;                                         // word 0
  int32_t (*init)(UvcInstance* instance, UvcRunOptions* options);  // word 1
  int32_t (*setModel)(UvcInstance* instance, const uv_ucm* model,
                      const UvcSeriesData* series);                      // word 2
  int32_t (*setState)(UvcInstance* instance, UvcGroupResults* results);  // word 3
  int32_t (*setPool)(UvcInstance* instance, HostPool* pool);             // word 4
  void* (*getWorkArea)(UvcInstance* instance);                           // word 5
  int32_t (*reset)(UvcInstance* instance);                               // word 6
  void* reserved7[3];                                                    // words 7-9
  int32_t (*estimate)(UvcInstance* instance);                            // word 10
  int32_t (*forecast)(UvcInstance* instance);                            // word 11
  int32_t (*bootstrap)(UvcInstance* instance, int32_t seed, int32_t replications,
                       UvcBootstrapResult* result);  // word 12
  int32_t (*runWorkItem)(UvcInstance* instance, int32_t seed, int32_t replications, int64_t unused,
                         UvcBootstrapResult** result);  // word 13
  int32_t (*gridBootstrap)(UvcInstance* instance, int32_t seed, int32_t replications,
                           UvcBootstrapResult** result);                          // word 14
  int32_t (*gridDistribute)(UvcInstance* instance);                               // word 15
  void* (*getRunner)(UvcInstance* instance);                                      // word 16
  int32_t (*queryRunnerThreads)(UvcInstance* instance, int32_t* out);             // word 17
  int32_t (*queryRunnerNodes)(UvcInstance* instance, int32_t* out);               // word 18
  void* reserved19;                                                               // word 19
  int32_t (*getNodeContext)(UvcInstance* instance, void** out);                   // word 20
  int32_t (*runnerCall)(UvcInstance* instance, int64_t a, int64_t b, int64_t c);  // word 21
  int32_t (*destroy)(UvcInstance* instance);                                      // word 22
  void* reserved23;                                                               // word 23
};

// The extension object: the extension header, the instance factory, and the entry through
// which a grid node runs its share of the bootstrap.
struct UvcExtension {
  ExtensionHeader header;  // words 0-10; word 6 destroys the extension, word 10 its data
  UvcInstance* (*createInstance)(UvcExtension* extension);  // word 11
  TaskRunnerNodeEntry runGridNode;                          // word 12
};

}  // extern "C"

// Statuses of the extension.
enum : int32_t {
  kUvcOk = 0,
  kUvcNoMemory = 101,          // memory failure in the estimation and filtering pipelines
  kUvcStdErrNotFailure = 351,  // the standard-error step's warning
  kUvcMissingObject = -1,      // missing pool or object; a seed that is not positive
  kUvcMissingService = -1000,  // missing extension, service object or memory
  kUvcNoResultRecord = -1002,  // a bootstrap result with no replication
  kUvcInterrupted = -1003,     // threaded bootstrap interrupted
  kUvcNotInitialised = -1004,  // not initialised, initialised twice, or without a model
  kUvcModelRefused = -1005,    // a model the extension cannot simulate or estimate

  // The distributed bootstrap: a named grid object missing; one that is short, of another
  // version or inconsistent; a chunk whose results never arrived.
  kUvcGridObjectMissing = -1006,
  kUvcGridObjectRefused = -1007,
  kUvcChunkMissing = -1008,
};

TM_PIN_WORD(UvcInstance, init, 1);
TM_PIN_WORD(UvcInstance, setModel, 2);
TM_PIN_WORD(UvcInstance, setState, 3);
TM_PIN_WORD(UvcInstance, setPool, 4);
TM_PIN_WORD(UvcInstance, reset, 6);
TM_PIN_WORD(UvcInstance, estimate, 10);
TM_PIN_WORD(UvcInstance, forecast, 11);
TM_PIN_WORD(UvcInstance, bootstrap, 12);
TM_PIN_WORD(UvcInstance, runWorkItem, 13);
TM_PIN_WORD(UvcInstance, gridBootstrap, 14);
TM_PIN_WORD(UvcInstance, gridDistribute, 15);
TM_PIN_WORD(UvcInstance, getRunner, 16);
TM_PIN_WORD(UvcInstance, queryRunnerThreads, 17);
TM_PIN_WORD(UvcInstance, queryRunnerNodes, 18);
TM_PIN_WORD(UvcInstance, getNodeContext, 20);
TM_PIN_WORD(UvcInstance, runnerCall, 21);
TM_PIN_WORD(UvcInstance, destroy, 22);
TM_PIN_SIZE(UvcInstance, 192);
TM_PIN_WORD(UvcExtension, createInstance, 11);
TM_PIN_WORD(UvcExtension, runGridNode, kTaskRunnerNodeEntryWord);
