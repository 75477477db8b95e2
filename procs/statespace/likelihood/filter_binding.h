// The binding of one BY group's model to the diffuse Kalman filter: the two callback tables
// through which the filter pulls the system of every time point and its derivatives by every
// parameter row, the data side of the filter (layout and observation arrays), the workspace and
// derivative records, the pass hooks, and the evaluation of the likelihood at fixed parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/likelihood/item_row_values.h"
#include "runtime/numeric_limits.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"

namespace ssm {

// What the binding makes for a BY group (from the BY-group pool; context.engineBinding).
struct SspEngineBinding {
  StateSpaceSystemOps systemOps;
  StateBlockOps blockOps;
  FilterObsLayout layout;
  FilterObsData observations;
  FilterSystemData systemData;
  FilterRun run;
  FilterWorkspace* workspace;
  int32_t storageMode;  // kWorkspace* mode the workspace was made with
  // 2 parmCount + 2 derivative records: the current set, then the previous set.
  ElementFilterRecord* records;
  DerivativeItemOutputs* derivativeOutputs;  // one per parameter row with derivative loadings
  // The moving copy of the per-row observation-variance derivative pointers (the base table is
  // context.rowWorkVectors); the filter advances these, the pass-start hook restores them.
  const double** noiseDerivatives;
  int64_t noiseDerivativeLength;  // doubles per row vector: every observation value
  double* smoothWork;             // n(n+1) doubles for the smoothed-disturbance accumulation
  int32_t smootherTime;           // time index of the next smoothing step
  int64_t smootherOffset;         // first observation value of the adjoint smoothing step
  // Whether some row that the adjoint pass scores has a covariance derivative that changes with
  // time (its trace is taken at every smoothing step); set at the start of the pass.
  bool adjointVaryingRows;
  // n doubles: the adjoint pass's loading score of one observation value.
  double* loadingWork;
  // The variance of the group's response values (the scale of its noise variances).
  double responseVariance;
  // augDim + augDim (augDim + 1) / 2 doubles: the copy of the diffuse estimates and their packed
  // covariance that sspKeepDiffuseEstimates takes (context.diffuseEstimates points into it).
  double* diffuseStore;
  // The work of the output callbacks' item values, kept for the group's passes.
  SspItemScratch itemScratch;
};

// The singularity tolerance of the procedure: of every filter pass, and of the generalized
// inverses that turn the optimizers' second derivatives into the covariance of the estimates
// (optimization/) on both run paths.
inline constexpr double kSspSingularityTolerance = kRtSqrtHalfEpsilonRounded;
// sspEngineSetup's status when the per-row work vectors cannot be allocated.
inline constexpr int32_t kSspEngineNoWorkVectors = -1;
// Status of a setup whose records do not exist (no filter records, no loaded observations).
inline constexpr int32_t kSspEngineNoRecords = 1002;

// What decides the storage mode of a BY group's filter workspace, read from either run path's
// records.
struct SspWorkspaceNeeds {
  bool smoothing = false;  // a smoothing stage follows: the predicted states are kept
  // Later passes read the per-value results (the smoothed-gradient rows, the parameters left
  // out of the derivative passes).
  bool perValueResults = false;
  bool adjoint = false;     // the adjoint gradient runs over the parameters
  int32_t adjointMode = 0;  // the mode its smoothing pass needs
};

// The storage mode (kWorkspace*): the states for smoothing, else the per-value results when
// later passes read them, else the likelihood alone; with the adjoint gradient at least the
// mode it needs.
int32_t sspWorkspaceMode(const SspWorkspaceNeeds& needs);

// Records per file transfer of the workspace's per-step store: 10 for at most 1000 time points,
// else 100.
int32_t sspWorkspaceBlockCount(int32_t timePoints);

// The records of the binding, or null before they are made.
SspEngineBinding* sspEngineOf(const SspContext& context);
FilterSystem* sspFilterSystemOf(const SspContext& context);
FilterData* sspFilterDataOf(const SspContext& context);
FilterModelState* sspModelStateOf(const SspContext& context);

// Binds the BY group's model to the filter: the data side (layout from the time pattern,
// observation arrays of the per-observation evaluation, initial state and covariances), the
// callback tables, the workspace (storage mode by what later stages need), the derivative run
// records, the active rows, the pass hooks and the per-row observation-variance derivative
// vectors. 0; the workspace allocator's status; the run-record allocator's status when the
// technique needs the records (techniqueCode > 4); kSspEngineNoWorkVectors after message 81;
// kSspEngineNoRecords when the group has no filter records or observations.
int32_t sspEngineSetup(SspContext& context);

// The current parameter values (parmValue) where the model reads them: the PARMS parameters
// into their program symbols, the component parameters into the component values (when those
// are not the same storage).
void sspLoadParameterValues(SspContext& context);

// Clears the run record for a new pass: zero everywhere but the workspace, the singularity
// tolerance set, the second augmentation as likelihoodVariant says.
void sspResetFilterRun(SspContext& context);

// One pass of the diffuse filter over the group (ssnDiffuseFilter): its status, or else the
// first failure of the per-time system build during the pass (a program run that failed or
// stopped, a system that could not be built), so that no pass over a wrong system counts.
// Counted in estimation.filterPasses.
int32_t sspFilterPass(SspContext& context, FilterSystem* system, FilterData* data, FilterRun* run);

// The pass-start hook: clears every row's derivative records and the gradient accumulators,
// restores the per-row observation-variance derivative pointers and writes each row's initial
// covariance derivative into its current record.
void sspCbResetElementFilters(FilterModelState* state);

// One filter pass at the current parameter values: *out = minus twice the diffuse log
// likelihood (with the d ln 2 pi constant when likelihoodVariant is set), or the missing value.
// 0, or the status of the likelihood preparation, the system rebuild or the filter; a warning of
// the likelihood leaves 0 with the missing value. The pass's diffuse estimates are kept
// (sspKeepDiffuseEstimates).
int32_t sspEvalAtFixedParms(SspContext& context, double* out);

// Minus twice the diffuse log likelihood of the pass that left `totals` (the second
// augmentation's variant when the pass carried it), the measure of an evaluation at fixed
// parameters on both paths; the missing value when the likelihood warns (a negative quadratic
// form, no degrees of freedom left).
double sspFixedParmsDeviance(const FilterTotals& totals, bool secondAugmentation);

// Whether the workspace's beta-hat and S^- are the estimates of the diffuse vector over the
// whole sample in the model's own coordinates (a complete pass, S factored, no observation
// that fixed diffuse effects exactly).
bool sspUsableDiffuseEstimates(const FilterWorkspace& workspace);

// After a pass that ends an evaluation: the filter's estimates of the diffuse vector (the
// regression coefficients, fixed states and initial diffuse elements) and their packed
// covariance, copied from the workspace into the group's storage, where context.diffuseEstimates
// and context.diffuseCovariance point (later passes reuse the workspace). Both stay null when
// the pass left no usable estimates. 0, or kSspEngineNoWorkVectors after message 81.
int32_t sspKeepDiffuseEstimates(SspContext& context);

// The callbacks of the tables (exposed for the objectives and the tests).
void sspCbSetTime(const StateSpaceSystemOps* ops, FilterSystemStep* step, int32_t withTranspose);
void sspCbBlockSetTime(const StateBlockOps* ops, int32_t row, FilterSystemStep* step);
// The spacing between time point `point` and the one before it (1 without spacings, at the first
// point and past the data).
double sspGapBefore(const SspContext& context, int32_t point);
// Fills both tables for the context (slot 8 only with a state-by-regression derivative block).
void sspFillEngineTables(SspContext& context, SspEngineBinding& binding);
// The filter's data record from the per-observation evaluation's arrays and the time pattern.
// 0, or kSspEngineNoRecords when they are missing, or -1 (message 81) without memory.
int32_t sspBindFilterData(SspContext& context, SspEngineBinding& binding);

// The filter's sample layout of a BY group's time pattern (both run paths).
struct SspTimePattern;
FilterObsLayout sspFilterObsLayout(const SspTimePattern& pattern);

}  // namespace ssm
