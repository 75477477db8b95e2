// The run state of one step of the limited dependent variable procedure: what the statements
// set (options with their defaults, counts, data sets), the step's pool and name table, and the
// restriction stores. Made zero-initialised at step start and passed first to the procedure's
// routines.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "procs/common/proc_runtime.h"
#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/step_pool.h"
#include "procs/limdep/frame/restriction_store.h"
#include "procs/limdep/frame/statement_records.h"
#include "procs/limdep/frame/growable_arrays.h"
#include "runtime/numeric_limits.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

struct StepEffects;

struct ProcedureContext {
  // run
  int32_t status = 0;  // 0: nothing noted; the step ends with max(status, 4) otherwise
  ProcHost* host = nullptr;
  procs::ProcRuntime* runtime = nullptr;
  int32_t runFlag = 1;
  LdvPool* stepPool = nullptr;

  // data sets
  const ProcWord* dataSetName = nullptr;  // DATA=
  ProcDataSet* dataSet = nullptr;
  ProcDataSet* readDataSet = nullptr;
  const ProcWord* outestDataSet = nullptr;  // OUTEST=, opened when written
  const ProcWord* outputDataSet = nullptr;  // the OUTPUT statement's OUT=
  bool hasDataSet = false;
  int32_t byVariableCount = 0;
  const ProcWord* byVariables = nullptr;
  bool byNotSorted = false;  // NOTSORTED: a group is a run of equal BY values

  // PROC options (defaults set by the statement reader)
  bool printEnabled = true;
  bool optimizerDetailPrint = false;  // ITPRINT
  bool optimizerTablesAll = false;    // DEBUG
  bool printAll = false, corrB = false, covB = false, covOut = false, corrOut = false;
  bool details = false, debug1 = false, debug2 = false, keepMissing = false;
  bool plotsRequested = false;  // a PLOTS option was given
  bool plotsOn = false;
  // The host draws graphs and PLOTS=NONE was not given, printing or not: the Bayesian
  // predictive statistics are made for the graphs then, under NOPRINT too.
  bool graphicsOn = false;
  bool plotUnpack = false;         // PLOTS(UNPACK): one plot per panel
  bool profileLikelihood = false;  // PLOTS=PROFLIK or ALL with plots on
  bool quietFitStatus = false;     // refits whose convergence the caller tells once, not per fit
  bool twoStep = false;
  bool twoStepUncorrected = false;
  int32_t optTwoStepSecondStage = 0;  // 1 MLE, 2 OLS
  int32_t covarianceMethod = 0;       // 0 Hessian, 1 outer product, 2 QML
  int32_t technique = 0;              // METHOD=, 0 when not given
  int32_t seed = 0;
  int32_t seedGiven = 0;
  int32_t nDraw = 20;
  int32_t nDrawGiven = 0;
  double inMemCut = 0;
  int32_t inMemCutUnit = 0;  // 0 none, 1 K, 2 M, 3 G
  double thresholdGap = 1e-5;
  double logFloor = 1e-10, logFloorSlope = -1e10, logFloorIntercept = 0;
  double derivativeStep = 1e-6;
  double rhoMargin = 1e-5;
  double scaleLowerBound = kRtSqrtHalfEpsilonRounded;
  int32_t plotLags = 0;  // PLOTS=AUTOCORR(LAGS=)

  // counts
  int32_t modelCount = 0, heteroCount = 0;
  int32_t boundsCount = 0, restrictCount = 0, testCount = 0, endogenousCount = 0;
  int32_t randomParameters = 0;
  bool heckitSeen = false;
  int32_t modelStatementsSeen = 0;

  // the statements, their records, the name table and the restriction stores
  StepStatements statements;
  // A check of each effect list as the statements are read; none by default: the effect lists
  // are parsed once the input data set is open (`effects`).
  LdvEffectListHook effectHook = nullptr;
  std::shared_ptr<StepEffects> effects;  // the effect chains and constructed effects
  NameTable names{};
  std::deque<RestrictionStore> restrictionStores;  // owns the stores below
  RestrictionStore* restrictions = nullptr;
  RestrictionStore* secondRestrictions = nullptr;

  double unitValue = 0;  // 1.0 once the model is set up
};

// Ends the step now with max(status, given) (through the frame's step exit).
[[noreturn]] void ldvEndStep(ProcedureContext& context, int32_t status);

// A zero-filled block from `pool`; when the pool gives none: message 2006 with the size, and
// the step ends with status 1016.
void* ldvAllocZeroed(ProcedureContext& context, LdvPool& pool, int64_t size);
// The same rule for a host pool (a BY group's pools, the levelization's pool); a null pool
// counts as one that gives nothing.
void* ldvAllocZeroed(ProcedureContext& context, HostPool* pool, int64_t size);

}  // namespace limdep
