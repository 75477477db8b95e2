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
#include "statespace/dense_algebra.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"
#include "ucengine/bootstrap_result.h"
#include "ucengine/pipelines.h"
#include "ucengine/regression_coefficients.h"

namespace {

// Lower Cholesky factor (dense, row-major) of the packed symmetric S of order n, which may be
// singular: a pivot that is not positive, or that the columns before it cancel to rounding
// (a state whose disturbance is a combination of others', as the dependent value's with
// dependent lags), leaves its column zero. The test is relative to the element's own variance,
// so a small variance (of a series on a small scale) is kept.
void choleskyOfPacked(const double* S, int32_t n, double* L) {
  // Failed pivots give zero columns, so the matching draw adds nothing and a singular covariance
  // can still be simulated. With the relative tolerance, an element of variance 1e-6 counts as
  // cancelled near 1e-18, where an absolute limit of 1e-12 would come far closer to dropping small
  // variances.
  SsnCholeskyOptions options;
  options.output = SsnStorage::kDense;
  options.relativeTolerance = 1e-12;
  options.onFailure = SsnFailedPivot::kZeroColumn;
  options.clearUpper = true;
  ssnCholesky(S, L, n, options);
}

// out = L draws (L lower, order n).
void lowerTimes(const double* L, int32_t n, const double* draws, double* out) {
  // Row i reads draws[0] to draws[i] after out[0] to out[i - 1] are written, so out must not
  // overlap draws. The entries of L above the diagonal are not read.
  for (int32_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k <= i; ++k) s += L[int64_t{i} * n + k] * draws[k];
    out[i] = s;
  }
}

// Null when there is no host; the pipeline tests the pool before it uses it.
HostPool* namedPool(const char* name) {
  HostServices* host = rtHost();
  if (host == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes();
  return host->createPool(host, &attributes, nullptr, name);
}

// Owns one pool for a scope. Releasing it ends the life of what was laid out in it, so no pointer
// into the pool may outlive the holder.
struct PoolHolder {
  HostPool* pool = namedPool("POOL");
  PoolHolder() = default;
  // This initialiser replaces the member's default one, so one pool is created here and not two.
  explicit PoolHolder(const char* name) : pool(namedPool(name)) {}
  ~PoolHolder() {
    if (pool != nullptr) pool->release(pool);
  }
  // A copy would release the same pool a second time.
  PoolHolder(const PoolHolder&) = delete;
  PoolHolder& operator=(const PoolHolder&) = delete;
};

// Owns the loaded service and the optimizer made from it. A step that fails leaves optimizer null,
// and that is what the pipeline tests.
struct OptimizerHolder {
  OptimizerService* service = nullptr;
  OptimizerObject* optimizer = nullptr;
  OptimizerHolder() {
    HostServices* host = rtHost();
    if (host == nullptr) return;
    service = hostLoadService<OptimizerService>(host, kHostOptimizerService, nullptr);
    if (service != nullptr) optimizer = service->createOptimizer(service, nullptr);
  }
  ~OptimizerHolder() {
    if (service == nullptr) return;
    // The optimizer goes back to the service that created it, so this has to come before the
    // service is released.
    service->destroyOptimizer(service, optimizer);
    service->release(service);
  }
  OptimizerHolder(const OptimizerHolder&) = delete;
  OptimizerHolder& operator=(const OptimizerHolder&) = delete;
};

// One replication: simulate, estimate on the simulated series, filter and smooth the group's
// own data (and its regression coefficients) at the replication's estimates, accumulate.
int32_t replicate(const UvcBootstrapInputs& in, const UvcSimulationSystem& sim, int32_t seed,
                  RandomStream& stream, double* draws, double* work, double* y,
                  OptimizerObject* optimizer, HostPool* estimationPool, HostPool* filterPool,
                  UvcBootstrapResult& result) {
  // The same stream record serves one attempt after another. Clearing it and installing the
  // methods again makes the draws depend on the seed alone, not on the attempts before.
  std::memset(&stream, 0, sizeof stream);
  rngPrepareStream(&stream);
  stream.seedValue = static_cast<double>(seed);
  if (rngInstallVariateMethods(&stream) != 0) return kUvcMissingObject;
  stream.variateCount = uvcDrawCount(sim);
  stream.variateOut = draws;
  if (stream.variateCount > 0 && dstFillNormal(&stream) != 0) return kUvcMissingObject;
  uvcSimulateSeries(sim, draws, work, y);

  // Drops the estimates and filter results of the previous attempt, so memory does not grow with
  // the replication count. The draws, work area, series and stream live in a third pool that is
  // not emptied here.
  estimationPool->empty(estimationPool);
  filterPool->empty(filterPool);
  // The estimation sees the group's fit span with its values replaced by the simulated ones, while
  // the forecast span is still the group's own. That is how the estimates come from simulated data
  // and the filtering from the real data.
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
  // The time-varying regression coefficients at the replication's estimates, when the fitted
  // group has them.
  if (in.fitted->coefficientTermCount > 0)
    if (int32_t status = uvcRegressionCoefficients(local, filterPool, replication); status != 0)
      return status;
  // Accumulating comes last: an attempt that failed above has returned already and left the sums
  // and the replication count untouched.
  uvcAccumulateReplication(in.filteredOnly, *in.fitted, replication, result);
  return 0;
}

// One record read by all the threads of a run; an item writes to its own chunk and that chunk's
// result, so no lock is taken.
struct ChunkJob {
  const UvcBootstrapInputs* inputs;
  UvcChunk* chunks;
  int32_t count;
  int32_t share;  // the chunks to run: number modulo shareCount == share
  int32_t shareCount;
};

int32_t runChunk(UvcThreadGroupHandle, int32_t, int32_t item, void* context) {
  auto* job = static_cast<ChunkJob*>(context);
  // With shareCount 4 and share 1 this process runs chunks 1, 5, 9 and so on; the others keep the
  // status they were given when they were made.
  if (item % job->shareCount != job->share) return 0;  // another grid process runs it
  UvcChunk& chunk = job->chunks[item];
  chunk.status = uvcBootstrapPipeline(*job->inputs, chunk.firstSeed, chunk.count, *chunk.result);
  return 0;  // a chunk that fell short is reported after the merge, not as a stopped job
}

// Fits the thread group's stop question to the stop check's signature; the context must point to a
// live group handle.
int32_t groupStopping(void* group, int64_t) {
  return uvcThreadGroupStopping(*static_cast<const UvcThreadGroupHandle*>(group));
}

}  // namespace

