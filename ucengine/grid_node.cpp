// A grid node's side of the distributed bootstrap. The node rebuilds the master's BY group from
// "PELT_DATA" and "PELT_SPEC", estimates and forecasts it with the same pipelines (the same
// program on the same data gives the master's estimates bit for bit, which every replication's
// deviations are measured from), runs its share of the chunks and sends each chunk's sums back.
// Whatever the node made lives in its own pool and instance, released before it answers. A
// failed exchange or an interrupted job is told in the node's log, which the master prints.
#include <new>

#include "runtime/host_binding.h"
#include "runtime/table_word.h"
#include "tidemark/host/creation_records.h"
#include "ucengine/bootstrap.h"
#include "ucengine/grid_binding.h"
#include "ucengine/grid_objects.h"
#include "ucengine/pelt_extension.h"

namespace {

struct NodePool {
  HostPool* pool = nullptr;
  NodePool() {
    HostServices* host = rtHost();
    const HostPoolAttributes attributes = hostPoolAttributes();
    if (host != nullptr) pool = host->createPool(host, &attributes, nullptr, "VXPELT Node Pool");
  }
  ~NodePool() {
    if (pool != nullptr) pool->release(pool);
  }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
};

struct NodeInstance {
  UvcInstance* instance = nullptr;
  explicit NodeInstance(UvcExtension* extension)
      : instance(extension->createInstance != nullptr ? extension->createInstance(extension)
                                                      : nullptr) {}
  ~NodeInstance() {
    if (instance != nullptr) instance->destroy(instance);
  }
  NodeInstance(const NodeInstance&) = delete;
  NodeInstance& operator=(const NodeInstance&) = delete;
};

const uint8_t* object(TaskRunnerStore* store, const char* name, int64_t* length) {
  return static_cast<const uint8_t*>(store->get(store, name, 0, length));
}

int32_t runNode(UvcExtension* extension, const TaskRunnerNodeWork& work) {
  NodePool pool;
  if (pool.pool == nullptr) return kUvcMissingService;
  int64_t dataLength = 0, specLength = 0;
  const uint8_t* data = object(work.input, kUvcDataObject, &dataLength);
  const uint8_t* spec = object(work.input, kUvcSpecObject, &specLength);
  if (data == nullptr || spec == nullptr) return kUvcGridObjectMissing;
  UvcSeriesData series{};
  UvcRunOptions options{};
  uv_ucm* model = nullptr;
  if (int32_t status = uvcDecodeSeriesData(data, dataLength, pool.pool, series); status != 0)
    return status;
  if (int32_t status = uvcDecodeRunSpec(spec, specLength, pool.pool, options, &model); status != 0)
    return status;
  options.threadCount = work.threads;

  NodeInstance node(extension);
  UvcInstance* instance = node.instance;
  if (instance == nullptr) return kUvcMissingService;
  UvcGroupResults results{};
  results.forecast.alpha = 0.05;  // the limits play no part in the bootstrap's sums
  if (int32_t status = instance->init(instance, &options); status != 0) return status;
  if (instance->setPool(instance, pool.pool) != 0 ||
      instance->setModel(instance, model, &series) != 0 ||
      instance->setState(instance, &results) != 0)
    return kUvcNotInitialised;
  if (int32_t status = instance->estimate(instance); status != 0) return status;
  if (int32_t status = instance->forecast(instance); status != 0) return status;
  const UvcChunk* chunks = nullptr;
  int32_t count = 0;
  if (int32_t status = uvcRunBootstrapShare(instance, options.seed, options.replications, work.node,
                                            work.nodeCount, &chunks, &count);
      status != 0)
    return status;
  return uvcWriteChunkResults(work.output, chunks, count, work.node, work.nodeCount);
}

}  // namespace

int32_t uvcRunGridNode(void* extension, const TaskRunnerNodeWork* work) {
  if (extension == nullptr || work == nullptr || work->input == nullptr || work->output == nullptr)
    return kUvcGridObjectMissing;
  if (work->node < 1 || work->node >= work->nodeCount) return kUvcNotInitialised;
  constexpr RtWordStatuses kNodeWordStatuses{kUvcMissingService, kUvcMissingObject,
                                             kUvcMissingObject};
  int32_t status = rtNoThrow(kNodeWordStatuses,
                             [&] { return runNode(static_cast<UvcExtension*>(extension), *work); });
  // The node's log travels to the master: say what went wrong in the exchange here.
  if (status == kUvcInterrupted)
    uvcReport(nullptr, 4, kUvcJobInterruptedMessage);
  else if (status == kUvcGridObjectMissing || status == kUvcGridObjectRefused)
    uvcReport(nullptr, 4, kUvcExchangeFailedMessage);
  return status;
}
