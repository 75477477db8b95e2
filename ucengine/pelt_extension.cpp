// The extension object and the computation instance. The instance keeps pointers to what the
// procedure hands it (options, model, series, results, run pool) and owns its runner, its
// optimizer, its pools and its thread group, which destroy releases.
#include "ucengine/pelt_extension.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/host_binding.h"
#include "runtime/pool_array.h"
#include "runtime/table_word.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"
#include "ucengine/bootstrap.h"
#include "ucengine/bootstrap_result.h"
#include "ucengine/gls_residuals.h"
#include "ucengine/grid_binding.h"
#include "ucengine/grid_objects.h"
#include "ucengine/instance_state.h"
#include "ucengine/pipelines.h"
#include "ucengine/regression_coefficients.h"
#include "ucengine/thread_group.h"

namespace {

// Passed as the flags word of each allocation that zeroedIn makes.
constexpr uint32_t kZeroFill = 0x80000000u;

// Returns null when no host is bound or the host gives no pool, so each caller tests the result.
// The instance pool is made with singleThread true, the data and filter pools with false.
HostPool* makePool(const char* name, bool singleThread) {
  HostServices* host = rtHost();
  if (host == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes(singleThread);
  return host->createPool(host, &attributes, nullptr, name);
}

// The assignment of T{} after the zero-filled allocation gives members with default initialisers
// their defaults, not just zero bytes. No destructor runs later: the memory goes back when its
// pool is emptied or released, so T must not own anything outside a pool.
template <class T>
T* zeroedIn(HostPool* pool) {
  T* value = static_cast<T*>(pool->allocate(pool, sizeof(T), kZeroFill));
  if (value != nullptr) *value = T{};
  return value;
}

// Folds a null instance and an instance without state into one null, so an operation needs a
// single test before it touches the state.
UvcInstanceState* stateOf(UvcInstance* instance) {
  return instance != nullptr ? instance->state : nullptr;
}

// Every operation runs guarded: no exception leaves the extension (out of memory is a missing
// service, any other failure a missing object).
constexpr RtWordStatuses kPeltWordStatuses{kUvcMissingService, kUvcMissingObject,
                                           kUvcMissingObject};
// The body returns the operation's status. The setters and the runner queries return directly,
// without this wrapper.
template <class Body>
int32_t guarded(Body&& body) {
  return rtNoThrow(kPeltWordStatuses, std::forward<Body>(body));
}

// `failed` is only ever raised, not cleared, so a caller can make a series of queries and test the
// flag once at the end.
int32_t queryInteger(TaskRunner* runner, int32_t id, bool& failed) {
  int32_t error = 0;
  const int32_t value = runner->integerProperty(runner, id, &error);
  if (error != 0) failed = true;
  return value;
}

void* queryObject(TaskRunner* runner, int32_t id, bool& failed) {
  int32_t error = 0;
  void* value = runner->objectProperty(runner, id, &error);
  if (error != 0) failed = true;
  return value;
}

// Creates the runner by one of two routes, opens it with the run's settings, then reads its
// properties. The properties are queried after open, and one failed query among them makes the
// whole step return kUvcMissingObject.
int32_t openRunner(UvcInstanceState& s, UvcRunOptions& options) {
  HostServices* host = rtHost();
  if (options.gridHandle != 0) {
    // On a grid the runner comes through the grid binding, with its message operations.
    s.runner = uvcCreateGridRunner(0, nullptr);
    // Records which route made the runner, because destroyPlain must take a grid runner down
    // through the grid binding and a plain one through its own destroy operation.
    s.gridRunner = s.runner != nullptr ? 1 : 0;
  } else {
    // The service is kept in the state as well as the runner: destroyPlain releases it after the
    // runner it created is gone.
    s.runnerService = hostLoadService<TaskRunnerService>(host, kHostTaskRunnerService, nullptr);
    if (s.runnerService == nullptr) return 1;
    s.runner = s.runnerService->createRunner(s.runnerService, nullptr);
  }
  if (s.runner == nullptr) return kUvcNotInitialised;
  s.runner->setLocale(s.runner, u"en_US", 5);
  TaskRunnerSettings settings{};
  settings.pollInterval = options.pollInterval;
  settings.attentionSource = options.attentionSource;
  settings.attention = options.attention;
  settings.attentionContext = options.attentionContext;
  settings.threadCount = options.threadCount;
  settings.gridHandle = options.gridHandle;
  settings.one = 1;
  if (int32_t status = s.runner->open(s.runner, &settings); status != 0) return status;
  bool failed = false;
  s.workerCount = queryInteger(s.runner, kTaskRunnerWorkers, failed);
  // The value is dropped here and in the two loops below; these queries matter only through
  // `failed`.
  queryObject(s.runner, 5, failed);
  s.nodeContext = queryObject(s.runner, kTaskRunnerNodeContext, failed);
  for (int32_t id : {3, 8, 12}) queryObject(s.runner, id, failed);
  for (int32_t id : {14, 13}) queryInteger(s.runner, id, failed);
  // Mode 3 overrides the count read above: a runner that reports 8 workers in this mode still
  // leaves workerCount at 1.
  if (queryInteger(s.runner, kTaskRunnerMode, failed) == 3) s.workerCount = 1;
  return failed ? kUvcMissingObject : 0;
}

// Takes the instance from phase 0 to phase 1 and may succeed once: a later call finds phase above
// 0 and returns kUvcNotInitialised, the same status as for null options.
int32_t initInstance(UvcInstance* instance, UvcRunOptions* options) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  if (s->phase > 0 || options == nullptr) return kUvcNotInitialised;
  return guarded([&]() -> int32_t {
    HostServices* host = rtHost();
    if (host == nullptr) return kUvcMissingService;
    // Only the pointer is kept, so the option block must outlive the instance's work: estimate
    // reads glsResiduals from it, the bootstraps read the attention callback and ensureThreadGroup
    // the polling settings.
    s->options = options;
    if (s->runner == nullptr) {
      if (int32_t status = openRunner(*s, *options); status != 0) return status;
    }
    if (s->optimizerPresent == 0) {
      s->optimizerService = hostLoadService<OptimizerService>(host, kHostOptimizerService, nullptr);
      if (s->optimizerService == nullptr) return kUvcMissingObject;
      s->optimizer = s->optimizerService->createOptimizer(s->optimizerService, nullptr);
      if (s->optimizer == nullptr) return kUvcMissingObject;
      s->optimizerPresent = 1;
    }
    // These are starting values. runWorkItem, gridBootstrap and uvcRunBootstrapShare overwrite
    // both with their own arguments before they run.
    s->replications = options->replications;
    s->seed = options->seed;
    s->optimizerOptionsGiven = options->optimizerOptionsGiven;
    // When no options are given, s->optimizerOptions stays null and is handed on as null to the
    // estimation and the bootstrap. When given, they are copied into the instance pool, so
    // emptying the data pool between groups leaves them intact.
    if (s->optimizerOptionsGiven != 0) {
      s->optimizerOptions = zeroedIn<OptimizerOptions>(s->instancePool);
      if (s->optimizerOptions == nullptr) return kUvcMissingObject;
      std::memcpy(s->optimizerOptions, options->optimizerOptions, sizeof(OptimizerOptions));
    }
    // Iteration tables are written by the procedure from the results: no table service here.
    s->tableFlag = options->tableFlag;
    // Two pools because they are emptied at different times: reset empties both, while each
    // forecast empties only the filter pool and so keeps what the estimation left in the data
    // pool.
    s->dataPool = makePool("DATAP", false);
    s->filterPool = makePool("FILTP", false);
    if (s->dataPool == nullptr || s->filterPool == nullptr) return kUvcMissingService;
    s->workArea = zeroedIn<UvcWorkArea>(s->instancePool);
    if (s->workArea == nullptr) return kUvcMissingService;
    // Set last, so readyForGroup refuses every group operation until the runner, optimizer, pools
    // and work area all exist.
    s->phase = 1;
    return 0;
  });
}

// Stores the pointers without copying or checking them, so both records must stay valid through
// the group's estimate, forecast and bootstrap. A null is accepted here and shows up later, when
// readyForGroup makes those operations return kUvcNotInitialised.
int32_t setModel(UvcInstance* instance, const uv_ucm* model, const UvcSeriesData* series) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  s->model = model;
  s->series = series;
  return 0;
}