// The result mostly points into the model and the area's fit span instead of copying them, so both
// must outlive it. The two Cholesky factors are laid out in the pool.
int32_t uvcPrepareSimulation(const UvcWorkArea& area, HostPool* pool, UvcSimulationSystem& out) {
  out = UvcSimulationSystem{};
  if (area.estimates.fitted == nullptr) return kUvcNotInitialised;
  UcmStateSpace* s = nullptr;
  if (int32_t st = uvcModelAtEstimates(area, pool, &s); st != 0) return st;
  WorkModel& m = s->model;
  const int32_t n = m.stateDim;
  out.stateDim = n;
  out.length = area.fitSpan.n;
  out.observed = area.fitSpan.y;
  out.transition = m.transition;
  out.loading = m.observations.rows;
  out.loadingVaries = m.observations.rowsVary;
  out.observation = m.filterSystem.observationOps;
  // An irregular carried in the state already reaches the series through the observation of the
  // state; drawing it again as noise would count its variance twice.
  const bool noise = m.irregular.present && !m.irregular.carried;
  out.noiseSd = noise && m.irregular.variance > 0.0 ? std::sqrt(m.irregular.variance) : 0.0;
  // A model without states has n = 0; asking for at least one element keeps null meaning that
  // memory ran out.
  out.disturbanceFactor = rtPoolArray<double>(pool, std::max<int64_t>(int64_t{n} * n, 1));
  out.initialFactor = rtPoolArray<double>(pool, std::max<int64_t>(int64_t{n} * n, 1));
  if (out.disturbanceFactor == nullptr || out.initialFactor == nullptr) return kUvcNoMemory;
  choleskyOfPacked(m.disturbanceCov, n, out.disturbanceFactor);
  choleskyOfPacked(m.initialCov, n, out.initialFactor);
  out.initialState = m.initialState;
  // Points at the model's own operations, which the simulation steps through time. Two simulations
  // must therefore not share this system.
  if (m.systemOps.timeVarying != 0) out.timeVarying = &m.systemOps;
  return 0;
}

