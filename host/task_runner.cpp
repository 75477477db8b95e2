// The task runner `vxabbot`: it reports the workers a computation may use (the count asked
// for at open, or one per processor) and runs a computation's node work in the calling
// process. On one machine that process is the only node. On a grid (the host's object
// "TASKRUNNER.GRID", set by the command under mpirun) every process of the launch runs the
// same computation, so a distribute request has nothing to move; the node work finds the grid
// through the node context (object property 16) and runs its share of the items there.
#include <algorithm>
#include <new>
#include <thread>

#include "host/host_impl.h"
#include "tidemark/host/task_runner_abi.h"

namespace host {
namespace {

struct RunnerObject {
  TaskRunner table;  // first: the table pointer is the runner
  TaskRunnerNodeContext* grid = nullptr;
  TaskRunnerSettings settings{};
  bool opened = false;
  int32_t workers = 1;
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

void runnerSubmit(int32_t* result, TaskRunner* table, const TaskRunnerRequest* request, int64_t) {
  int32_t status = 0;
  if (request == nullptr || !runnerOf(table)->opened) {
    status = asStatus(kHostStatusInvalid);
  } else if (request->kind == kTaskRunnerRunAndCollect) {
    status = request->nodeWork != nullptr ? request->nodeWork(request->instance)
                                          : asStatus(kHostStatusInvalid);
  } else if (request->kind != kTaskRunnerDistribute) {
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
    default:
      return 0;
  }
}

int32_t runnerForward(TaskRunner*, int64_t, int64_t, int64_t) { return 0; }

struct RunnerServiceObject {
  TaskRunnerService table;  // first: the table pointer is the service
  TaskRunnerNodeContext* grid = nullptr;
};

TaskRunner* serviceCreateRunner(TaskRunnerService* service, HostMessageSink* sink) {
  auto* runner = new (std::nothrow) RunnerObject{};
  if (runner == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  runner->grid = reinterpret_cast<RunnerServiceObject*>(service)->grid;
  TaskRunner& t = runner->table;
  t.data = runner;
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
  return grid != nullptr && grid->nodeCount > 1 && grid->collect != nullptr ? grid : nullptr;
}

void* createRunnerService(HostServices* services, HostMessageSink* sink) {
  auto* service = new (std::nothrow) RunnerServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  service->grid = gridOf(services);
  fillSiblingHeader(service->table, "vxabbot", runnerServiceRelease);
  service->table.createRunner = serviceCreateRunner;
  return &service->table;
}

}  // namespace

void registerTaskRunner(HostImpl& host) { host.registerSibling("vxabbot", createRunnerService); }

}  // namespace host