int32_t setState(UvcInstance* instance, UvcGroupResults* results) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  s->results = results;
  return 0;
}

// The pool stays the caller's: destroy does not release it. With null, bootstrap memory comes from
// the data pool instead, and then lasts only until the next reset or estimate empties that pool.
int32_t setPool(UvcInstance* instance, HostPool* pool) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  s->runPool = pool;
  return 0;
}

void* getWorkArea(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  return s != nullptr ? s->workArea : nullptr;
}

// Prepares for the next group. The work area object itself lives in the instance pool and
// survives, but it is overwritten with a fresh one because its contents may refer to memory in the
// pools just emptied. Model, series, results and options stay set.
int32_t resetInstance(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  if (s->dataPool != nullptr) s->dataPool->empty(s->dataPool);
  if (s->filterPool != nullptr) s->filterPool->empty(s->filterPool);
  if (s->workArea != nullptr) *s->workArea = UvcWorkArea{};
  return 0;
}

// The group's model, series and results are set and the instance is initialised.
bool readyForGroup(const UvcInstanceState* s) {
  // The null test comes first, so callers may pass the result of stateOf unchecked. Phases 3 and
  // 4, set by the grid operations, pass as well as phase 1.
  return s != nullptr && s->phase >= 1 && s->model != nullptr && s->series != nullptr &&
         s->results != nullptr;
}