// Must match how uvcSimulateSeries moves through the draws. With 3 states and 100 time points it
// is 3 + 100 * 4 = 403.
int64_t uvcDrawCount(const UvcSimulationSystem& s) {
  return s.stateDim + int64_t{s.length} * (1 + s.stateDim);
}

// Two state vectors, plus room for a factor when the system varies: 3 states need 6 doubles, or 6
// + 9 = 15.
int64_t uvcSimulationWorkDoubles(const UvcSimulationSystem& s) {
  const int64_t n = s.stateDim;
  return 2 * n + (s.timeVarying != nullptr ? n * n : 0);
}

void uvcSimulateSeries(const UvcSimulationSystem& s, const double* draws, double* work, double* y) {
  const int32_t n = s.stateDim;
  double* x = work;
  double* next = work + n;
  // A varying system factors its covariance into the work area at each step, so the prepared
  // factor is not overwritten.
  double* factor = s.timeVarying != nullptr ? work + 2 * int64_t{n} : s.disturbanceFactor;
  // The diffuse elements start at zero: the likelihood of the series does not depend on them.
  lowerTimes(s.initialFactor, n, draws, x);
  if (s.initialState != nullptr)
    for (int32_t i = 0; i < n; ++i) x[i] += s.initialState[i];
  draws += n;
  for (int32_t t = 0; t < s.length; ++t) {
    double value = 0.0;
    if (s.observation != nullptr) {
      s.observation->prediction(s.observation, 0, x, 1, &value);
    } else {
      // A varying loading is stored row after row: with 3 states, time point 10 starts at element
      // 30.
      const double* z = s.loading + (s.loadingVaries ? int64_t{t} * n : 0);
      for (int32_t i = 0; i < n; ++i) value += z[i] * x[i];
    }
    // The simulated series keeps the gaps of the observed one. The noise draw is consumed even at
    // a gap or with zero noise, so later draws keep their positions.
    y[t] = rtIsMissing(s.observed[t]) ? kRtMissing : value + s.noiseSd * draws[0];
    ++draws;
    if (n == 0) continue;
    if (s.timeVarying != nullptr) {
      // The transition from t to t + 1 and its disturbances, as the filter steps them.
      const StateSpaceSystemOps* ops = s.timeVarying;
      // The system is set to time t before its transition and covariance are read; otherwise both
      // would belong to another time point.
      FilterSystemStep step{};
      step.time = t;
      ops->setTime(ops, &step, 0);
      ops->transitionTimesColumns(ops, x, 1, next);
      choleskyOfPacked(ops->disturbanceCovariance(ops), n, factor);
    } else {
      ssnSparseMulVec(next, s.transition, x, n, 0, 1, 0, 0);
    }
    // x can be overwritten now because the transition has already put its product in next; the new
    // state is that product plus the scaled disturbances.
    lowerTimes(factor, n, draws, x);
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
  // A system stepped through time is changed by each simulation: this run gets its own.
  UvcSimulationSystem own{};
  // The shared system serves here only to tell whether a private copy is needed. The copy is laid
  // out in the buffers pool, which is not emptied between attempts.
  if (in.simulation->timeVarying != nullptr) {
    if (int32_t st = uvcPrepareSimulation(*in.area, buffers.pool, own); st != 0)
      return st == kUvcNoMemory ? kUvcMissingObject : st;
  }
  const UvcSimulationSystem& sim = in.simulation->timeVarying != nullptr ? own : *in.simulation;
  double* draws = rtPoolArray<double>(buffers.pool, std::max<int64_t>(uvcDrawCount(sim), 1));
  double* work =
      rtPoolArray<double>(buffers.pool, std::max<int64_t>(uvcSimulationWorkDoubles(sim), 1));
  double* y = rtPoolArray<double>(buffers.pool, std::max(sim.length, 1));
  auto* stream = rtPoolArray<RandomStream>(buffers.pool, 1);
  if (draws == nullptr || work == nullptr || y == nullptr || stream == nullptr)
    return kUvcMissingService;
  int32_t status = 0;
  int32_t succeeded = 0;
  // Allows five attempts beyond the count: for 10 replications at most 15 seeds are tried, and the
  // loop ends as soon as 10 have succeeded.
  for (int32_t attempt = 0; attempt < replications + 5 && succeeded < replications; ++attempt) {
    if (in.stopCheck != nullptr && in.stopCheck(in.stopContext, 0) != 0) return kUvcInterrupted;
    // Added in 64 bits, so a seed near the top of the 32-bit range is caught by the next test
    // instead of overflowing.
    const int64_t seed = int64_t{firstSeed} + attempt;
    if (seed > INT32_MAX) return kUvcMissingObject;
    status = replicate(in, sim, static_cast<int32_t>(seed), *stream, draws, work, y,
                       optimizer.optimizer, estimation.pool, filter.pool, result);
    // This status ends the run at once, while other failures move on to the next seed.
    if (status == kUvcMissingObject) return status;
    if (status == 0) ++succeeded;
  }
  return status;
}

// 10 replications give 10 chunks of one, 1000 give 64, and zero or fewer give none.
int32_t uvcBootstrapChunkCount(int32_t replications) {
  return std::clamp(replications, 0, kUvcBootstrapChunks);
}

void uvcSplitReplications(int32_t seed, int32_t replications, int32_t chunkCount,
                          UvcChunk* chunks) {
  if (chunkCount < 1) return;
  // 100 replications in 64 chunks give size 1 and 36 larger chunks. From seed 1, chunk 0 takes
  // seeds 1 and 2, chunk 36 starts at 73 and chunk 63 at 100.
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
    // Chunks of other shares get a record too, because the merge reads the result of each chunk.
    chunks[i].result = uvcNewBootstrapResult(pool, fitted);
    if (chunks[i].result == nullptr) return nullptr;
    if (shareCount > 1 && i % shareCount != share) chunks[i].status = kUvcChunkMissing;
  }
  return chunks;
}

