// The grid binding: the task runner of a computation that runs on a grid, and the message
// operations the computation installs into it. The runner reaches the other processes of the
// grid only through these operations, which translate type codes, reduction kinds and the
// default root into the handles of the distributed-computing service `vxyor` and forward to
// it. The service is bound once for the module, when the first grid runner is made; the
// operations keep no state of their own.
#pragma once

#include <cstdint>

#include "tidemark/host/grid_service_abi.h"
#include "tidemark/host/task_runner_abi.h"
#include "ucengine/grid_relay.h"
#include "ucengine/thread_group.h"

// The grid configuration a node record's owner gives (its object property 6).
struct UvcGridConfiguration {
  int32_t threadsEnabled;  // non-zero: node jobs may use threads
  int32_t perNodeCount;    // threads per node; 0: chosen below
  int32_t firstCount;      // threads of a grid node when the per-node count is 0
  int32_t secondCount;     // the next choice when the first is 0
  int32_t word;            // a further configuration word, kept
  int32_t reserved;
};

// Roles of a node record.
enum : int32_t { kUvcRoleMaster = 3, kUvcRoleWorker = 10, kUvcRoleNode = 11 };

// The runner's record of one process, handed to the node-side operations.
struct UvcNodeRecord {
  int32_t role;
  int32_t status;               // the last node job's
  TaskRunner* owner;            // gives the grid configuration (object property 6)
  HostMessageSink* sink;        // the process's message sink; null: the host's log
  GridPeer* communicator;       // the process's own exchange
  HostPool* pool;               // text buffers and gathered messages
  UvcRelayContext relay;        // the record's text buffer and highest severity
  UvcThreadGroupHandle threadGroup;  // node jobs run on it
  int32_t threadCount;          // kept by uvcConfigureNodeThreads
  int32_t secondThreadCount;
  int32_t configurationWord;
  int32_t outputStatus;  // the first failed drain of pending output since the request began
  void* user;            // handed to a request's result callback
  int64_t counters[3];   // the node's counters, exchanged by a request of kind -999
};

// The record the processes of a node job agree on before the work runs: taken from the request
// of the default root's process, so every process takes the same steps in the same order.
struct UvcNodeStep {
  int32_t go;              // 0: an empty step record
  int32_t sendObjects;     // the request's writer sends objects
  int32_t receiveObjects;  // the request's reader receives objects
};
static_assert(sizeof(UvcNodeStep) == 12);

// The message operations, by their word in the runner's data block.
inline constexpr int kUvcMessageFirstWord = 136;
inline constexpr int kUvcMessageWordCount = 25;
// The runner's data block keeps the service's extension at this word; destroying the grid
// runner releases it.
inline constexpr int kUvcRunnerServiceWord = 2;
inline constexpr int kUvcRunnerBlockWords = kUvcMessageFirstWord + kUvcMessageWordCount;

// Statuses of the grid binding.
enum : int32_t {
  kUvcNotANode = 1123,          // a node request on a process that is not a grid node
  kUvcNodeJobNoRequest = 1126,  // a node job without a request
  kUvcNodeEmptyStep = 1128,     // the agreed step record is empty
  kUvcGridExchangeStatus = 1129,
  kUvcNodeInterrupted = 399999,
};
// A request kind that also exchanges the nodes' counters.
inline constexpr int32_t kUvcCounterExchangeKind = -999;
inline constexpr uint32_t kUvcJobInterruptedMessage = 0x843FE809u;
inline constexpr uint32_t kUvcExchangeFailedMessage = 0x843FE80Bu;

// The sink a record's messages go to: its own, or the host's log.
HostMessageSink* uvcRecordSink(const UvcNodeRecord* record);

// Binds the module's operations to a service table (null unbinds). The first binding stays
// until it is unbound: every grid runner of a launch reaches the same service.
void uvcBindGridService(GridServiceTable* table);
GridServiceTable* uvcGridService();

