// The bootstrap's simulation, replications and chunks. Every chunk owns its pools, optimizer
// and random stream; the chunks share only the fitted BY group, which nothing writes while
// they run.
#include "ucengine/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "random/stream_ops.h"
#include "random/variates.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "ucengine/bootstrap_result.h"
#include "ucengine/pipelines.h"

namespace {

// Lower Cholesky factor (dense, row-major) of the packed symmetric S of order n; a pivot that
// is not positive (a state without disturbance) leaves its column zero.
void choleskyOfPacked(const double* S, int32_t n, double* L) {
  std::fill(L, L + int64_t{n} * n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    double d = S[int64_t{j} * (j + 1) / 2 + j];
    for (int32_t k = 0; k < j; ++k) d -= L[int64_t{j} * n + k] * L[int64_t{j} * n + k];
    if (!(d > 1e-12 * std::max(1.0, std::fabs(S[int64_t{j} * (j + 1) / 2 + j])))) continue;
    const double root = std::sqrt(d);
    L[int64_t{j} * n + j] = root;
    for (int32_t i = j + 1; i < n; ++i) {
      double s = S[int64_t{i} * (i + 1) / 2 + j];
      for (int32_t k = 0; k < j; ++k) s -= L[int64_t{i} * n + k] * L[int64_t{j} * n + k];
      L[int64_t{i} * n + j] = s / root;
    }
  }
}

// out = L draws (L lower, order n).
void lowerTimes(const double* L, int32_t n, const double* draws, double* out) {
  for (int32_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k <= i; ++k) s += L[int64_t{i} * n + k] * draws[k];
    out[i] = s;
  }
}

HostPool* namedPool(const char* name) {
  HostServices* host = rtHost();
  if (host == nullptr) return nullptr;
  const uint8_t attributes[24] = {};
  return host->createPool(host, attributes, nullptr, name);
}

struct PoolHolder {
  HostPool* pool = namedPool("POOL");
  PoolHolder() = default;
  explicit PoolHolder(const char* name) : pool(namedPool(name)) {}
  ~PoolHolder() {
    if (pool != nullptr) pool->release(pool);
  }
  PoolHolder(const PoolHolder&) = delete;
  PoolHolder& operator=(const PoolHolder&) = delete;
};

struct OptimizerHolder {
  OptimizerService* service = nullptr;
  OptimizerObject* optimizer = nullptr;
  OptimizerHolder() {
    HostServices* host = rtHost();
    if (host == nullptr) return;
    service = static_cast<OptimizerService*>(host->loadExtension(host, u"vxpirt", 6, nullptr));
    if (service != nullptr) optimizer = service->createOptimizer(service, nullptr);
  }
  ~OptimizerHolder() {
    if (service == nullptr) return;
    service->destroyOptimizer(service, optimizer);
    service->release(service);
  }
  OptimizerHolder(const OptimizerHolder&) = delete;
  OptimizerHolder& operator=(const OptimizerHolder&) = delete;
};

// One replication: simulate, estimate on the simulated series, filter and smooth the group's
// own data at the replication's estimates, accumulate.
int32_t replicate(const UvcBootstrapInputs& in, int32_t seed, RandomStream& stream, double* draws,
                  double* work, double* y, OptimizerObject* optimizer, HostPool* estimationPool,
                  HostPool* filterPool, UvcBootstrapResult& result) {
  const UvcSimulationSystem& sim = *in.simulation;
  std::memset(&stream, 0, sizeof stream);
  rngPrepareStream(&stream);
  stream.seedValue = static_cast<double>(seed);
  if (rngInstallVariateMethods(&stream) != 0) return kUvcMissingObject;
  stream.variateCount = uvcDrawCount(sim);
  stream.variateOut = draws;
  if (stream.variateCount > 0 && dstFillNormal(&stream) != 0) return kUvcMissingObject;
  uvcSimulateSeries(sim, draws, work, y);

  estimationPool->empty(estimationPool);
  filterPool->empty(filterPool);
  UvcWorkArea local{};
  local.description = in.area->description;
  local.fitSpan = in.area->fitSpan;
  local.fitSpan.y = y;
  local.fitSpan.extendedY = y;
  local.forecastSpan = in.area->forecastSpan;
  const int32_t estimated = ucmEstimate(local.fitSpan, *local.description, estimationPool,
                                        optimizer, in.options, &local.estimates);
  if (estimated != 0) return uvcEngineStatus(estimated);
  local.estimated = 1;
  UvcGroupResults replication{};
  if (int32_t status = uvcFilterPipeline(filterPool, local, in.fitted->forecast.alpha, replication);
      status != 0)
    return status;
  uvcAccumulateReplication(in.filteredOnly, *in.fitted, replication, result);
  return 0;
}

