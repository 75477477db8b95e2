// The task runner `vxabbot`: it reports the workers a computation may use (the count asked
// for at open, or one per processor) and runs a computation's node work. On one machine the
// node work runs in the calling process and a distribute request has nothing to move. On a
// grid (the host's object "TASKRUNNER.GRID", set by the command under mpirun) a distribute
// request keeps the objects the computation's writer writes; a run request sends them to every
// node with the name of the extension whose node entry runs them, runs the master's own share
// (node 0) in the calling process, and hands each node's result objects, in node order, to the
// computation's reader.
#include <algorithm>
#include <new>
#include <thread>

#include "host/platform/host_impl.h"
#include "host/tasks/object_store.h"
#include "host/tasks/node_messages.h"
#include "tidemark/host/task_runner_abi.h"

namespace host {
namespace {

// Words of the runner's data block: a computation on a grid writes its message operations
// into words 136 to 160 and keeps its distributed-computing service at word 2.
constexpr int32_t kRunnerDataWords = 168;

struct RunnerObject {
  TaskRunner table;  // first: the table pointer is the runner
  void* block[kRunnerDataWords] = {};
  TaskRunnerNodeContext* grid = nullptr;
  HostMessageSink* log = nullptr;  // where the nodes' messages are printed
  TaskRunnerSettings settings{};
  bool opened = false;
  int32_t workers = 1;
  ObjectStore distributed;  // on a grid: the objects of the last distribute request
};

RunnerObject* runnerOf(TaskRunner* table) { return reinterpret_cast<RunnerObject*>(table); }

void runnerDestroy(TaskRunner* table) { delete runnerOf(table); }

int32_t runnerOpen(TaskRunner* table, const TaskRunnerSettings* settings) {
  RunnerObject* runner = runnerOf(table);
  if (settings == nullptr) return asStatus(kHostStatusInvalid);
  runner->settings = *settings;
  const int32_t processors =
      static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  runner->workers = settings->threadCount > 0 ? settings->threadCount : processors;
  runner->opened = true;
  return 0;
}

int32_t runnerSetLocale(TaskRunner*, const char16_t*, int64_t) { return 0; }

// The messages a node issued while it ran its share, in the master's log under its number.
void printMessagesOf(HostMessageSink* log, int32_t node, const ObjectStore& answers) {
  for (int32_t i = 0;; ++i) {
    int64_t length = 0;
    const void* bytes = answers.get(kNodeMessagesObject, i, &length);
    if (bytes == nullptr) return;
    std::vector<NodeMessage> messages;
    if (decodeNodeMessages(static_cast<const uint8_t*>(bytes), length, messages) != 0)
      messages.push_back({3, u"The messages this grid node sent could not be read."});
    printNodeMessages(log, node, messages);
  }
}

// The master's side of a run request on a grid: the nodes get the distributed objects, the
// master runs its own share, then every node's results go to the reader in node order. The
// first failure is the request's status.
int32_t runOnGrid(RunnerObject& runner, const TaskRunnerRequest& request) {
  TaskRunnerNodeContext* grid = runner.grid;
  if (request.nodeExtension == nullptr || request.readResult == nullptr)
    return asStatus(kHostStatusInvalid);
  const int32_t sent =
      grid->dispatch(grid, request.nodeExtension, runner.distributed.table(), runner.workers);
  int32_t status = request.nodeWork(request.instance);
  // A master whose own share failed (or was interrupted) does not wait for the nodes: their
  // late answers are recognised and dropped when the next request is gathered.
  if (status != 0) return status;
  for (int32_t node = 1; node < grid->nodeCount; ++node) {
    ObjectStore answers;
    int32_t answered = grid->gather(grid, node, answers.table());
    printMessagesOf(runner.log, node, answers);
    if (answered == 0) answered = request.readResult(request.instance, answers.table());
    if (status == 0) status = answered;
  }
  return status != 0 ? status : sent;
}

void runnerSubmit(int32_t* result, TaskRunner* table, const TaskRunnerRequest* request, int64_t) {
  RunnerObject* runner = runnerOf(table);
  int32_t status = 0;
  if (request == nullptr || !runner->opened) {
    status = asStatus(kHostStatusInvalid);
  } else if (request->kind == kTaskRunnerRunAndCollect) {
    if (request->nodeWork == nullptr)
      status = asStatus(kHostStatusInvalid);
    else
      status = runner->grid != nullptr ? runOnGrid(*runner, *request)
                                       : request->nodeWork(request->instance);
  } else if (request->kind == kTaskRunnerDistribute) {
    if (runner->grid != nullptr) {
      runner->distributed.clear();
      status = request->writeObjects != nullptr
                   ? request->writeObjects(request->instance, runner->distributed.table())
                   : asStatus(kHostStatusInvalid);
    }
  } else {
    status = asStatus(kHostStatusInvalid);
  }
  if (result != nullptr) *result = status;
}

void* runnerObjectProperty(TaskRunner* table, int32_t id, int32_t* error) {
  if (error != nullptr) *error = 0;
  return id == kTaskRunnerNodeContext ? runnerOf(table)->grid : nullptr;
}

int32_t runnerIntegerProperty(TaskRunner* table, int32_t id, int32_t* error) {
  if (error != nullptr) *error = 0;
  const RunnerObject* runner = runnerOf(table);
  switch (id) {
    case kTaskRunnerWorkers:
    case kTaskRunnerBootstrapThreads:
    case kTaskRunnerNodeThreads:
      return runner->workers;
    case kTaskRunnerMode:
      return 1;
    case kTaskRunnerDataWords:
      return kRunnerDataWords;
    default:
      return 0;
  }
}

int32_t runnerForward(TaskRunner*, int64_t, int64_t, int64_t) { return 0; }

struct RunnerServiceObject {
  TaskRunnerService table;  // first: the table pointer is the service
  TaskRunnerNodeContext* grid = nullptr;
  HostMessageSink* log = nullptr;
};

TaskRunner* serviceCreateRunner(TaskRunnerService* service, HostMessageSink* sink) {
  auto* runner = new (std::nothrow) RunnerObject{};
  if (runner == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  runner->grid = reinterpret_cast<RunnerServiceObject*>(service)->grid;
  runner->log = reinterpret_cast<RunnerServiceObject*>(service)->log;
  TaskRunner& t = runner->table;
  t.data = runner->block;
  t.destroy = runnerDestroy;
  t.open = runnerOpen;
  t.setLocale = runnerSetLocale;
  t.submit = runnerSubmit;
  t.objectProperty = runnerObjectProperty;
  t.integerProperty = runnerIntegerProperty;
  t.forward = runnerForward;
  return &runner->table;
}

void runnerServiceRelease(TaskRunnerService* table) {
  delete reinterpret_cast<RunnerServiceObject*>(table);
}

// The grid of this launch, when there is one of more than one process.
TaskRunnerNodeContext* gridOf(HostServices* services) {
  HostImpl* host = services != nullptr ? hostImplOf(services) : nullptr;
  void* object = nullptr;
  int64_t size = sizeof object;
  if (host == nullptr ||
      host->readNamedValue(u"TASKRUNNER.GRID", kNamedValueObject, &object, &size) != 0)
    return nullptr;
  auto* grid = static_cast<TaskRunnerNodeContext*>(object);
  return grid != nullptr && grid->node == 0 && grid->nodeCount > 1 && grid->dispatch != nullptr &&
                 grid->gather != nullptr
             ? grid
             : nullptr;
}

void* createRunnerService(HostServices* services, HostMessageSink* sink) {
  auto* service = new (std::nothrow) RunnerServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  service->grid = gridOf(services);
  if (services != nullptr && services->errorSink != nullptr)
    service->log = services->errorSink(services);
  fillSiblingHeader(service->table, "vxabbot", runnerServiceRelease);
  service->table.createRunner = serviceCreateRunner;
  return &service->table;
}

}  // namespace

void registerTaskRunner(HostImpl& host) { host.registerSibling("vxabbot", createRunnerService); }

}  // namespace host
