// The filter workspace: every buffer a forward pass, the smoother and the gradient filter use,
// the likelihood totals, the per-observation arrays and the per-step store of predicted states,
// so that the passes themselves never allocate. The store lives in memory, or in a temporary
// file of the host's file services (`vxtallow`, `vxbrant`) when asked for or when memory for
// the whole sample cannot be had. All memory comes from the caller's host pool.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/file_abi.h"

// What the workspace keeps of a pass.
enum : int32_t {
  kWorkspaceLikelihood = 0,    // one time point of per-observation arrays, no per-step store
  kWorkspaceObservations = 1,  // v, F, K, E of every observation of the sample
  kWorkspaceStates = 2,        // mode 1 plus the predicted state of every time point
  kWorkspaceLagOne = 3,        // mode 2 plus the lag-one products of every time point
};

struct FilterWorkspace {
  const FilterObsLayout* layout;  // the layout it was sized for
  int32_t a;
  int32_t b;
  int32_t mode;
  int32_t fileStore;         // 1: the per-step store is a temporary file
  int64_t informativeCount;  // per pass: observations with a positive variance
  int64_t observationSlots;  // per pass: the sum of p_t over the data steps
  // Per pass: observations whose prediction error variance was below the variance tolerance
  // (a singular F) and that fixed nothing of the diffuse part. They leave the state and the sums
  // unchanged and carry no density, so they are not counted among the observations; a caller
  // that needs every observation to inform the fit treats a nonzero count as a failure.
  int64_t singularObservations;
  // Per pass: observations of zero variance that fixed a combination of the diffuse effects
  // (diffuse_pin.h); the smoother undoes their substitutions.
  int64_t pinnedObservations;
  int32_t n;
  int32_t h;
  int32_t seriesCapacity;    // the largest p_t of the layout
  int64_t observationTotal;  // l: the sum of p_t over the data steps of the layout

  // Per-observation arrays: v, F, K (a per observation) and E (b per observation) for the
  // whole sample in modes 1 to 3 (with room for the forecast steps after it), for one time
  // point in mode 0; Z C rows, Z A2 rows, predictions and variances for one time point.
  double* errors;
  double* errorVariances;
  double* gains;
  double* diffuseRows;
  double* crossRows;
  double* secondRows;
  double* pinRecords;  // a + b + 2 per series of one time point
  double* predictions;
  double* variances;

  // The per-step store: records of x, packed P, A (and in mode 3 the lag-one P T' and A).
  int64_t recordSize;  // doubles per record
  int32_t blockCount;  // records per file transfer
  int64_t storeRecords;
  double* store;
  FileHandle* file;
  FileService* io;
  UtilityService* utility;

  // Filter buffers.
  double* updatedX;
  double* updatedP;
  double* updatedA;
  double* updatedLagCovariance;
  double* updatedLagDiffuse;
  double* updatedA2;
  double* predictedA2[2];
  double* betaHat;
  double* betaCovariance;
  double* cross;
  double* collapsedX;  // the collapsed copy handed to the end-of-data hook
  double* collapsedP;
  double* collapsedCross;
  double* collapseDiffuse;  // A of the updated record at the collapse, for the smoother
  FilterTotals totals;
  char* pivotFlags;          // a + b characters
  char* substitutedColumns;  // b characters: the step outputs' substituted columns
  int32_t stillDiffuse;
  int32_t finalDeficiency;
  double* projection;  // b by b: I - S^- S
  int32_t projectionPresent;
  int32_t passComplete;  // the last forward pass ran to its end
  int64_t steadySteps;   // steps of the last pass run in the steady state (no covariance update)
  int64_t adjointSteps;  // of them, the steps whose derivatives the adjoint carried

  // Smoother buffers: current and previous r, N, R; the smoothed state, its covariance and
  // cross covariance; the lag-one smoothed covariance (mode 3); the state disturbance and its
  // covariance; per series u, D, the smoothed noise and its variance.
  double* r[2];
  double* N[2];
  double* R[2];
  double* smoothedX;
  double* smoothedV;
  double* smoothedCross;
  double* smoothedLag;
  double* eta;
  double* etaCovariance;
  double* u;
  double* D;
  double* noise;
  double* noiseVariance;

  double* work;  // scratch shared by the kernels
  int64_t workSize;

  // The adjoints' tape (steady_adjoint.h, collapsed_adjoint.h): taken from the pool on first
  // use, kept for the workspace's later passes.
  HostPool* pool;
  double* adjointTape;
  int64_t adjointTapeSize;  // doubles
};

// Creates the workspace for the layout (n + h time points), dimensions a and b, and the mode.
// `fileRequested` asks for the file store; `blockCount` is the number of records per file
// transfer (at least 1). Gives 0; 16 when the workspace record cannot be allocated; 11 when a
// buffer cannot be allocated or a size overflows (a file-store buffer of 2147483647 bytes or
// more included); 14 when the temporary file cannot be set up; 1002 for a null pool or
// layout, negative dimensions or counts, or a mode outside 0..3.
int32_t ssnAllocFilterWorkspace(HostPool* pool, const FilterObsLayout* layout, int32_t a, int32_t b,
                                int32_t mode, int32_t fileRequested, int32_t blockCount,
                                FilterWorkspace** workspace);

// Closes the temporary file and releases the file services. Gives 0, or the status of the
// file's close (the handle and the services are released all the same).
int32_t ssnCloseRunStore(FilterWorkspace* workspace);

// The adjoints' tape of at least `need` doubles, or null when it cannot be had (more than 2^22
// doubles, or the pool is out of memory): a longer run keeps the forward recursions. The later
// passes of a workspace start their runs elsewhere, so the tape grows by half its need and at
// least doubles, which keeps what it takes of the pool within twice its largest need, and never
// past `whole`, the need of a run over the whole sample.
double* ssnAdjointTape(FilterWorkspace* workspace, int64_t need, int64_t whole);

// Allocates `count` element records for gradient runs with their buffers (dx, dP, dK; with
// b > 0 dE, dA, dS, ds; with the second augmentation dS2, dA2 and the derivative rows), p the
// largest number of series at a time point. Gives 0, 15 when an allocation fails, 1002 for bad
// arguments.
int32_t ssnAllocRunRecords(HostPool* pool, int32_t a, int32_t b, int32_t p,
                           int32_t secondAugmentation, int32_t count,
                           ElementFilterRecord** records);

// --- The per-step store, for the filter and the smoother ------------------------------------

// The record of time t in the store buffer (memory store: slot t, with slots n and n + 1 taking
// the forecast steps in turn; file store: slot t mod block, with two spare slots for the
// forecasts). Modes 0 and 1 rotate over four slots.
double* ssnStoreRecord(FilterWorkspace* workspace, int32_t time);

// Moves the store's file to the 1-based byte position; 0 or 14.
int32_t ssnStorePosition(FilterWorkspace* workspace, int64_t bytePosition);
// Writes `count` records from the store buffer's first slot; 0 or 14.
int32_t ssnStoreWrite(FilterWorkspace* workspace, int64_t count);
// Reads records first..first+count-1 of the file into the store buffer's first slots; 0 or 14.
int32_t ssnStoreRead(FilterWorkspace* workspace, int64_t first, int64_t count);