int32_t estimate(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  if (!readyForGroup(s)) return kUvcNotInitialised;
  return guarded([&] {
    // Frees the previous group's arrays, so results still wanted from that group must be read
    // before this call.
    resetInstance(instance);
    const int32_t status = uvcEstimatePipeline(*s->series, *s->model, s->dataPool, *s->workArea,
                                               s->optimizerOptions, s->optimizer, *s->results);
    // A non-zero status ends the operation before the residuals. Residuals already present in the
    // results are kept, so the record handed to setState for a new group must start with a null
    // gls, or the old pointer would stand.
    if (status != 0 || s->options == nullptr || s->options->glsResiduals == 0 ||
        s->results->gls != nullptr)
      return status;
    return uvcGlsResiduals(*s->workArea, s->dataPool, *s->results);
  });
}

int32_t forecast(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  if (!readyForGroup(s)) return kUvcNotInitialised;
  return guarded([&] {
    // Only the filter pool is emptied, so a forecast can be repeated after one estimation; the
    // arrays of the earlier forecast are lost.
    s->filterPool->empty(s->filterPool);
    // The confidence level is read from the results record, so alpha has to be in place there
    // before the call.
    const int32_t status =
        uvcFilterPipeline(s->filterPool, *s->workArea, s->results->forecast.alpha, *s->results);
    if (status != 0) return status;
    return uvcRegressionCoefficients(*s->workArea, s->filterPool, *s->results);
  });
}

// The bootstrap's shared inputs and its simulation system, from the run pool.
int32_t bootstrapInputs(UvcInstanceState* s, UvcSimulationSystem& simulation,
                        UvcBootstrapInputs& inputs) {
  // A null state is caught by readyForGroup before the work area is read. The bootstrap needs the
  // group's forecast as well as its estimation, and returns kUvcNotInitialised without it.
  if (!readyForGroup(s) || s->workArea->forecasted == 0) return kUvcNotInitialised;
  HostPool* pool = s->runPool != nullptr ? s->runPool : s->dataPool;
  if (int32_t status = uvcPrepareSimulation(*s->workArea, pool, simulation); status != 0)
    return status;
  // The run's attention callback stops a bootstrap in the calling thread between replications.
  inputs = UvcBootstrapInputs{s->workArea,
                              s->results,
                              &simulation,
                              s->optimizerOptions,
                              s->model->noSmooth,
                              s->options != nullptr ? s->options->attention : nullptr,
                              s->options != nullptr ? s->options->attentionContext : nullptr};
  return 0;
}

