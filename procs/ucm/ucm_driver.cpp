// The computation hand-off. The extension's objects are released when the step ends on any
// path: releasing the extension destroys its instance.
#include "procs/ucm/ucm_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engines/ucm/optimizer_handoff.h"
#include "engines/ucm/ucm_status.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "procs/ucm/ucm_model_size.h"
#include "runtime/abort_handler.h"
#include "runtime/memory_headroom.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"
#include "ucengine/bootstrap_result.h"

namespace ucm {
namespace {

constexpr char16_t kExtensionName[] = u"vxpelt";

// Whether a search that stopped short stopped at MAXTIME= of NLOPTIONS: a time bound was given,
// the search stopped at a limit, and no iteration or function-call limit was given that it
// could have reached instead.
bool stoppedByTime(const UcpContext& context, const UcpGroupResults& results) {
  if (!context.hasNloptions || results.searchStatus != kOptimizerStoppedAtLimit) return false;
  const NloptionsBlock& given = context.nloptions;
  if (rtIsMissing(given.maxSeconds) || !(given.maxSeconds > 0.0)) return false;
  if (given.maxFunctionCalls > 0) return false;
  return rtIsMissing(given.maxIterations) || results.searchIterations < given.maxIterations;
}

std::string secondsText(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return buffer;
}

// The run's attention callback: the host's interrupt asks a running bootstrap to stop.
int32_t hostAttention(void* context, int64_t) {
  auto* host = static_cast<ProcHost*>(context);
  return host != nullptr && host->attentionRequested != nullptr && host->attentionRequested(host)
             ? 1
             : 0;
}

[[noreturn]] void failComputation(UcpContext& context, const char* what, int32_t status) {
  ucpMessage(context, kProcError, kMsgExtensionNotAvailable, {"vxpelt", what});
  ucpEndStep(context, status);
}

// Runs one operation of the instance under the group's recovery point: a fatal error inside the
// extension (a trap) ends the BY group, with `message`, instead of the step. Without recovery
// (the PROC DEBUG switch) the trap goes on to the host. Gives true when the group ended here.
template <class Body>
bool endedByTrap(UcpContext& context, int32_t message, Body&& body) {
  if (!context.run.recovery) {
    body();
    return false;
  }
  HostJumpBuffer jump{};
  if (!rtRunGuarded(rtAbortHandler, jump, std::forward<Body>(body))) return false;
  ucpMessage(context, kProcError, message, {std::to_string(jump.trapCode)});
  // An arithmetic trap in a model with estimated dependent lags most often comes from lag
  // coefficients that let the series explode: say how to hold them.
  const bool arithmetic =
      jump.trapCode == kTrapFloatOverflow || jump.trapCode == kTrapUndefinedPower;
  if (arithmetic && context.depLag.present && !context.depLag.fixed)
    ucpMessage(context, kProcError, kMsgTrapMayComeFromDeplag);
  return true;
}

}  // namespace

void ucpReportFilterStatus(UcpContext& context, int32_t status) {
  if (status == kUcmDepLagStartFailed) ucpMessage(context, kProcError, kMsgDeplagStartFailed);
  if (status == kUcmNoCycleFrequency) ucpMessage(context, kProcError, kMsgCycleNoUsableFrequency);
}

int32_t ucpReportEstimateFailure(UcpContext& context, int32_t status,
                                 const UcpFailureCounts& counts) {
  switch (status) {
    case 11:
      ucpMessage(context, kProcError, kMsgNoMemoryFor, {"Filtration History"});
      return kUcpGroupFailed;
    case 12:
      ucpMessage(context, kProcError, kMsgNoMemoryFor, {"Smoothing History"});
      return kUcpGroupFailed;
    case 31:
      ucpMessage(context, kProcError, kMsgNoParametersToEstimate);
      return kUcpGroupFailed;
    case kUcmNoMemory:
      ucpMessage(context, kProcError, kMsgNoMemoryFor, {"estimation"});
      return kUcpGroupFailed;
    case kUcmTooFewObservations:
      ucpMessage(context, kProcError, kMsgTooFewObservationsForModel);
      return kUcpGroupFailed;
    case kUcmUnusableSeries:
      ucpMessage(context, kProcError, kMsgDependentCannotBeModelled);
      return kUcpGroupDataFailed;
    case kUcmDepLagStartFailed:
    case kUcmNoCycleFrequency:
      ucpReportFilterStatus(context, status);
      return kUcpGroupFailed;
    case kUcpStatusLagsExceedData:
      // Enough observations for the diffuse start and no lags: the parameters outnumber the
      // observations after it.
      if (counts.depLagNeed == 0 && counts.transferLagNeed == 0 &&
          counts.diffuseCount <= counts.observations) {
        ucpMessage(context, kProcError, kMsgFewerObservationsThanParameters,
                   {std::to_string(counts.observations), std::to_string(counts.diffuseCount),
                    std::to_string(counts.parameterCount)});
        return kUcpGroupFailed;
      }
      // The lags and the diffuse start of the state each use up observations before the
      // first one the model explains; the message names the larger need.
      ucpMessage(context, kProcError, kMsgModelNeedsMoreObservations,
                 {std::to_string(std::max(counts.depLagNeed, counts.transferLagNeed)),
                  std::to_string(counts.observations), std::to_string(counts.diffuseCount)});
      return kUcpGroupFailed;
    case kUcmStartVectorCount:
      ucpMessage(context, kProcError, kMsgInparmStartCountDiffers);
      return kUcpGroupFailed;
    case kUcmBadStartValue:
      ucpMessage(context, kProcError, kMsgInparmStartOutsideRange);
      return kUcpGroupFailed;
    case -1:
    case -3:
    case -4:
      // An internal failure of the extension, then the general failure with its status.
      ucpMessage(context, kProcError, kMsgEstimationInternalFailure);
      ucpMessage(context, kProcError, kMsgEstimationFailed, {std::to_string(status)});
      return kUcpGroupDataFailed;
    case kUcpStatusExtensionAborted:
      ucpMessage(context, kProcError, kMsgExtensionStoppedEstimation);
      ucpMessage(context, kProcError, kMsgEstimationFailed, {std::to_string(status)});
      return kUcpGroupDataFailed;
    default:
      // Every failed group says why, also for a status the table above does not name.
      ucpMessage(context, kProcError, kMsgEstimationFailed, {std::to_string(status)});
      return kUcpGroupFailed;
  }
}

int32_t ucpReportForecastFailure(UcpContext& context, int32_t status) {
  switch (status) {
    case 11:
      ucpMessage(context, kProcError, kMsgNoMemoryFor, {"Filtration History"});
      break;
    case 12:
      ucpMessage(context, kProcError, kMsgNoMemoryFor, {"Smoothing History"});
      break;
    case 31:
      ucpMessage(context, kProcError, kMsgNoParametersToEstimate);
      break;
    case kUcmNoMemory:
      ucpMessage(context, kProcError, kMsgNoMemoryForForecasts);
      break;
    case kUcmTooFewObservations:
      ucpMessage(context, kProcError, kMsgTooFewObservationsForModel);
      break;
    default:
      break;
  }
  return kUcpGroupFailed;
}

void ucpOptimizerOptionsFromNloptions(const NloptionsBlock& given, OptimizerOptions& options) {
  // The bridge leaves the options the statement did not give unset (missing doubles, zero
  // counts); copying the block whole would replace the engine's limits and tolerances by them.
  ucmDefaultOptimizerOptions(options);
  auto take = [](double value, double& field) {
    if (!rtIsMissing(value)) field = value;
  };
  take(given.maxIterations, options.maxIterations);
  take(given.targetObjective, options.targetObjective);
  take(given.functionTolerance, options.functionTolerance);
  take(given.gradientTolerance, options.gradientTolerance);
  take(given.stepTolerance, options.stepTolerance);
  take(given.maxStep, options.maxStep);
  take(given.stepFraction, options.stepFraction);
  take(given.maxSeconds, options.maxSeconds);
  if (given.maxFunctionCalls > 0) options.maxFunctionCalls = given.maxFunctionCalls;
  options.printLevel = given.printLevel;
}

void ucpStepCleanup(void* context) {
  auto* c = static_cast<UcpContext*>(context);
  if (c != nullptr && c->computation != nullptr) c->computation->release();
}

UcpComputation::UcpComputation(UcpContext& context) : context_(context) {
  context.computation = this;
  // A step that ends here still releases what was made (the destructor does not run).
  try {
    setUp();
  } catch (...) {
    release();
    throw;
  }
}

void UcpComputation::setUp() {
  UcpContext& context = context_;
  HostServices* services = context.host->services;
  if (services == nullptr || services->loadExtension == nullptr)
    failComputation(context, "loaded", kProcStatusLoadFailed);
  extension_ = hostLoadService<UvcExtension>(services, kExtensionName, nullptr);
  if (extension_ == nullptr) failComputation(context, "loaded", kProcStatusLoadFailed);
  instance_ =
      extension_->createInstance != nullptr ? extension_->createInstance(extension_) : nullptr;
  if (instance_ == nullptr) failComputation(context, "started", kProcStatusLoadFailed);
  const HostPoolAttributes attributes = hostPoolAttributes();
  groupPool_ = services->createPool(services, &attributes, nullptr, "INPUTPOOL");
  if (groupPool_ == nullptr) ucpEndStep(context, kProcStatusNoMemory);
  options_.nfilt = 100;
  options_.threadCount = context.threads;
  options_.pollInterval = 100;
  options_.attention = hostAttention;
  options_.attentionContext = context.host;
  if (context.hasNloptions) {
    OptimizerOptions optimizer;
    ucpOptimizerOptionsFromNloptions(context.nloptions, optimizer);
    options_.optimizerOptionsGiven = 1;
    static_assert(sizeof optimizer == sizeof options_.optimizerOptions);
    std::memcpy(options_.optimizerOptions, &optimizer, sizeof optimizer);
  }
  if (context.bootstrapReplications > 1) {
    options_.seed = context.bootstrapSeed;
    options_.replications = context.bootstrapReplications;
  }
  options_.glsResiduals = context.run.gls ? 1 : 0;
  options_.gridHandle = gridBridge_.prepare(context);
  // A failed set-up ends the step with the status of a module that could not be made ready.
  if (instance_->init(instance_, &options_) != 0)
    failComputation(context, "initialised", kProcStatusLoadFailed);
  if (instance_->setPool(instance_, groupPool_) != 0)
    failComputation(context, "given its pool", kUcpGroupFailed);
  if (context.bootstrapReplications > 1 && instance_->queryRunnerThreads(instance_, &workers_) != 0)
    workers_ = 1;
}

UcpComputation::~UcpComputation() { release(); }

void UcpComputation::release() {
  if (context_.computation == this) context_.computation = nullptr;
  if (extension_ != nullptr && extension_->header.destroy != nullptr)
    extension_->header.destroy(&extension_->header);
  extension_ = nullptr;
  instance_ = nullptr;
  gridBridge_.release();
  if (groupPool_ != nullptr) groupPool_->release(groupPool_);
  groupPool_ = nullptr;
}

void UcpComputation::runGroup(const UcpByGroupData& group, const UcpModelRecord& model,
                              UcpGroupOutcome& outcome) {
  groupPool_->empty(groupPool_);
  ucpFillSeriesRecord(group, series_);
  results_ = UvcGroupResults{};
  results_.forecast.alpha = context_.alpha;
  outcome.results = nullptr;
  outcome.bootstrap = nullptr;
  outcome.bootstrapStatus = 0;
  outcome.status = 0;
  outcome.series = &series_;
  outcome.inputPool = groupPool_;
  // A season longer than the group's observations, or one whose smoothed states the memory
  // cannot hold, is refused before the extension makes its arrays (they grow as the square of
  // the season length).
  UcpStateStores stores;
  stores.inMemory = model.ucm.noSmooth == 0 && model.ucm.useUtil == 0;
  stores.breakPass = model.ucm.checkAO != 0 || model.ucm.nstsh > 0;
  stores.fitPoints = group.estimationCount;
  stores.forecastPoints = int64_t{group.forecastCount} + group.lead;
  if (!ucpSeasonsFitObservations(context_, group.usedNonMissing) ||
      !ucpLagsFitObservations(context_, group.usedNonMissing) ||
      !ucpStatesFitMemory(context_, stores, rtMemoryHeadroomBytes())) {
    outcome.status = kUcpGroupFailed;
    return;
  }
  if (instance_->setModel(instance_, &model.ucm, &series_) != 0 ||
      instance_->setState(instance_, &results_) != 0)
    failComputation(context_, "given the BY group", kUcpGroupFailed);

  int32_t estimated = 0;
  if (endedByTrap(context_, kMsgTrapStoppedEstimation,
                  [&] { estimated = instance_->estimate(instance_); })) {
    outcome.status = kUcpGroupFailed;
    return;
  }
  if (estimated != 0) {
    UcpFailureCounts counts;
    counts.depLagNeed = context_.depLag.present ? context_.depLag.maxTotalLag : 0;
    for (const UcpTransfer& transfer : context_.transfers)
      if (!transfer.lags.empty())
        counts.transferLagNeed =
            std::max(counts.transferLagNeed, transfer.delay + transfer.lags.back());
    counts.observations = group.usedNonMissing;
    counts.diffuseCount = results_.fit.diffuseCount;
    counts.parameterCount = results_.fit.parameterCount;
    outcome.status = ucpReportEstimateFailure(context_, estimated, counts);
    return;
  }
  outcome.results = &results_;
  // The estimation's remarks: a search that stopped short, and a covariance of the estimates
  // with singular directions (their standard errors are not shown).
  if (results_.searchStatus < 0) {
    if (stoppedByTime(context_, results_))
      ucpMessage(
          context_, kProcWarning, kMsgStoppedAtTimeLimit,
          {secondsText(context_.nloptions.maxSeconds), std::to_string(results_.searchIterations)});
    else
      ucpMessage(context_, kProcWarning, kMsgNoConvergence);
  }
  if (results_.fit.rankDeficiency > 0) ucpMessage(context_, kProcWarning, kMsgCovarianceSingular);
  if (results_.fit.unidentifiedDiffuse > 0)
    ucpMessage(context_, kProcWarning, kMsgCollinearRegressors,
               {std::to_string(results_.fit.unidentifiedDiffuse)});
  int32_t forecasted = 0;
  if (endedByTrap(context_, kMsgTrapStoppedForecasts,
                  [&] { forecasted = instance_->forecast(instance_); })) {
    outcome.status = kUcpGroupFailed;
    return;
  }
  if (forecasted != 0) {
    outcome.status = ucpReportForecastFailure(context_, forecasted);
    return;
  }

  const int32_t replications = context_.bootstrapReplications;
  if (results_.estimatedCount <= 0 || replications < 2) return;
  UvcBootstrapResult* result = nullptr;
  int32_t status = 0;
  // On a grid the chunks go through the runner even with one thread per process.
  void* grid = nullptr;
  if (instance_->getNodeContext != nullptr) instance_->getNodeContext(instance_, &grid);
  if (workers_ > 1 || grid != nullptr) {
    status = instance_->gridDistribute(instance_);
    if (status == 0)
      status = instance_->gridBootstrap(instance_, context_.bootstrapSeed, replications, &result);
  } else {
    result = uvcNewBootstrapResult(groupPool_, results_);
    // No record to fill: the memory-failure path, as for a forecast that ran out of memory.
    if (result == nullptr) {
      outcome.status = ucpReportForecastFailure(context_, 101);
      return;
    }
    // The bootstrap is inside the forecast's recovery window.
    if (endedByTrap(context_, kMsgTrapStoppedForecasts, [&] {
          status = instance_->bootstrap(instance_, context_.bootstrapSeed, replications, result);
        })) {
      outcome.status = kUcpGroupFailed;
      return;
    }
  }
  if (status == 0 && result == nullptr) {
    outcome.status = ucpReportForecastFailure(context_, 101);
    return;
  }
  if (status != 0) {
    ucpMessage(context_, kProcWarning, kMsgBootstrapVariancesFailed, {std::to_string(status)});
    outcome.bootstrapStatus = status;
    return;
  }
  if (int32_t applied = uvcApplyBootstrapResult(model.ucm.noSmooth, *result, results_);
      applied != 0) {
    outcome.status = ucpReportForecastFailure(context_, applied);
    return;
  }
  outcome.bootstrap = result;
}

}  // namespace ucm
