/*
 * Connects a task runner to a message-passing service and runs the requests of a grid node over
 * it. uvcCreateGridRunner loads the service, binds its table to one module-wide atomic pointer and
 * writes the operations into the runner's data block, from where they forward to the bound table.
 * A node request goes through uvcRunNodeRequest to uvcNodeJob, which shares the default root's
 * kind and steps, does the work and sends the objects; finishNodeRequest then agrees the outcome
 * among the processes. These exchanges are collective, so the processes must reach them in the
 * same order, even after a local failure.
 */
#include "ucengine/grid_binding.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

#include "runtime/host_binding.h"
#include "tidemark/host/service_loading.h"
#include "ucengine/grid_node_messages.h"
#include "ucengine/grid_object_exchange.h"
#include "ucengine/thread_group.h"

namespace {

// The service every message operation forwards to. Bound once for the module (the operations
// are plain functions the runner calls by their word, with no context of their own).
std::atomic<GridServiceTable*> boundService{nullptr};

// The acquire load pairs with the release in uvcBindGridService: a thread that sees the pointer
// also sees what was written to the table before it was bound.
GridServiceTable* service() { return boundService.load(std::memory_order_acquire); }

// A message operation without a bound service fails like an exchange that failed.
constexpr int32_t kNoService = kUvcGridExchangeStatus;

// A root of -1 stands for the service's default root; other values pass through unchecked.
int32_t rootOrDefault(const GridServiceTable* s, int32_t root) {
  return root == -1 ? s->defaultRoot : root;
}

// --- Words 139 to 160: forwarding to the service ------------------------------------------

int32_t opRank(int32_t* rank) {
  // The pointer is loaded once and both tested and used from that copy, so a concurrent unbinding
  // cannot turn it null between the test and the call. The operations below follow the same
  // pattern.
  GridServiceTable* s = service();
  return s != nullptr ? s->rank(s->communicator, rank) : kNoService;
}
int32_t opSize(int32_t* size) {
  GridServiceTable* s = service();
  return s != nullptr ? s->size(s->communicator, size) : kNoService;
}
int32_t opSend(void* buffer, int32_t count, int32_t type, int32_t peer, int32_t tag) {
  // The type arrives as a small code and is turned into the service's own handle on each call. A
  // code outside 1 to 7 reaches the service as a null handle.
  GridServiceTable* s = service();
  return s != nullptr
             ? s->send(buffer, count, uvcGridTypeHandle(s, type), peer, tag, s->communicator)
             : kNoService;
}
int32_t opReceive(void* buffer, int32_t count, int32_t type, int32_t peer, int32_t tag) {
  GridServiceTable* s = service();
  return s != nullptr ? s->receive(buffer, count, uvcGridTypeHandle(s, type), peer, tag,
                                   s->communicator, nullptr)
                      : kNoService;
}
int32_t opSendStart(void* buffer, int32_t count, int32_t type, int32_t peer, int32_t tag,
                    int64_t* request) {
  // The request pointer goes to the service unchanged, here and in the free, cancel, wait and test
  // operations, so this layer keeps no record of outstanding requests.
  GridServiceTable* s = service();
  return s != nullptr ? s->sendStart(buffer, count, uvcGridTypeHandle(s, type), peer, tag,
                                     s->communicator, request)
                      : kNoService;
}
int32_t opReceiveStart(void* buffer, int32_t count, int32_t type, int32_t peer, int32_t tag,
                       int64_t* request) {
  GridServiceTable* s = service();
  return s != nullptr ? s->receiveStart(buffer, count, uvcGridTypeHandle(s, type), peer, tag,
                                        s->communicator, request)
                      : kNoService;
}
int32_t opRequestFree(int64_t* request) {
  GridServiceTable* s = service();
  return s != nullptr ? s->requestFree(request) : kNoService;
}
int32_t opRequestCancel(int64_t* request) {
  GridServiceTable* s = service();
  return s != nullptr ? s->requestCancel(request) : kNoService;
}
int32_t opRequestWait(int64_t* request) {
  GridServiceTable* s = service();
  return s != nullptr ? s->requestWait(request, nullptr) : kNoService;
}
int32_t opRequestTest(int64_t* request, int32_t* done) {
  GridServiceTable* s = service();
  return s != nullptr ? s->requestTest(request, done, nullptr) : kNoService;
}
int32_t opBroadcast(void* buffer, int32_t count, int32_t type, int32_t root) {
  GridServiceTable* s = service();
  return s != nullptr ? s->broadcast(buffer, count, uvcGridTypeHandle(s, type),
                                     rootOrDefault(s, root), s->communicator)
                      : kNoService;
}
int32_t opReduce(const void* send, void* receive, int32_t count, int32_t type, int32_t kind,
                 int32_t root) {
  // Both the element type and the kind of reduction are translated; a kind outside 1 to 5 becomes
  // a null handle.
  GridServiceTable* s = service();
  return s != nullptr
             ? s->reduce(send, receive, count, uvcGridTypeHandle(s, type),
                         uvcGridReductionHandle(s, kind), rootOrDefault(s, root), s->communicator)
             : kNoService;
}
int32_t opReduceAll(const void* send, void* receive, int32_t count, int32_t type, int32_t kind) {
  GridServiceTable* s = service();
  return s != nullptr ? s->reduceAll(send, receive, count, uvcGridTypeHandle(s, type),
                                     uvcGridReductionHandle(s, kind), s->communicator)
                      : kNoService;
}
int32_t opGather(const void* send, int32_t sendCount, int32_t sendType, void* receive,
                 int32_t receiveCount, int32_t receiveType, int32_t root) {
  // The send and receive types are translated separately, so the two sides may use different
  // codes.
  GridServiceTable* s = service();
  return s != nullptr
             ? s->gather(send, sendCount, uvcGridTypeHandle(s, sendType), receive, receiveCount,
                         uvcGridTypeHandle(s, receiveType), rootOrDefault(s, root), s->communicator)
             : kNoService;
}
int32_t opGatherAll(const void* send, int32_t sendCount, int32_t sendType, void* receive,
                    int32_t receiveCount, int32_t receiveType) {
  GridServiceTable* s = service();
  return s != nullptr
             ? s->gatherAll(send, sendCount, uvcGridTypeHandle(s, sendType), receive, receiveCount,
                            uvcGridTypeHandle(s, receiveType), s->communicator)
             : kNoService;
}
int32_t opScatter(const void* send, int32_t sendCount, int32_t sendType, void* receive,
                  int32_t receiveCount, int32_t receiveType, int32_t root) {
  GridServiceTable* s = service();
  return s != nullptr ? s->scatter(send, sendCount, uvcGridTypeHandle(s, sendType), receive,
                                   receiveCount, uvcGridTypeHandle(s, receiveType),
                                   rootOrDefault(s, root), s->communicator)
                      : kNoService;
}
int32_t opAllToAll(const void* send, int32_t sendCount, int32_t sendType, void* receive,
                   int32_t receiveCount, int32_t receiveType) {
  GridServiceTable* s = service();
  return s != nullptr
             ? s->allToAll(send, sendCount, uvcGridTypeHandle(s, sendType), receive, receiveCount,
                           uvcGridTypeHandle(s, receiveType), s->communicator)
             : kNoService;
}
int32_t opAllToAllCounted(const void* send, const int32_t* sendCounts,
                          const int32_t* sendDisplacements, int32_t sendType, void* receive,
                          const int32_t* receiveCounts, const int32_t* receiveDisplacements,
                          int32_t receiveType) {
  GridServiceTable* s = service();
  return s != nullptr ? s->allToAllCounted(send, sendCounts, sendDisplacements,
                                           uvcGridTypeHandle(s, sendType), receive, receiveCounts,
                                           receiveDisplacements, uvcGridTypeHandle(s, receiveType),
                                           s->communicator)
                      : kNoService;
}
int32_t opAbort(int32_t code) {
  GridServiceTable* s = service();
  return s != nullptr ? s->abort(s->communicator, code) : kNoService;
}
int32_t opBarrier() {
  GridServiceTable* s = service();
  return s != nullptr ? s->barrier(s->communicator) : kNoService;
}
int32_t opRecordSend(UvcNodeRecord* record, const void* buffer, int64_t length, int64_t* sent) {
  GridServiceTable* s = service();
  // The message goes over the record's own communicator, not the service's as in the operations
  // above, so a null record leaves nothing to send on and counts as a failed exchange.
  if (s == nullptr || record == nullptr) return kNoService;
  return s->peerSend(record->communicator, buffer, length, sent);
}
int32_t opRecordReceive(UvcNodeRecord* record, void* buffer, int64_t length) {
  GridServiceTable* s = service();
  if (s == nullptr || record == nullptr) return kNoService;
  return s->peerReceive(record->communicator, buffer, length);
}

// A message word: the function, checked against the signature the runner calls it with.
template <class Signature>
void* word(Signature function) {
  // The cast would accept any function pointer. The check comes from the callers naming Signature
  // explicitly, so a function with other parameters does not compile.
  return reinterpret_cast<void*>(function);
}

// --- Node jobs -----------------------------------------------------------------------------

struct NodeJob {
  UvcNodeRecord* record;
  const TaskRunnerRequest* request;
  // Filled by uvcNodeJob and read back by uvcRunNodeRequest, which needs the agreed steps to
  // finish the request.
  UvcNodeStep step;
};

// Adapts uvcNodeJob to the thread group's item signature. The group and the two numbers are
// ignored because the job is a single item.
int32_t runNodeItem(UvcThreadGroupHandle, int32_t, int32_t, void* context) {
  auto* job = static_cast<NodeJob*>(context);
  return uvcNodeJob(job->record, job->request, &job->step);
}

// The drain of pending output after an exchange. Its failure is relayed and kept for the end
// of the request: it changes nothing the other processes wait for, so the request goes on.
void drain(UvcNodeRecord* record) {
  const int32_t drained = uvcDrainPendingOutput(record);
  // Only the first failure is kept: a drain giving 5 followed by one giving 9 leaves 5.
  if (record != nullptr && drained != 0 && record->outputStatus == 0)
    record->outputStatus = drained;
}

// A broadcast from the default root; a failure is relayed and becomes the exchange's message.
int32_t shareFromRoot(UvcNodeRecord* record, void* bytes, int32_t length) {
  // `bytes` is the source on the default root and is overwritten in the other processes. The data
  // travels as raw bytes, so the processes must share the same layout of what is sent.
  GridServiceTable* s = service();
  const int32_t shared = s != nullptr
                             ? s->broadcast(bytes, length, uvcGridTypeHandle(s, kGridTypeByte),
                                            s->defaultRoot, s->communicator)
                             : kNoService;
  if (shared == 0) {
    drain(record);
    return 0;
  }
  uvcReport(record != nullptr ? &record->relay : nullptr, 4, kUvcExchangeFailedMessage);
  // The service's own code is dropped for this one status, which uvcNodeJob and uvcRunNodeRequest
  // compare against to know that no further exchange may be tried.
  return static_cast<int32_t>(kUvcExchangeFailedMessage);
}

// Stands in for a request's object writer when the work has failed: it writes nothing and returns
// the status its first argument points to.
int32_t failedWriter(void* status, void*) { return *static_cast<int32_t*>(status); }

// Agrees `status` with the other processes into *outcome: this process's own failure first,
// then a failure elsewhere (kUvcGridExchangeStatus), else 0. Gives the exchange's own failure.
int32_t agreeOne(UvcNodeRecord* record, int32_t status, int32_t* outcome) {
  // With an own status of 0 and 12 elsewhere the outcome is kUvcGridExchangeStatus; with an own
  // status of -7 it is -7 whatever the others report. *outcome is left unwritten when the exchange
  // itself fails.
  int32_t agreed = 0;
  if (const int32_t exchanged = uvcAgreeStatus(record, status, &agreed); exchanged != 0)
    return exchanged;
  drain(record);
  *outcome = status != 0 ? status : agreed != 0 ? kUvcGridExchangeStatus : 0;
  return 0;
}

// The end of a node request every process takes part in, whatever its own outcome, so that no
// process waits in an exchange another one skipped: the node messages are gathered, the job's
// and the result callback's statuses are agreed one after the other, and the reader receives
// its objects when the step asks for it. A failed gathering is this process's failure from
// then on, which the agreements tell the others (returning at once would leave them waiting
// in the agreement).
int32_t finishNodeRequest(UvcNodeRecord* record, const TaskRunnerRequest* request,
                          const UvcNodeStep& step, int32_t jobStatus, int32_t resultStatus) {
  // A failure of the job itself is kept over one of the gathering, since it came first.
  if (const int32_t gathered = uvcGatherNodeMessages(record); gathered != 0 && jobStatus == 0)
    jobStatus = gathered;
  // Both agreements run before either outcome is looked at. Returning after a failed job would
  // leave out the second one, in which the other processes take part.
  int32_t job = 0, result = 0;
  if (const int32_t exchanged = agreeOne(record, jobStatus, &job); exchanged != 0) return exchanged;
  if (const int32_t exchanged = agreeOne(record, resultStatus, &result); exchanged != 0)
    return exchanged;
  if (job != 0) return job;
  if (result != 0) return result;
  // `step` holds the default root's decision while readResult is this process's own, so only a
  // process with a reader receives.
  if (step.receiveObjects != 0 && request->readResult != nullptr)
    return uvcReceiveObjects(record, request->instance, request->readResult);
  return 0;
}

int32_t hostCpuCount() {
  HostServices* host = rtHost();
  int64_t value = 0;
  int64_t size = sizeof value;
  // The length 13 is that of the name without a terminator. A missing host, a failed query or a
  // value outside 1 to INT32_MAX gives one CPU; the range is tested before the value is narrowed.
  if (host == nullptr || host->namedValue == nullptr ||
      host->namedValue(host, u"host.cpucount", 13, kNamedValueInteger, &value, &size) != 0 ||
      value < 1 || value > INT32_MAX)
    return 1;
  return static_cast<int32_t>(value);
}

}  // namespace