// Runs all replications in the calling thread and fills the caller's record. `inputs` holds a
// pointer to `simulation`, so both are locals of the same call and live until uvcRunBootstrap
// returns.
int32_t bootstrap(UvcInstance* instance, int32_t seed, int32_t replications,
                  UvcBootstrapResult* result) {
  UvcInstanceState* s = stateOf(instance);
  if (result == nullptr) return kUvcMissingObject;
  return guarded([&]() -> int32_t {
    UvcSimulationSystem simulation{};
    UvcBootstrapInputs inputs{};
    if (int32_t status = bootstrapInputs(s, simulation, inputs); status != 0) return status;
    HostPool* pool = s->runPool != nullptr ? s->runPool : s->dataPool;
    return uvcRunBootstrap(inputs, seed, replications, pool, kUvcNoThreadGroup, *result);
  });
}

// Creates the thread group on first use and keeps it for later bootstraps until the instance is
// destroyed, so the thread count is fixed by the first call.
int32_t ensureThreadGroup(UvcInstanceState* s) {
  if (s->threadGroup != kUvcNoThreadGroup) return 0;
  int32_t threads = 1;
  if (s->runner != nullptr) {
    const int32_t nodeThreads =
        s->runner->integerProperty(s->runner, kTaskRunnerNodeThreads, nullptr);
    const int32_t available =
        s->runner->integerProperty(s->runner, kTaskRunnerBootstrapThreads, nullptr);
    // The smaller of the two limits, but at least one thread: 8 and 4 give 4, while 8 and 0 give
    // 1.
    threads = std::max(1, std::min(nodeThreads, available));
  }
  const int32_t counts[1] = {threads};
  UvcThreadGroupConfig config{1,
                              counts,
                              s->options->pollInterval,
                              s->options->attentionSource,
                              s->options->attention,
                              s->options->attentionContext};
  int32_t status = 0;
  s->threadGroup = uvcThreadGroupCreate(&config, &status);
  // A missing group with a zero status still becomes an error, so the caller never goes on without
  // a thread group.
  if (s->threadGroup == kUvcNoThreadGroup) return status != 0 ? status : kUvcMissingService;
  return 0;
}

// This process's share of the chunks of a bootstrap with the seed and count held in the
// state, on the instance's thread group; the chunks stay in the state.
int32_t runShare(UvcInstanceState* s, int32_t share, int32_t shareCount) {
  // Cleared before anything can fail, so an early return leaves no chunks of a previous bootstrap
  // for mergeShares to pick up.
  s->chunks = nullptr;
  s->chunkCount = 0;
  UvcSimulationSystem simulation{};
  UvcBootstrapInputs inputs{};
  if (int32_t status = bootstrapInputs(s, simulation, inputs); status != 0) return status;
  // Chunk seeds are derived from this base seed, which must be positive; zero is refused too.
  if (s->seed <= 0) return kUvcMissingObject;
  if (int32_t status = ensureThreadGroup(s); status != 0) return status;
  HostPool* pool = s->runPool != nullptr ? s->runPool : s->dataPool;
  int32_t count = 0;
  // The array covers the whole bootstrap, not just this share. With 10 chunks numbered from 0 and
  // share 1 of 4, chunks 1, 5 and 9 are run and the others stay empty.
  UvcChunk* chunks =
      uvcMakeChunks(*s->results, s->seed, s->replications, pool, share, shareCount, &count);
  if (chunks == nullptr) return kUvcMissingObject;
  // Stored before the run, so the state holds the chunks even when uvcRunChunks returns an error.
  s->chunks = chunks;
  s->chunkCount = count;
  return uvcRunChunks(inputs, chunks, count, share, shareCount, s->threadGroup);
}

// The state's chunks merged in chunk order into a new result, which the state keeps.
int32_t mergeShares(UvcInstanceState* s) {
  // Must be the same pool choice as in runShare. Merging in chunk order, not in order of
  // completion, keeps the sums repeatable, since floating-point addition depends on its order.
  HostPool* pool = s->runPool != nullptr ? s->runPool : s->dataPool;
  s->bootstrapResult = nullptr;
  // A count without an array means the chunks never reached the state. A count of zero is let
  // through and merges nothing into the new result.
  if (s->chunks == nullptr && s->chunkCount > 0) return kUvcNotInitialised;
  UvcBootstrapResult* merged = uvcNewBootstrapResult(pool, *s->results);
  if (merged == nullptr) return kUvcMissingObject;
  s->bootstrapResult = merged;
  return uvcMergeChunks(s->model->noSmooth, s->chunks, s->chunkCount, *merged);
}

