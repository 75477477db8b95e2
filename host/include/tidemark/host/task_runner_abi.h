// Binary interface of the task runner `vxabbot`, a sibling extension loaded through host word 9:
// it tells a computation how many workers it may use and runs the computation's node work on
// them. On one machine the node is the calling process itself. Word N sits at byte offset 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct TaskRunner;

// Settings handed to open (128 bytes; bytes not listed are zero).
struct TaskRunnerSettings {
  uint8_t reserved0[32];
  int32_t pollInterval;  // ms between attention polls
  int32_t reserved36;
  void* attentionSource;
  int32_t (*attention)(void* context, int64_t zero);
  void* attentionContext;
  int32_t threadCount;  // workers asked for (0: one per processor)
  uint8_t reserved68[20];
  uint64_t gridHandle;  // null on one machine
  uint8_t reserved96[24];
  int32_t one;  // 1
  int32_t reserved124;
};

// Request kinds of submit.
enum : int32_t { kTaskRunnerDistribute = 3, kTaskRunnerRunAndCollect = 4 };

// A request (120 bytes; bytes not listed are zero).
struct TaskRunnerRequest {
  int32_t kind;
  int32_t reserved4;
  void* instance;  // handed to the routines
  uint8_t reserved16[32];
  int32_t (*nodeWork)(void* instance);  // kind 4: runs on every node
  uint8_t reserved56[24];
  int32_t (*writeObjects)(void* instance, void* store);  // kind 3: writes the named objects
  uint8_t reserved88[16];
  int32_t (*readResult)(void* instance, void* store);  // kind 4: reads a node's result
  int64_t reserved112;
};

// Integer properties.
enum : int32_t {
  kTaskRunnerWorkers = 2,            // workers of the runner
  kTaskRunnerMode = 10,              // 1 one machine; 3 a mode with a single worker
  kTaskRunnerBootstrapThreads = 15,  // threads available to a computation's parallel work
  kTaskRunnerNodeThreads = 18,       // threads per node
};
// Object properties.
enum : int32_t { kTaskRunnerNodeContext = 16 };

// The node context (object property 16): null when the runner's work stays in this process.
// On a grid every process runs the same computation up to the node work; each process runs
// the items whose number modulo nodeCount is its node number, and collect brings every
// item to node 0 (the master).
struct TaskRunnerNodeContext {
  int32_t node;       // this process: 0 the master, 1.. the nodes
  int32_t nodeCount;  // processes of the grid
  void* transport;    // the runner's own
  // Items of itemCount blocks; block i holds doubles[i] doubles and two words tags[2i],
  // tags[2i + 1]. Every process passes the blocks of all items, filled for those it ran;
  // afterwards the master's blocks and tags hold every item's. All processes call it
  // together. 0, or a non-zero status when a process failed, disappeared or timed out (the
  // master's blocks of that process are then not filled).
  int32_t (*collect)(TaskRunnerNodeContext* context, int32_t itemCount, double* const* blocks,
                     const int64_t* doubles, int32_t* tags);
};

struct TaskRunner {
  void* data;  // word 0: the runner's data block
  void* reserved1;
  void (*destroy)(TaskRunner* runner);                                             // word 2
  int32_t (*open)(TaskRunner* runner, const TaskRunnerSettings* settings);         // word 3
  int32_t (*setLocale)(TaskRunner* runner, const char16_t* name, int64_t length);  // word 4
  // word 5: runs the request; its status goes into the first word of `result`.
  void (*submit)(int32_t* result, TaskRunner* runner, const TaskRunnerRequest* request,
                 int64_t zero);
  void* (*objectProperty)(TaskRunner* runner, int32_t id, int32_t* error);     // word 6
  int32_t (*integerProperty)(TaskRunner* runner, int32_t id, int32_t* error);  // word 7
  int32_t (*forward)(TaskRunner* runner, int64_t a, int64_t b, int64_t c);     // word 8
};

// The service `vxabbot` (its first words are an extension header).
struct TaskRunnerService {
  uint64_t magic;                               // word 0: kExtensionMagic
  const char* name;                             // word 1: "vxabbot"
  void (*release)(TaskRunnerService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5[4];
  // word 9: a new runner, or null without memory.
  TaskRunner* (*createRunner)(TaskRunnerService* service, HostMessageSink* sink);
};

}  // extern "C"

TM_PIN_SIZE(TaskRunnerSettings, 128);
TM_PIN_OFFSET(TaskRunnerSettings, pollInterval, 32);
TM_PIN_OFFSET(TaskRunnerSettings, attentionSource, 40);
TM_PIN_OFFSET(TaskRunnerSettings, attention, 48);
TM_PIN_OFFSET(TaskRunnerSettings, attentionContext, 56);
TM_PIN_OFFSET(TaskRunnerSettings, threadCount, 64);
TM_PIN_OFFSET(TaskRunnerSettings, gridHandle, 88);
TM_PIN_OFFSET(TaskRunnerSettings, one, 120);
TM_PIN_SIZE(TaskRunnerRequest, 120);
TM_PIN_OFFSET(TaskRunnerRequest, instance, 8);
TM_PIN_OFFSET(TaskRunnerRequest, nodeWork, 48);
TM_PIN_OFFSET(TaskRunnerRequest, writeObjects, 80);
TM_PIN_OFFSET(TaskRunnerRequest, readResult, 104);
TM_PIN_WORD(TaskRunner, destroy, 2);
TM_PIN_WORD(TaskRunner, open, 3);
TM_PIN_WORD(TaskRunner, setLocale, 4);
TM_PIN_WORD(TaskRunner, submit, 5);
TM_PIN_WORD(TaskRunner, objectProperty, 6);
TM_PIN_WORD(TaskRunner, integerProperty, 7);
TM_PIN_WORD(TaskRunner, forward, 8);
TM_PIN_WORD(TaskRunnerService, release, 2);
TM_PIN_WORD(TaskRunnerService, createRunner, 9);