// A null table unbinds whatever is bound. Another table is taken only when none is bound, so
// binding B while A is bound leaves A in place; replacing it takes an unbinding first.
void uvcBindGridService(GridServiceTable* table) {
  if (table == nullptr) {
    boundService.store(nullptr, std::memory_order_release);
    return;
  }
  GridServiceTable* none = nullptr;
  boundService.compare_exchange_strong(none, table, std::memory_order_acq_rel);
}

GridServiceTable* uvcGridService() { return service(); }

// The record's own sink comes first, then the host's error sink; the result is null when there is
// neither.
HostMessageSink* uvcRecordSink(const UvcNodeRecord* record) {
  if (record != nullptr && record->sink != nullptr) return record->sink;
  HostServices* host = rtHost();
  return host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr;
}

void* uvcGridTypeHandle(const GridServiceTable* s, int32_t code) {
  // Codes count from 1 and the array from 0, so code 7 reads types[6], while 0 and 8 give null.
  return s != nullptr && code >= 1 && code <= 7 ? s->types[code - 1] : nullptr;
}

void* uvcGridReductionHandle(const GridServiceTable* s, int32_t kind) {
  if (s == nullptr) return nullptr;
  switch (kind) {
    case 1:
      return s->reduceKind1;
    case 2:
      return s->reduceKind2;
    case 3:
      return s->reduceKind3;
    case 4:
      return s->reduceKind4;
    case 5:
      return s->reduceKind5;
    default:
      return nullptr;
  }
}