struct ChunkJob {
  const UvcBootstrapInputs* inputs;
  UvcChunk* chunks;
  int32_t count;
  int32_t share;  // the chunks to run: number modulo shareCount == share
  int32_t shareCount;
};

int32_t runChunk(UvcThreadGroup*, int32_t, int32_t item, void* context) {
  auto* job = static_cast<ChunkJob*>(context);
  if (item % job->shareCount != job->share) return 0;  // another grid process runs it
  UvcChunk& chunk = job->chunks[item];
  chunk.status = uvcBootstrapPipeline(*job->inputs, chunk.firstSeed, chunk.count, *chunk.result);
  return 0;  // a chunk that fell short is reported after the merge, not as a stopped job
}

}  // namespace

int32_t uvcPrepareSimulation(const UvcWorkArea& area, HostPool* pool, UvcSimulationSystem& out) {
  out = UvcSimulationSystem{};
  if (area.estimates.fitted == nullptr) return kUvcNotInitialised;
  const uv_ucm& u = area.estimates.fitted->ucm;
  if (u.nbseason > 0 || u.deplagsPresent) return kUvcModelRefused;
  UcmStateSpace* s = nullptr;
  if (int32_t st = uvcModelAtEstimates(area, pool, &s); st != 0) return st;
  WorkModel& m = s->model;
  const int32_t n = m.stateDim;
  out.stateDim = n;
  out.length = area.fitSpan.n;
  out.observed = area.fitSpan.y;
  out.transition = m.transition;
  out.loading = m.obsLoading;
  out.loadingVaries = m.loadingVaries;
  const bool noise = m.irregular.present && !m.irregular.carried;
  out.noiseSd = noise && m.irregular.variance > 0.0 ? std::sqrt(m.irregular.variance) : 0.0;
  out.disturbanceFactor = rtPoolArray<double>(pool, std::max<int64_t>(int64_t{n} * n, 1));
  out.initialFactor = rtPoolArray<double>(pool, std::max<int64_t>(int64_t{n} * n, 1));
  if (out.disturbanceFactor == nullptr || out.initialFactor == nullptr) return kUvcNoMemory;
  choleskyOfPacked(m.disturbanceCov, n, out.disturbanceFactor);
  choleskyOfPacked(m.initialCov, n, out.initialFactor);
  return 0;
}

int64_t uvcDrawCount(const UvcSimulationSystem& s) {
  return s.stateDim + int64_t{s.length} * (1 + s.stateDim);
}

void uvcSimulateSeries(const UvcSimulationSystem& s, const double* draws, double* work, double* y) {
  const int32_t n = s.stateDim;
  double* x = work;
  double* next = work + n;
  // The diffuse elements start at zero: the likelihood of the series does not depend on them.
  lowerTimes(s.initialFactor, n, draws, x);
  draws += n;
  for (int32_t t = 0; t < s.length; ++t) {
    const double* z = s.loading + (s.loadingVaries ? int64_t{t} * n : 0);
    double value = 0.0;
    for (int32_t i = 0; i < n; ++i) value += z[i] * x[i];
    y[t] = rtIsMissing(s.observed[t]) ? kRtMissing : value + s.noiseSd * draws[0];
    ++draws;
    if (n == 0) continue;
    ssnSparseMulVec(next, s.transition, x, n, 0, 1, 0, 0);
    lowerTimes(s.disturbanceFactor, n, draws, x);
    for (int32_t i = 0; i < n; ++i) x[i] += next[i];
    draws += n;
  }
}