// Runs the whole bootstrap on this process's thread group: share 0 of 1 takes every chunk, as any
// number modulo 1 is 0. The slot receives null when the run fails before the merge, and the result
// stays in the run pool.
int32_t runWorkItem(UvcInstance* instance, int32_t seed, int32_t replications, int64_t,
                    UvcBootstrapResult** slot) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  return guarded([&] {
    s->seed = seed;
    s->replications = replications;
    s->bootstrapResult = nullptr;
    int32_t status = runShare(s, 0, 1);
    if (status == 0) status = mergeShares(s);
    if (slot != nullptr) *slot = s->bootstrapResult;
    return status;
  });
}

// The runner's node work on this process: on a grid the master's share (node 0), else every
// chunk; gridBootstrap merges once the nodes' chunks are in.
int32_t runNodeItem(void* instance) {
  UvcInstanceState* s = stateOf(static_cast<UvcInstance*>(instance));
  if (s == nullptr || s->model == nullptr) return kUvcNotInitialised;
  const auto* grid = static_cast<const TaskRunnerNodeContext*>(s->nodeContext);
  // Without a node context, or with a node count below 1, the process counts as the only one and
  // takes every chunk. With 4 nodes it takes chunks 0, 4, 8 and so on.
  const int32_t processes = grid != nullptr ? std::max(grid->nodeCount, 1) : 1;
  return guarded([&] { return runShare(s, 0, processes); });
}

// Submits a request whose writeObjects callback supplies the data for the nodes, which load the
// extension by the name given. The runner reports through the status pointer, and the phase moves
// to 3 only on success.
int32_t gridDistribute(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr || s->runner == nullptr) return kUvcMissingObject;
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerDistribute;
  request.instance = instance;
  request.nodeExtension = "vxpelt";
  request.writeObjects = uvcWriteGridData;
  int32_t status = 0;
  s->runner->submit(&status, s->runner, &request, 0);
  if (status == 0) s->phase = 3;
  return status;
}

// One request does both halves: runNodeItem computes this process's share and
// uvcReadBootstrapResult takes in the nodes' results. Only when submit reports success are the
// chunks in the state merged.
int32_t gridBootstrap(UvcInstance* instance, int32_t seed, int32_t replications,
                      UvcBootstrapResult** slot) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr || s->runner == nullptr) return kUvcMissingObject;
  s->seed = seed;
  s->replications = replications;
  s->bootstrapResult = nullptr;
  // Chunks of an earlier bootstrap must not be mixed with those this request brings in.
  s->chunks = nullptr;
  s->chunkCount = 0;
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerRunAndCollect;
  request.instance = instance;
  request.nodeExtension = "vxpelt";
  request.nodeWork = runNodeItem;
  request.readResult = uvcReadBootstrapResult;
  int32_t status = 0;
  s->runner->submit(&status, s->runner, &request, 0);
  if (status == 0) status = guarded([&] { return mergeShares(s); });
  if (status == 0) s->phase = 4;
  // Written on failure too: null when the submit failed, so the caller should test the status
  // before using the record.
  if (slot != nullptr) *slot = s->bootstrapResult;
  return status;
}

void* getRunner(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  return s != nullptr ? s->runner : nullptr;
}

// A null `out` means nothing is asked and returns 0 before the instance is looked at.
int32_t queryRunner(UvcInstance* instance, int32_t* out, int32_t property) {
  if (out == nullptr) return 0;
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr || s->runner == nullptr) return kUvcMissingObject;
  *out = s->runner->integerProperty(s->runner, property, nullptr);
  return 0;
}

int32_t queryRunnerThreads(UvcInstance* instance, int32_t* out) {
  return queryRunner(instance, out, kTaskRunnerBootstrapThreads);
}

// Gives the node-threads property, a thread limit and not a number of nodes; ensureThreadGroup
// takes the smaller of this and the value queryRunnerThreads gives.
int32_t queryRunnerNodes(UvcInstance* instance, int32_t* out) {
  return queryRunner(instance, out, kTaskRunnerNodeThreads);
}