void uvcInstallMessageOperations(void** block) {
  using namespace uvcmsg;
  // The position in this list is the word's number: opRank, the fourth entry, lands at
  // kUvcMessageFirstWord + 3. The runner calls a word by number with a fixed signature, so moving
  // or inserting an entry would have it call the wrong function. `block` needs room for
  // kUvcMessageFirstWord + kUvcMessageWordCount pointers.
  void* const operations[kUvcMessageWordCount] = {word<Configure>(uvcConfigureNodeThreads),
                                                  word<Role>(uvcNodeRole),
                                                  word<Run>(uvcRunNodeRequest),
                                                  word<Out>(opRank),
                                                  word<Out>(opSize),
                                                  word<TypedPoint>(opSend),
                                                  word<TypedPoint>(opReceive),
                                                  word<Start>(opSendStart),
                                                  word<Start>(opReceiveStart),
                                                  word<OnRequest>(opRequestFree),
                                                  word<OnRequest>(opRequestCancel),
                                                  word<OnRequest>(opRequestWait),
                                                  word<TestRequest>(opRequestTest),
                                                  word<Broadcast>(opBroadcast),
                                                  word<Reduce>(opReduce),
                                                  word<ReduceAll>(opReduceAll),
                                                  word<RootedTwo>(opGather),
                                                  word<Two>(opGatherAll),
                                                  word<RootedTwo>(opScatter),
                                                  word<Two>(opAllToAll),
                                                  word<Counted>(opAllToAllCounted),
                                                  word<Code>(opAbort),
                                                  word<None>(opBarrier),
                                                  word<RecordSend>(opRecordSend),
                                                  word<RecordReceive>(opRecordReceive)};
  for (int i = 0; i < kUvcMessageWordCount; ++i) block[kUvcMessageFirstWord + i] = operations[i];
}

