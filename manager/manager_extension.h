// The model manager's extension: its record and private data, the lazily loaded engines (one
// slot per family, loaded by name under the extension lock on first demand and kept until the
// extension goes), and the services it loads at creation (containers and timers).
#pragma once

#include <cstdint>

#include "manager/manager_abi.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/task_abi.h"

extern "C" {

enum : int32_t {
  kMgrSlotEsm = 0,
  kMgrSlotArima,
  kMgrSlotIdm,
  kMgrSlotUcm,
  kMgrSlotExternal,
  kMgrSlotCombination,
  kMgrSlotCount
};

struct MgrExtensionData {
  ExtensionHeader* header;
  HostServices* host;
  HostPool* pool;  // "QMOMPool": holds the record and this data
  HostLock* lock;  // serialises engine loading only
  HostTracker* tracker;
  void* containers;     // `vxquill`
  void* seriesStores;   // `vxmullion` (not loaded here: no caller asks for named-series stores)
  TimerService* timer;  // `vxhalyard`
  ExtensionHeader* engines[kMgrSlotCount];
  uint8_t closing;
};

// Builds the extension; null (reported through the sink) when a service cannot be had.
ExtensionHeader* mgrCreateExtension(HostServices* host, HostMessageSink* sink);
// The record's destroy: releases what the entry acquired, in reverse order. 0.
int32_t mgrDestroy(ExtensionHeader* header);
// The engine of a node type (2 ARIMA, 3 UCM, 4 ESM, 5 IDM, 6 external, 20 combination), loaded
// on first demand; null for other types or when the engine does not load (tried again next
// time).
ExtensionHeader* mgrLoadEngine(MgrExtensionData* extension, int32_t classCode);
// Asks the tracker to release one registered object; nothing once the extension is closing.
void mgrRequestRelease(MgrExtensionData* extension, int64_t handle, void* object);

}  // extern "C"

MgrExtensionData* mgrExtensionOf(ExtensionHeader* header);
// Seconds on the extension's clock (0 without one).
double mgrReadClock(const MgrExtensionData* extension);
