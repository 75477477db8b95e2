// The parametric bootstrap of component variances: every replication simulates a series from
// the fitted model, estimates the model again on it, and filters and smooths the BY group's own
// data with the replication's estimates; the replication's variances plus the squared
// deviations of its estimates from the fitted ones are summed (the parameter-uncertainty
// bootstrap of the mean squared error of the state estimates). Replications are cut into chunks
// whose layout depends only on the replication count, and the chunk sums are merged in chunk
// order, so the result is the same in the calling thread and on any number of threads.
#pragma once

#include <cstdint>

#include "statespace/sparse_rows.h"
#include "tidemark/host/optimizer_abi.h"
#include "ucengine/instance_state.h"
#include "ucengine/thread_group.h"

// The fitted model as the simulation reads it. A system that does not vary in time is read by
// every replication at once; one whose transition or disturbances change with the time point
// (block seasons, dependent lags with inputs) is stepped through its own model, so each run of
// the replications prepares its own copy.
struct UvcSimulationSystem {
  int32_t stateDim;
  int32_t length;          // time points of the fit span
  const double* observed;  // the fit span's values (missing ones stay missing)
  const SparseRows* transition;
  const double* loading;  // stateDim values, or stateDim per time point when varying
  int32_t loadingVaries;
  // The observation as the filter takes it from the state (the dependent value's own state
  // with dependent lags); null: the loading.
  const ObservationOps* observation;
  double noiseSd;              // observation noise (0 when the irregular is in the state)
  double* disturbanceFactor;   // lower Cholesky factor of Q, row-major stateDim x stateDim
  double* initialFactor;       // of the initial covariance's stationary part
  const double* initialState;  // the filter's starting state (a known first dependent value)
  // The model at the estimates when its system varies in time (setTime before each
  // transition; Q factored anew at every step); null otherwise.
  const StateSpaceSystemOps* timeVarying;
};

// The simulation system at the fitted estimates, from `pool`. 0, kUvcNoMemory or an engine
// status.
int32_t uvcPrepareSimulation(const UvcWorkArea& area, HostPool* pool, UvcSimulationSystem& out);

// Standard normal draws one simulation takes.
int64_t uvcDrawCount(const UvcSimulationSystem& system);
// Doubles of the work area one simulation needs.
int64_t uvcSimulationWorkDoubles(const UvcSimulationSystem& system);
// One series from the draws (initial state, then per time point the observation noise and the
// state disturbances) into y (length values). work holds uvcSimulationWorkDoubles doubles. A
// time-varying system is stepped (its model is changed), so one simulation at a time uses it.
void uvcSimulateSeries(const UvcSimulationSystem& system, const double* draws, double* work,
                       double* y);

// What every replication reads.
struct UvcBootstrapInputs {
  const UvcWorkArea* area;        // the fitted BY group
  const UvcGroupResults* fitted;  // its results
  const UvcSimulationSystem* simulation;
  const OptimizerOptions* options;  // null: the engine's defaults
  int32_t filteredOnly;
  // Asked before every replication (null: never): non-zero stops the bootstrap with
  // kUvcInterrupted. In the calling thread it is the run's attention callback; on threads the
  // bootstrap asks the thread group whether its job is stopping.
  UvcAttentionCallback stopCheck;
  void* stopContext;
};

// Replications of seeds firstSeed, firstSeed + 1, ... until `replications` succeeded or
// replications + 5 attempts were made; a failed estimation or filter takes the next seed.
// Returns 0, the last failed attempt's status when fewer succeeded, -1 (a seed that is not
// positive, a pool or stream missing), -1000 (the optimizer missing) or kUvcInterrupted (the
// stop check asked to stop; the replications added so far stay in the result).
int32_t uvcBootstrapPipeline(const UvcBootstrapInputs& inputs, int32_t firstSeed,
                             int32_t replications, UvcBootstrapResult& result);

struct UvcChunk {
  int32_t firstSeed;
  int32_t count;
  UvcBootstrapResult* result;
  int32_t status;
};

// Chunks of a run: the count (at most kUvcBootstrapChunks) and their sizes and first seeds
// (the first r chunks one replication larger, seeds contiguous from `seed`).
inline constexpr int32_t kUvcBootstrapChunks = 64;
int32_t uvcBootstrapChunkCount(int32_t replications);
void uvcSplitReplications(int32_t seed, int32_t replications, int32_t chunkCount, UvcChunk* chunks);

// The chunks of a run, laid out in `pool` (their count and sizes depend only on the
// replication count), each with a zero result record laid out for `fitted`; null without
// memory. Chunks outside `share` (see uvcRunChunks) start with the status kUvcChunkMissing
// until their results arrive.
UvcChunk* uvcMakeChunks(const UvcGroupResults& fitted, int32_t seed, int32_t replications,
                        HostPool* pool, int32_t share, int32_t shareCount, int32_t* count);

// Runs the chunks whose number modulo shareCount is `share` (every chunk with shareCount 1), in
// the calling thread (group null) or on the group's threads. 0, kUvcInterrupted when the
// group's job was stopped, or the group's status; a chunk's own failure stays in its status.
int32_t uvcRunChunks(const UvcBootstrapInputs& inputs, UvcChunk* chunks, int32_t count,
                     int32_t share, int32_t shareCount, UvcThreadGroupHandle group);

// Adds the chunks' sums to `into` in chunk order (which makes the result the same for any
// split over threads and processes). The first failed chunk's status, or 0.
int32_t uvcMergeChunks(int32_t filteredOnly, const UvcChunk* chunks, int32_t count,
                       UvcBootstrapResult& into);

// The whole bootstrap in this process: chunks in `pool`, run in the calling thread (group null)
// or on the group's threads, merged in chunk order into `into`. Returns the first failed
// chunk's status, kUvcInterrupted when the group's job was stopped, or 0.
int32_t uvcRunBootstrap(const UvcBootstrapInputs& inputs, int32_t seed, int32_t replications,
                        HostPool* pool, UvcThreadGroupHandle group, UvcBootstrapResult& into);