int32_t uvcConfigureNodeThreads(UvcNodeRecord* record, int64_t, int64_t, int64_t word) {
  if (record == nullptr) return 0;
  const UvcGridConfiguration* configuration = nullptr;
  if (record->owner != nullptr && record->owner->objectProperty != nullptr) {
    int32_t error = 0;
    configuration = static_cast<const UvcGridConfiguration*>(
        record->owner->objectProperty(record->owner, 6, &error));
    // A pointer that came with an error is dropped, and the record is then set up as if there were
    // no configuration.
    if (error != 0) configuration = nullptr;
  }
  // One thread is the answer without a configuration or when it does not enable threads.
  int32_t threads = 1;
  if (configuration != nullptr && configuration->threadsEnabled != 0) {
    threads = configuration->perNodeCount;
    // A count of zero or less means that the configuration leaves the choice open. A worker or
    // node then takes the first positive of firstCount and secondCount, so 0 and 6 give 6, and 0
    // and 0 give 1; the other roles take the host's CPU count.
    if (threads <= 0) {
      if (record->role != kUvcRoleWorker && record->role != kUvcRoleNode)
        threads = hostCpuCount();
      else if (configuration->firstCount > 0)
        threads = configuration->firstCount;
      else if (configuration->secondCount > 0)
        threads = configuration->secondCount;
      else
        threads = 1;
    }
  }
  record->threadCount = threads;
  // A node gets 1 here whatever its threadCount; for the other roles the two counts are equal.
  record->secondThreadCount = record->role == kUvcRoleNode ? 1 : threads;
  // The caller's word, narrowed to 32 bits, serves only when there is no configuration.
  record->configurationWord =
      configuration != nullptr ? configuration->word : static_cast<int32_t>(word);
  return 0;
}