// Returns 0 in every case and leaves *out untouched when there is no state, so the caller should
// preset it.
int32_t getNodeContext(UvcInstance* instance, void** out) {
  UvcInstanceState* s = stateOf(instance);
  if (out != nullptr && s != nullptr) *out = s->nodeContext;
  return 0;
}

// Passes the three words on to the runner unchanged; without a runner it does nothing and still
// returns 0.
int32_t runnerCall(UvcInstance* instance, int64_t a, int64_t b, int64_t c) {
  UvcInstanceState* s = stateOf(instance);
  if (s != nullptr && s->runner != nullptr) s->runner->forward(s->runner, a, b, c);
  return 0;
}

// Releases what the instance made; its own pool (the table and state) last.
int32_t destroyPlain(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  // The runner goes before its service, and likewise the optimizer below before its own, because
  // each service made the object.
  if (s->runner != nullptr && s->gridRunner != 0)
    uvcDestroyGridRunner(s->runner);
  else if (s->runner != nullptr)
    s->runner->destroy(s->runner);
  s->runner = nullptr;
  s->gridRunner = 0;
  if (s->runnerService != nullptr) s->runnerService->release(s->runnerService);
  s->runnerService = nullptr;
  if (s->optimizerService != nullptr) {
    s->optimizerService->destroyOptimizer(s->optimizerService, s->optimizer);
    s->optimizerService->release(s->optimizerService);
  }
  s->optimizerService = nullptr;
  s->optimizer = nullptr;
  s->optimizerPresent = 0;
  int32_t status = 0;
  // The thread group is ended before the pools are released, since its chunks work on memory from
  // them. Its status is the one this function returns.
  if (s->threadGroup != kUvcNoThreadGroup) {
    status = uvcThreadGroupDestroy(s->threadGroup);
    s->threadGroup = kUvcNoThreadGroup;
  }
  for (HostPool* pool : {s->dataPool, s->filterPool})
    if (pool != nullptr) pool->release(pool);
  // The state lies in this pool, so its pointer is copied out first and nothing may be read
  // through `s` or `instance` after the release.
  HostPool* own = s->instancePool;
  own->release(own);
  return status;
}

// Removes the instance's node from its extension's list.
void unlinkInstance(UvcInstanceState* s) {
  auto* data = static_cast<UvcExtensionData*>(s->extension->header.engineData);
  // `link` points at the pointer that leads to the current node, so removing the head needs no
  // special case: with 3, 2, 1 in the list, removing 3 rewrites data->instances itself.
  for (UvcListNode** link = &data->instances; *link != nullptr; link = &(*link)->next) {
    if ((*link)->number != s->number) continue;
    UvcListNode* node = *link;
    *link = node->next;
    data->pool->free(data->pool, node);
    --data->instancesLive;
    return;
  }
}

int32_t destroyInstance(UvcInstance* instance) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr) return kUvcMissingObject;
  // Must come before destroyPlain, which frees the state read here. An instance left in the list
  // would be destroyed a second time by destroyExtension.
  unlinkInstance(s);
  return destroyPlain(instance);
}

// The reserved words are not assigned and stay null from the zeroed table.
void fillInstanceOps(UvcInstance& t) {
  t.init = initInstance;
  t.setModel = setModel;
  t.setState = setState;
  t.setPool = setPool;
  t.getWorkArea = getWorkArea;
  t.reset = resetInstance;
  t.estimate = estimate;
  t.forecast = forecast;
  t.bootstrap = bootstrap;
  t.runWorkItem = runWorkItem;
  t.gridBootstrap = gridBootstrap;
  t.gridDistribute = gridDistribute;
  t.getRunner = getRunner;
  t.queryRunnerThreads = queryRunnerThreads;
  t.queryRunnerNodes = queryRunnerNodes;
  t.getNodeContext = getNodeContext;
  t.runnerCall = runnerCall;
  t.destroy = destroyInstance;
}

