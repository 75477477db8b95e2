// The diagnosis extension `vxmorel`: its private data (pool, tracker, lock, the normal weight
// table, the thread-pool, timing and optimization services), its entry and destroy, the lazily
// loaded optimizer the UCM family borrows, and the mapping of session statuses to messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnose/diag_abi.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/task_abi.h"

struct DiagSessionState;

extern "C" {

struct DiagExtensionData {
  ExtensionHeader* header;
  HostServices* host;
  HostPool* pool;               // "MRLPool"
  HostTracker* tracker;         // "MRLTracker": every session registers with it
  HostLock* lock;               // only around the lazy optimizer load
  double* normalWeights;        // 101 entries: phi(i / 10) / 10
  OptimizerService* optimizer;  // `vxpirt`, null until first needed
  ThreadPoolService* threads;   // `vxgossam`
  TimerService* timer;          // `vxhalyard`
  uint8_t closing;
};

// Builds the extension; null (reported through the sink, when given) when a service cannot
// be had.
ExtensionHeader* dgCreateExtension(HostServices* host, HostMessageSink* sink);
int32_t dgDestroy(ExtensionHeader* header);

// Maps a session status to its message and reports it with the name; 1 when issued, 0 for a
// null sink or status 0.
int32_t dgStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                          int64_t length);

}  // extern "C"

DiagExtensionData* dgExtensionOf(ExtensionHeader* header);
// A new optimizer instance of `vxpirt` (loaded once, under the extension lock), or null.
OptimizerObject* dgLoadOptimizer(DiagSessionState& s);
void dgReleaseOptimizer(DiagSessionState& s, OptimizerObject* instance);