int32_t uvcBootstrapPipeline(const UvcBootstrapInputs& in, int32_t firstSeed, int32_t replications,
                             UvcBootstrapResult& result) {
  if (firstSeed <= 0) return kUvcMissingObject;
  PoolHolder estimation("POOL0"), filter("POOL1"), buffers("POOL2");
  if (estimation.pool == nullptr || filter.pool == nullptr || buffers.pool == nullptr)
    return kUvcMissingObject;
  OptimizerHolder optimizer;
  if (optimizer.optimizer == nullptr) return kUvcMissingService;
  const UvcSimulationSystem& sim = *in.simulation;
  double* draws = rtPoolArray<double>(buffers.pool, std::max<int64_t>(uvcDrawCount(sim), 1));
  double* work = rtPoolArray<double>(buffers.pool, std::max(2 * sim.stateDim, 1));
  double* y = rtPoolArray<double>(buffers.pool, std::max(sim.length, 1));
  auto* stream = rtPoolArray<RandomStream>(buffers.pool, 1);
  if (draws == nullptr || work == nullptr || y == nullptr || stream == nullptr)
    return kUvcMissingService;
  int32_t status = 0;
  int32_t succeeded = 0;
  for (int32_t attempt = 0; attempt < replications + 5 && succeeded < replications; ++attempt) {
    const int64_t seed = int64_t{firstSeed} + attempt;
    if (seed > INT32_MAX) return kUvcMissingObject;
    status = replicate(in, static_cast<int32_t>(seed), *stream, draws, work, y, optimizer.optimizer,
                       estimation.pool, filter.pool, result);
    if (status == kUvcMissingObject) return status;
    if (status == 0) ++succeeded;
  }
  return status;
}

int32_t uvcBootstrapChunkCount(int32_t replications) {
  return std::clamp(replications, 0, kUvcBootstrapChunks);
}

void uvcSplitReplications(int32_t seed, int32_t replications, int32_t chunkCount,
                          UvcChunk* chunks) {
  if (chunkCount < 1) return;
  const int32_t size = replications / chunkCount;
  const int32_t larger = replications - chunkCount * size;
  int32_t next = seed;
  for (int32_t i = 0; i < chunkCount; ++i) {
    chunks[i].firstSeed = next;
    chunks[i].count = size + (i < larger ? 1 : 0);
    chunks[i].status = 0;
    next += chunks[i].count;
  }
}

UvcChunk* uvcMakeChunks(const UvcGroupResults& fitted, int32_t seed, int32_t replications,
                        HostPool* pool, int32_t share, int32_t shareCount, int32_t* count) {
  *count = uvcBootstrapChunkCount(replications);
  UvcChunk* chunks = rtPoolArray<UvcChunk>(pool, std::max(*count, 1));
  if (chunks == nullptr) return nullptr;
  uvcSplitReplications(seed, replications, *count, chunks);
  for (int32_t i = 0; i < *count; ++i) {
    chunks[i].result = uvcNewBootstrapResult(pool, fitted);
    if (chunks[i].result == nullptr) return nullptr;
    if (shareCount > 1 && i % shareCount != share) chunks[i].status = kUvcChunkMissing;
  }
  return chunks;
}

int32_t uvcRunChunks(const UvcBootstrapInputs& in, UvcChunk* chunks, int32_t count, int32_t share,
                     int32_t shareCount, UvcThreadGroup* group) {
  ChunkJob job{&in, chunks, count, share, std::max(shareCount, 1)};
  if (group == nullptr) {
    for (int32_t i = 0; i < count; ++i) runChunk(nullptr, 0, i, &job);
    return 0;
  }
  const UvcThreadJob threadJob{&job, count, nullptr, runChunk, nullptr, 1};
  if (const int32_t status = uvcThreadGroupRun(group, &threadJob); status != 0) {
    int32_t interrupted = 0;
    uvcThreadGroupInterrupted(group, &interrupted);
    return interrupted != 0 ? kUvcInterrupted : status;
  }
  return 0;
}

int32_t uvcMergeChunks(int32_t filteredOnly, const UvcChunk* chunks, int32_t count,
                       UvcBootstrapResult& into) {
  int32_t status = 0;
  for (int32_t i = 0; i < count; ++i) {
    uvcMergeResults(filteredOnly, into, *chunks[i].result);
    if (status == 0) status = chunks[i].status;
  }
  return status;
}

int32_t uvcRunBootstrap(const UvcBootstrapInputs& in, int32_t seed, int32_t replications,
                        HostPool* pool, UvcThreadGroup* group, UvcBootstrapResult& into) {
  if (seed <= 0) return kUvcMissingObject;
  int32_t count = 0;
  UvcChunk* chunks = uvcMakeChunks(*in.fitted, seed, replications, pool, 0, 1, &count);
  if (chunks == nullptr) return kUvcMissingObject;
  if (count < 1) return 0;
  if (const int32_t status = uvcRunChunks(in, chunks, count, 0, 1, group); status != 0)
    return status;
  return uvcMergeChunks(in.filteredOnly, chunks, count, into);
}