int32_t uvcRunChunks(const UvcBootstrapInputs& in, UvcChunk* chunks, int32_t count, int32_t share,
                     int32_t shareCount, UvcThreadGroupHandle group) {
  // On threads a running chunk stops when the group's job is asked to stop.
  UvcBootstrapInputs inputs = in;
  if (group != kUvcNoThreadGroup) {
    inputs.stopCheck = groupStopping;
    // The context is the address of this call's own parameter, so it must not be used after the
    // function returns.
    inputs.stopContext = &group;
  }
  ChunkJob job{&inputs, chunks, count, share, std::max(shareCount, 1)};
  if (group == kUvcNoThreadGroup) {
    for (int32_t i = 0; i < count; ++i) {
      runChunk(kUvcNoThreadGroup, 0, i, &job);
      // runChunk returns 0 even for an interrupted chunk, so the stop has to be read from the
      // chunk's status.
      if (chunks[i].status == kUvcInterrupted) return kUvcInterrupted;
    }
    return 0;
  }
  const UvcThreadJob threadJob{&job, count, nullptr, runChunk, nullptr, 1};
  if (const int32_t status = uvcThreadGroupRun(group, &threadJob); status != 0) {
    // A non-zero status may mean a stop or a failure; the group is asked which, so that a stop is
    // reported the same way as in the calling thread.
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
    // A chunk that fell short is still added: its sums and its replication count cover the
    // attempts that succeeded, so they stay consistent.
    uvcMergeResults(filteredOnly, into, *chunks[i].result);
    if (status == 0) status = chunks[i].status;
  }
  return status;
}

int32_t uvcRunBootstrap(const UvcBootstrapInputs& in, int32_t seed, int32_t replications,
                        HostPool* pool, UvcThreadGroupHandle group, UvcBootstrapResult& into) {
  if (seed <= 0) return kUvcMissingObject;
  int32_t count = 0;
  UvcChunk* chunks = uvcMakeChunks(*in.fitted, seed, replications, pool, 0, 1, &count);
  if (chunks == nullptr) return kUvcMissingObject;
  // With no replications asked for, `into` is left as it was and the run counts as successful.
  if (count < 1) return 0;
  // Returning before the merge leaves `into` unchanged when the run is stopped.
  if (const int32_t status = uvcRunChunks(in, chunks, count, 0, 1, group); status != 0)
    return status;
  return uvcMergeChunks(in.filteredOnly, chunks, count, into);
}
