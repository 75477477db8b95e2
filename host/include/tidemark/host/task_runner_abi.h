// Binary interface of the task runner `vxabbot`, a sibling extension loaded through host word 9:
// it tells a computation how many workers it may use and runs the computation's node work on
// them. On one machine the node is the calling process itself. On a grid the other processes
// of the launch are nodes that wait for work: the runner carries the computation's named
// objects to them, each node loads the computation's extension and runs its share, and the
// nodes' result objects come back to the master. Word N sits at byte offset 8N.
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
  // On a grid: the extension (8-bit name) whose node entry runs the node work on the nodes.
  const char* nodeExtension;
  // Non-zero: once a node's work succeeded, the node calls the result callback before it agrees
  // its statuses with the other processes. Zero: the node job gathers and agrees by itself.
  int32_t resultFlag;
  int32_t reserved28;
  // The result callback: (the node record's user data, the request's user data, its object).
  int32_t (*resultCallback)(void* recordUser, void* requestUser, void* object);
  void* resultUser;
  int32_t (*nodeWork)(void* instance);  // kind 4: runs on every node
  void* resultObject;
  uint8_t reserved64[16];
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
  kTaskRunnerDataWords = 21,         // words of the runner's data block (word 0 points at it)
};
// Object properties.
enum : int32_t { kTaskRunnerNodeContext = 16 };

// A set of named objects, each a block of bytes the store keeps a copy of. Several objects
// may carry one name; they are found by name and position.
struct TaskRunnerStore {
  void* data;  // the store's own
  // Adds a copy of `length` bytes under `name`; 0, or a non-zero status without memory.
  int32_t (*put)(TaskRunnerStore* store, const char* name, const void* bytes, int64_t length);
  // The index-th object named `name` (0 the first), its length in *length; null when none.
  const void* (*get)(TaskRunnerStore* store, const char* name, int32_t index, int64_t* length);
};

// The node work of one request as a grid node runs it.
struct TaskRunnerNodeWork {
  int32_t node;       // this process: 1.. (0 is the master)
  int32_t nodeCount;  // processes of the grid, the master included
  int32_t threads;    // threads the node may use
  int32_t reserved;
  TaskRunnerStore* input;   // the objects the master's writer wrote
  TaskRunnerStore* output;  // the node's result objects, read by the master's reader
};

// A computation whose node work runs on grid nodes puts this entry at word 12 of its extension
// object (after the extension header, words 0-10, and its instance factory, word 11). It
// returns 0 or the node's status, which the master's request reports.
typedef int32_t (*TaskRunnerNodeEntry)(void* extension, const TaskRunnerNodeWork* work);
inline constexpr int kTaskRunnerNodeEntryWord = 12;

// The node context (object property 16): null when the runner's work stays in this process.
// On a grid the master runs the procedure and hands node work to the other processes through
// these operations; the master itself runs the share of node 0.
struct TaskRunnerNodeContext {
  int32_t node;       // this process: 0 the master, 1.. the nodes
  int32_t nodeCount;  // processes of the grid
  void* transport;    // the grid's own
  // Master: sends every node the objects of `input` and the extension that runs them, with the
  // thread count a node may use. 0, or a non-zero status when a node could not be reached.
  int32_t (*dispatch)(TaskRunnerNodeContext* context, const char* extension, TaskRunnerStore* input,
                      int32_t threads);
  // Master: waits (bounded by the grid's timeout) for the answer of `node` to the last
  // dispatch and adds its result objects to `output` (after a failure only the messages the
  // node issued). The node's status, or the grid's when the node failed, disappeared, timed out
  // or sent a message that does not parse.
  int32_t (*gather)(TaskRunnerNodeContext* context, int32_t node, TaskRunnerStore* output);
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
TM_PIN_OFFSET(TaskRunnerRequest, nodeExtension, 16);
TM_PIN_OFFSET(TaskRunnerRequest, resultFlag, 24);
TM_PIN_OFFSET(TaskRunnerRequest, resultCallback, 32);
TM_PIN_OFFSET(TaskRunnerRequest, resultUser, 40);
TM_PIN_OFFSET(TaskRunnerRequest, nodeWork, 48);
TM_PIN_OFFSET(TaskRunnerRequest, resultObject, 56);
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