int32_t uvcNodeRole(const UvcNodeRecord* record) {
  if (record == nullptr) return 0;
  if (record->role == kUvcRoleWorker) return 1;
  if (record->role == kUvcRoleNode) return 4;
  return record->role;
}

int32_t uvcAgreeStatus(UvcNodeRecord* record, int32_t status, int32_t* agreed) {
  GridServiceTable* s = service();
  // Magnitudes are exchanged because the maximum of signed values would hide a negative failure
  // behind a 0: statuses 0, -1002 and 5 agree on 1002. INT32_MIN has no positive counterpart in 32
  // bits, so it is replaced before std::abs.
  const int32_t mine = status == INT32_MIN ? INT32_MAX : std::abs(status);
  int32_t all = mine;
  const int32_t exchanged =
      s != nullptr ? s->reduceAll(&mine, &all, 1, uvcGridTypeHandle(s, kGridTypeInt32),
                                  uvcGridReductionHandle(s, kGridReduceMax), s->communicator)
                   : kNoService;
  if (exchanged != 0) {
    uvcReport(record != nullptr ? &record->relay : nullptr, 4, kUvcExchangeFailedMessage);
    return static_cast<int32_t>(kUvcExchangeFailedMessage);
  }
  if (agreed != nullptr) *agreed = all;
  return 0;
}