// The table and state share the instance's own pool, while the list node comes from the
// extension's pool, because the list belongs to the extension and outlives the instance.
UvcInstance* createInstance(UvcExtension* extension) {
  if (extension == nullptr) return nullptr;
  auto* data = static_cast<UvcExtensionData*>(extension->header.engineData);
  HostPool* pool = makePool("VXPELT Instance Pool", true);
  if (pool == nullptr) return nullptr;
  auto* table = zeroedIn<UvcInstance>(pool);
  auto* state = zeroedIn<UvcInstanceState>(pool);
  auto* node = zeroedIn<UvcListNode>(data->pool);
  if (table == nullptr || state == nullptr || node == nullptr) {
    // The node needs its own free, as the extension's pool lives on; the table and state go with
    // the instance pool.
    if (node != nullptr) data->pool->free(data->pool, node);
    pool->release(pool);
    return nullptr;
  }
  table->state = state;
  state->instancePool = pool;
  state->extension = extension;
  // Numbers start at 1 and are not reused, since instancesMade is never lowered: after instance 1
  // is destroyed the next one is 2. unlinkInstance relies on this to find the right node.
  state->number = ++data->instancesMade;
  ++data->instancesLive;
  *node = UvcListNode{state->number, table, data->instances};
  data->instances = node;
  fillInstanceOps(*table);
  return table;
}

int32_t destroyExtension(ExtensionHeader* header) {
  if (header == nullptr) return 0;
  auto* data = static_cast<UvcExtensionData*>(header->engineData);
  int32_t status = 0;
  // Uses destroyPlain, not destroyInstance, so no node is freed during the walk and node->next
  // stays readable after its instance is gone. The status returned is that of the last instance
  // visited.
  for (UvcListNode* node = data->instances; node != nullptr; node = node->next)
    status = destroyPlain(node->instance);
  // The extension object and its data both lie in this pool, so the pointer is copied out first
  // and the header is invalid after the release.
  HostPool* pool = data->pool;
  pool->release(pool);
  return status;
}

// Each output is optional; a null pointer skips that part.
int32_t interfaceVersion(ExtensionHeader*, uint64_t* major, uint64_t* minor, uint64_t* level) {
  if (major != nullptr) *major = 7;
  if (minor != nullptr) *minor = 1;
  if (level != nullptr) *level = 1;
  return 0;
}

int32_t componentVersion(ExtensionHeader*, uint64_t* major, uint64_t* minor, uint64_t* level) {
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 0;
  if (level != nullptr) *level = 0;
  return 0;
}

}  // namespace

int32_t uvcRunBootstrapShare(UvcInstance* instance, int32_t seed, int32_t replications,
                             int32_t share, int32_t shareCount, const UvcChunk** chunks,
                             int32_t* count) {
  UvcInstanceState* s = stateOf(instance);
  if (s == nullptr || chunks == nullptr || count == nullptr) return kUvcMissingObject;
  // The chunks and count are passed out even when the share fails, and are null and 0 if it
  // stopped before the chunks were made.
  return guarded([&] {
    s->seed = seed;
    s->replications = replications;
    const int32_t status = runShare(s, share, shareCount);
    *chunks = s->chunks;
    *count = s->chunkCount;
    return status;
  });
}

UvcExtension* uvcCreateExtension(HostServices* host, void* startData) {
  if (host == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes();
  HostPool* pool = host->createPool(host, &attributes, nullptr, "VXPELT Pool");
  if (pool == nullptr) return nullptr;
  // The extension and its data come from the same pool, so a failure of either is undone by one
  // release, and destroyExtension later frees both the same way.
  auto* extension = zeroedIn<UvcExtension>(pool);
  auto* data = zeroedIn<UvcExtensionData>(pool);
  if (extension == nullptr || data == nullptr) {
    pool->release(pool);
    return nullptr;
  }
  *data = UvcExtensionData{startData, pool, 0, 0, nullptr};
  extension->header.magic = kExtensionMagic;
  extension->header.name = "vxpelt";
  extension->header.interfaceVersion = interfaceVersion;
  extension->header.componentVersion = componentVersion;
  extension->header.destroy = destroyExtension;
  extension->header.engineData = data;
  extension->createInstance = createInstance;
  extension->runGridNode = uvcRunGridNode;
  return extension;
}
