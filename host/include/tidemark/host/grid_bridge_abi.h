// Binary interface of the distributed-computing bridge `qordamson`, a sibling extension that
// the command offers when it is built with the message-passing library. A procedure opens it
// with its PERFORMANCE statement; the bridge reads the options that concern the grid (NODES=,
// GRIDTIMEOUT=), answers how many processes the step's grid has, and on the remote load of the
// procedure's computation extension makes that grid ready: under a launcher (mpirun) the
// launch's processes, otherwise node processes it starts itself on this machine. While the
// bridge is open the grid is the one the task runner `vxabbot` hands node work to; releasing
// the bridge ends the nodes it started. Word N sits at byte offset 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/procedure_abi.h"

extern "C" {

// What the procedure hands the bridge's open (40 bytes; bytes not listed are zero).
struct GridBridgeArgs {
  const char* procedure;  // the procedure's name, "UCM"
  int32_t three;          // 3
  int32_t messageGroup;   // the procedure's message group
  int32_t flags;          // 514
  int32_t reserved20;
  const ProcStatement* performance;  // the step's PERFORMANCE statement (null when none)
  int32_t three32;                   // 3
  int32_t reserved36;
};

// Query codes, and the answer to kGridBridgeQueryGrid.
enum : int32_t { kGridBridgeQueryGrid = 10 };
struct GridBridgeAnswer {
  int32_t reserved0[3];
  int32_t processes;       // 12: processes of the step's grid, the master included (1: none)
  int32_t timeoutSeconds;  // 16: the master's wait limit on the grid
  int32_t spawned;         // 20: 1 when the bridge starts the nodes itself, 0 under a launcher
  int32_t reserved24[2];
};

// Statuses of the bridge (its message() says more).
enum : int32_t {
  kGridBridgeNotOpen = -1201,        // an operation before open
  kGridBridgeNoNodes = -1202,        // the nodes could not be started
  kGridBridgeNoNodeEntry = -1203,    // the extension cannot run node work
  kGridBridgeUnknownQuery = -1204,   // a query code the bridge does not answer
};

struct GridBridgeService {
  uint64_t magic;                               // word 0: kExtensionMagic
  const char* name;                             // word 1: "qordamson"
  void (*release)(GridBridgeService* bridge);   // word 2: ends the nodes it started
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5[4];
  // word 9: reads the grid options of the step; 0 or a status.
  int32_t (*open)(GridBridgeService* bridge, const GridBridgeArgs* args);
  // word 10: the answer to a query code (valid while the bridge is open); 0 or a status.
  int32_t (*query)(GridBridgeService* bridge, int32_t code, GridBridgeAnswer** answer,
                   int64_t zero);
  // word 11: makes the grid ready for the named extension (wide name and its length in
  // characters) and gives its handle (non-zero), which the extension's run options carry.
  // 0, or a status with the handle 0: the step then runs in process.
  int32_t (*remoteLoad)(GridBridgeService* bridge, const char16_t* name, int64_t length,
                        int64_t zero, HostMessageSink* messages, uint64_t* handle);
  // word 12: a sentence on the grid the last operation made or why it failed, or null.
  const char* (*message)(GridBridgeService* bridge);
};

}  // extern "C"

TM_PIN_SIZE(GridBridgeArgs, 40);
TM_PIN_OFFSET(GridBridgeArgs, performance, 24);
TM_PIN_OFFSET(GridBridgeArgs, three32, 32);
TM_PIN_OFFSET(GridBridgeAnswer, processes, 12);
TM_PIN_WORD(GridBridgeService, release, 2);
TM_PIN_WORD(GridBridgeService, open, 9);
TM_PIN_WORD(GridBridgeService, query, 10);
TM_PIN_WORD(GridBridgeService, remoteLoad, 11);
TM_PIN_WORD(GridBridgeService, message, 12);