int32_t uvcNodeJob(UvcNodeRecord* record, const TaskRunnerRequest* request, UvcNodeStep* step) {
  if (request == nullptr) return kUvcNodeJobNoRequest;
  // The default root's request decides the kind and the steps for every process.
  int32_t kind = request->kind;
  // These values come from this process's own request and stand only until the broadcast below
  // replaces them with the default root's.
  UvcNodeStep agreed{1, request->writeObjects != nullptr ? 1 : 0,
                     request->readResult != nullptr ? 1 : 0};
  // Cleared before the first broadcast, since each successful broadcast drains output and may set
  // it again.
  if (record != nullptr) record->outputStatus = 0;
  // The kind goes first, then the steps, then the counters for a request that exchanges them.
  // Every process must make these calls in this order, or one broadcast would be matched with
  // another's data.
  int32_t status = shareFromRoot(record, &kind, sizeof kind);
  if (status == 0) status = shareFromRoot(record, &agreed, sizeof agreed);
  if (status == 0 && agreed.go == 0) status = kUvcNodeEmptyStep;
  if (status == 0 && kind == kUvcCounterExchangeKind && record != nullptr)
    status = shareFromRoot(record, record->counters, sizeof record->counters);
  // Handed out even after a failure, because uvcRunNodeRequest still finishes a request whose work
  // failed and needs the steps for it.
  if (step != nullptr) *step = agreed;
  if (status == 0 && request->nodeWork != nullptr) status = request->nodeWork(request->instance);
  if (agreed.sendObjects != 0 && request->writeObjects != nullptr && status == 0)
    status = uvcSendObjects(record, request->instance, request->writeObjects);
  else if (agreed.sendObjects != 0 && request->writeObjects != nullptr &&
           status != static_cast<int32_t>(kUvcExchangeFailedMessage))
    // The peer waits for a length: a failed work item sends the failure's instead of objects.
    uvcSendObjects(record, &status, failedWriter);
  // Without the result flag the request is completed here, with 0 for the result callback that
  // does not run. With it, uvcRunNodeRequest runs the callback first and then finishes, so
  // finishing here as well would repeat the collective exchanges.
  if (request->resultFlag == 0 && status != static_cast<int32_t>(kUvcExchangeFailedMessage) &&
      status != kUvcNodeEmptyStep)
    status = finishNodeRequest(record, request, agreed, status, 0);
  // A failed drain is the status of a request that ends here and otherwise succeeded.
  if (request->resultFlag == 0 && status == 0 && record != nullptr) status = record->outputStatus;
  if (record != nullptr) record->status = status;
  return status;
}

int32_t uvcRunNodeRequest(UvcNodeRecord* record, const TaskRunnerRequest* request) {
  if (record == nullptr || record->role != kUvcRoleNode) return kUvcNotANode;
  if (request == nullptr) return kUvcNodeJobNoRequest;
  // The job lives on this stack frame and carries the agreed steps back from whichever thread runs
  // it.
  NodeJob job{record, request, {}};
  int32_t status = 0;
  if (record->threadGroup != kUvcNoThreadGroup) {
    UvcThreadJob items{};
    items.context = &job;
    items.itemCount = 1;
    items.run = runNodeItem;
    items.trapGuard = 1;
    status = uvcThreadGroupRun(record->threadGroup, &items);
    int32_t interrupted = 0;
    // Interruption is asked about only after a failure, and counts only when the query itself
    // succeeds; otherwise the group's status is handled like that of any failed job.
    if (status != 0 && uvcThreadGroupInterrupted(record->threadGroup, &interrupted) == 0 &&
        interrupted != 0) {
      uvcReport(&record->relay, 4, kUvcJobInterruptedMessage);
      record->status = kUvcNodeInterrupted;
      return kUvcNodeInterrupted;
    }
  } else {
    status = runNodeItem(kUvcNoThreadGroup, 0, 0, &job);
  }
  record->status = status;
  // Without the result flag the job has agreed and received by itself; an exchange that failed
  // or an empty step record leaves nothing the other processes wait for.
  if (request->resultFlag == 0 || status == static_cast<int32_t>(kUvcExchangeFailedMessage) ||
      status == kUvcNodeEmptyStep)
    return status;
  // The callback runs only after successful work. After a failure its status stays 0, and the
  // job's status alone carries the failure into the agreement.
  int32_t resultStatus = 0;
  if (status == 0 && request->resultCallback != nullptr)
    resultStatus =
        request->resultCallback(record->user, request->resultUser, request->resultObject);
  const int32_t finished = finishNodeRequest(record, request, job.step, status, resultStatus);
  // A failed drain shows only when everything else succeeded. record->status keeps the job's own
  // status; the agreed outcome is in the return value.
  return finished != 0 ? finished : record->outputStatus;
}

