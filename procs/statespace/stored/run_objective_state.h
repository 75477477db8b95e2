// What the objective, its gradients and the optimizer run of a stored-model BY group work on
// besides the run model's own records: the run's estimation settings, the hooks that run the
// program and build the system, the hooks that give a parameter's covariance derivative and the
// covariance scores after a smoothing pass, the per-parameter terms the adjoint gradient needs,
// the smoother sums and work matrices, and what the optimizer run leaves (solution gradient,
// Hessian, verdict, counts, time, iteration history, gradient checks). The run driver fills it
// once per BY group and points SspRunModel::objective at it.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/stored/run_adjoint_families.h"
#include "procs/statespace/stored/run_deriv_targets.h"
#include "procs/statespace/stored/run_engine_setup.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/optimization/gradient_check.h"
#include "tidemark/host/optimizer_abi.h"

struct FilterData;
struct HostServices;
struct ProcHost;

namespace ssm {

struct SspRunObjective;

// Where a parameter's covariance derivatives and the covariance scores come from. A null hook
// takes the run's own routine: sspNamedParmSystemDeriv / sspUnnamedParmSystemDeriv into the
// objective's derivative targets, and the four adjoint covariance families.
struct SspRunDerivHooks {
  void* user = nullptr;
  // dQ of parameter `parm` (named first) over spacing h at time t into the targets' covDeriv
  // (initial 0), or dP* into initialDeriv (initial 1). 0, or a status (the entry is skipped).
  int32_t (*parmDeriv)(void* user, SspRunModel& run, int32_t parm, int32_t initial, double h,
                       int32_t t) = nullptr;
  // Adds 0.5 tr(adjoint dM) of every parameter the inputs do not leave out to gradient: the
  // disturbance terms (initial 0) or the initial terms (initial 1).
  void (*familyScores)(void* user, SspRunModel& run, const SspAdjointFamilyInputs& inputs,
                       int32_t initial, double* gradient) = nullptr;
};

// What the adjoint gradient needs to know of one parameter (named parameters first).
struct SspAdjointParmTerms {
  uint8_t entersNoise = 0;        // it moves an observation-noise variance (a dH array exists)
  uint8_t entersLoading = 0;      // it moves a loading row (the fit data's dZ rows exist)
  uint8_t entersDisturbance = 0;  // it moves the disturbance covariance
  uint8_t entersInitial = 0;      // it moves the initial state covariance
  // Its disturbance-covariance derivative changes with the time spacing: traced per step.
  uint8_t spacingDependent = 0;
  uint8_t irregularNoise = 0;  // an IRREG variance in the observation noise (dH = 1)
};

struct SspRunObjective {
  // Settings, copied from the procedure's options by the driver.
  int32_t optimizerChoice = 0;  // 0: the engine object (run.optimizer); else the extension
  int32_t technique = 0;
  int32_t maxIter = -1;  // negative: the optimizers' defaults
  int32_t extOption7000 = 0;
  int32_t extOption7020 = 0;
  int32_t gradCheck = 0;
  int32_t useAdjoint = 0;
  int32_t likelihoodFormFlag = 0;
  int32_t augFactorOption = 0;
  int32_t valueOnly = 0;
  int32_t iterHistory = 0;
  // The starting values were read from a parameter data set (in the data's units), not set by
  // the statements' rules (parameter_scaling.h).
  int32_t startsInDataUnits = 0;
  const OptimizerOptions* storedOptions = nullptr;  // the engine's options instead of defaults
  HostServices* services = nullptr;                 // loads the optimizer extension
  void* journal = nullptr;                          // its message sink
  ProcHost* host = nullptr;          // the step's host: the extension prints through its log
  int32_t smoothingStorageMode = 1;  // 3: the disturbance inverse is formed

  // The parameters whose gradient entry comes from the smoother sums (global indexes).
  int32_t smootherParmCount = 0;
  const int32_t* smootherParms = nullptr;

  // The program and the system builder (evalProgram, evalAtTime, buildSystem are used).
  SspRunPassHooks passes;
  SspRunDerivHooks derivs;
  // The group's filter tables (run_engine_setup.h): each pass clears the system table's
  // cache and status first and fails with a set-time or derivative status it left. Null: the
  // filter's own statuses only.
  SspRunEngine* engine = nullptr;
  const SspRunDerivTargets* targets = nullptr;
  // The FilterData of the estimation passes; null: run.model.filterData.
  FilterData* fitData = nullptr;

  // Adjoint gradient: per-parameter terms (n), the base dH arrays (per parameter, one value
  // per response value over all time points; null entries: none) and the spacing of each time
  // point from the previous one (null: 1).
  const SspAdjointParmTerms* parmTerms = nullptr;
  const double* const* noiseDerivatives = nullptr;
  const double* spacings = nullptr;
  // The run's time-varying structure: dependent lags or responses carried in the state make
  // every covariance parameter's trace a per-step one.
  int32_t timeVaryingSystem = 0;
  // Per response, 1 when its values carry no observation-noise score (a lagged response or
  // one carried in the state); null: none.
  const uint8_t* responseSkipsNoise = nullptr;
  // The noise variance at or below which a value gives no loading score (smoothed_scores.h).
  double loadingNoiseFloor = 0.0;

  // Work, packed of order m each: the smoother sums and the disturbance inverse; a step area
  // of m(m+1) doubles; the adjoint's collection of per-parameter scores (n).
  double* disturbanceAdjoint = nullptr;
  double* initialAdjoint = nullptr;
  double* disturbanceInverse = nullptr;
  double* stepWork = nullptr;
  double* inverseWork = nullptr;  // m(m+3) doubles for the disturbance inverse
  double* scores = nullptr;

  // Results.
  double lastObjective = 0;
  double* finalGradient = nullptr;  // n
  double* parmHessian = nullptr;    // packed n(n+1)/2, by the search's coordinates
  int32_t optResult = 0;
  int32_t optStatus = 0;
  int32_t optIterations = 0;
  int32_t optFunctionCalls = 0;
  double optSeconds = 0;
  void* iterationList = nullptr;  // SspIterationNode list (optimize_parameters.h)
  // Indexed by SspGradCheckSlot (optimization/gradient_check.h).
  SspGradCheckStore checks[4];

  // The smoothing pass's position, kept by its start hook.
  int32_t smootherTime = 0;
  int64_t smootherOffset = 0;
};

}  // namespace ssm