// The handles of a type code and a reduction kind; null for codes the service does not know.
void* uvcGridTypeHandle(const GridServiceTable* service, int32_t code);
void* uvcGridReductionHandle(const GridServiceTable* service, int32_t kind);

// The signatures of the message words, for the runner that calls them by their word.
namespace uvcmsg {
using Configure = int32_t (*)(UvcNodeRecord*, int64_t, int64_t, int64_t);  // 136
using Role = int32_t (*)(const UvcNodeRecord*);                            // 137
using Run = int32_t (*)(UvcNodeRecord*, const TaskRunnerRequest*);         // 138
using Out = int32_t (*)(int32_t*);                                         // 139 rank, 140 size
// 141 send, 142 receive: buffer, count, type code, peer, tag.
using TypedPoint = int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t);
// 143, 144: the same, starting a request in the caller's word.
using Start = int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t, int64_t*);
using OnRequest = int32_t (*)(int64_t*);                          // 145 free, 146 cancel, 147 wait
using TestRequest = int32_t (*)(int64_t*, int32_t*);              // 148
using Broadcast = int32_t (*)(void*, int32_t, int32_t, int32_t);  // 149: ..., root
// 150: send, receive, count, type code, reduction kind, root; 151 without the root.
using Reduce = int32_t (*)(const void*, void*, int32_t, int32_t, int32_t, int32_t);
using ReduceAll = int32_t (*)(const void*, void*, int32_t, int32_t, int32_t);
// 152 gather, 154 scatter: send, count, type code, receive, count, type code, root; 153 gather
// to all and 155 all to all without the root.
using RootedTwo = int32_t (*)(const void*, int32_t, int32_t, void*, int32_t, int32_t, int32_t);
using Two = int32_t (*)(const void*, int32_t, int32_t, void*, int32_t, int32_t);
// 156: counts and displacements per process on both sides.
using Counted = int32_t (*)(const void*, const int32_t*, const int32_t*, int32_t, void*,
                            const int32_t*, const int32_t*, int32_t);
using Code = int32_t (*)(int32_t);                                               // 157 abort
using None = int32_t (*)();                                                      // 158 barrier
using RecordSend = int32_t (*)(UvcNodeRecord*, const void*, int64_t, int64_t*);  // 159
using RecordReceive = int32_t (*)(UvcNodeRecord*, void*, int64_t);               // 160
}  // namespace uvcmsg

// Writes the 25 message operations into words 136 to 160 of a runner's data block.
void uvcInstallMessageOperations(void** block);

// A runner made through the grid binding: loads `vxyor` and `vxabbot`, creates the runner, binds
// the service and writes the message operations and the service's extension into the runner's
// data block. With `report` set, the status is first agreed among the grid's processes (the
// largest absolute status wins). Null (and the status in *status when given) on failure.
TaskRunner* uvcCreateGridRunner(int32_t report, int32_t* status);
int32_t uvcDestroyGridRunner(TaskRunner* runner);

// Node-side operations (words 136 to 138).
int32_t uvcConfigureNodeThreads(UvcNodeRecord* record, int64_t, int64_t, int64_t word);
int32_t uvcNodeRole(const UvcNodeRecord* record);
int32_t uvcRunNodeRequest(UvcNodeRecord* record, const TaskRunnerRequest* request);
// The item of a node job: agrees the request kind and the step record with the other
// processes, runs the node work, sends the writer's objects when the step asks for it, and,
// when the request's result flag is clear, agrees the statuses and receives the reader's
// objects itself. The status is also kept in the record.
int32_t uvcNodeJob(UvcNodeRecord* record, const TaskRunnerRequest* request, UvcNodeStep* step);

// Agrees a status among the grid's processes: the largest absolute value (0 when every
// process succeeded). The exchange's own failure relays kUvcExchangeFailedMessage through the
// record and gives it.
int32_t uvcAgreeStatus(UvcNodeRecord* record, int32_t status, int32_t* agreed);