TaskRunner* uvcCreateGridRunner(int32_t report, int32_t* status) {
  HostServices* host = rtHost();
  // Starts as a failure and becomes 0 only when the runner, its block and the words are all in
  // place, so each missing piece ends in the same cleanup.
  int32_t made = 1;
  GridServiceExtension* grid = nullptr;
  TaskRunnerService* runners = nullptr;
  TaskRunner* runner = nullptr;
  if (host != nullptr && host->loadExtension != nullptr) {
    grid = hostLoadService<GridServiceExtension>(host, u"vxyor", nullptr);
    runners = hostLoadService<TaskRunnerService>(host, kHostTaskRunnerService, nullptr);
  }
  GridServiceTable* table = grid != nullptr && grid->table != nullptr ? grid->table(grid) : nullptr;
  if (table != nullptr && runners != nullptr && runners->createRunner != nullptr)
    runner = runners->createRunner(runners, nullptr);
  // The runner's data block must hold the message words.
  void** block = runner != nullptr ? static_cast<void**>(runner->data) : nullptr;
  if (block != nullptr && runner->integerProperty != nullptr &&
      runner->integerProperty(runner, kTaskRunnerDataWords, nullptr) >= kUvcRunnerBlockWords) {
    // Binding comes before the words are installed, so that they have a service to forward to, and
    // before the agreement below, which goes through the bound service.
    uvcBindGridService(table);
    uvcInstallMessageOperations(block);
    // The block now carries the reference to the grid service, which uvcDestroyGridRunner reads
    // back and releases.
    block[kUvcRunnerServiceWord] = grid;
    made = 0;
  }
  if (report != 0 && table != nullptr) {
    int32_t agreed = made;
    // A runner made here is given up when another process reports a failure: 0 here and 1 there
    // agree on 1. If the exchange itself fails, `agreed` keeps this process's own value, and a 0
    // is turned into 1.
    if (uvcAgreeStatus(nullptr, made, &agreed) != 0 || agreed != 0) made = agreed != 0 ? agreed : 1;
  }
  if (made != 0) {
    // On failure the runner goes first and then the grid service, the order uvcDestroyGridRunner
    // uses too.
    if (runner != nullptr) runner->destroy(runner);
    runner = nullptr;
    if (grid != nullptr) grid->release(grid);
  }
  // The runner service is not needed once the runner exists: the runner keeps what it uses.
  if (runners != nullptr) runners->release(runners);
  if (status != nullptr) *status = made;
  return runner;
}

int32_t uvcDestroyGridRunner(TaskRunner* runner) {
  if (runner == nullptr) return 0;
  auto** block = static_cast<void**>(runner->data);
  // The service is read from the block before the runner is destroyed, because the block is the
  // runner's data and must not be touched afterwards. It is released last, after the runner whose
  // words forward to it.
  auto* grid =
      block != nullptr ? static_cast<GridServiceExtension*>(block[kUvcRunnerServiceWord]) : nullptr;
  runner->destroy(runner);
  if (grid != nullptr) grid->release(grid);
  return 0;
}
