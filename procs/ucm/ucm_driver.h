// The procedure's hand-off to its computation extension vxpelt: the extension loaded by name
// through the host, one computation instance for the step, and per BY group the model and
// series handed over, estimation, filtering and forecasting, and the bootstrap of the component
// variances (in the calling thread, or on the worker threads the task runner offers).
#pragma once

#include <cstdint>
#include <memory>

#include "procs/ucm/ucm_grid_bridge.h"
#include "procs/ucm/ucm_results.h"
#include "tidemark/host/nloptions_abi.h"
#include "ucengine/pelt_abi.h"

namespace ucm {

// Statuses of a BY group.
enum : int32_t { kUcpGroupFailed = 116, kUcpGroupDataFailed = 112, kUcpGroupSkippedStatus = 108 };

// Statuses of a failed estimation beyond the engine's own: the dependent and transfer lags ask
// for more observations than the group has, and a fatal error the extension caught itself.
enum : int32_t { kUcpStatusLagsExceedData = 352, kUcpStatusExtensionAborted = -10000000 };

// What message 907 reports: the observations the lags need and those the group has.
struct UcpFailureCounts {
  int32_t depLagNeed = 0, transferLagNeed = 0;
  int32_t diffuseCount = 0;  // diffuse elements of the state, each taking one observation
  int32_t parameterCount = 0;  // estimated parameters, each needing one more
  int32_t observations = 0;
};

// The messages of a failed estimation, by its status, and the group status they lead to: 112
// for a series that cannot be used and for the extension's internal failures (each followed by
// the general failure message 5005), 116 for the rest.
int32_t ucpReportEstimateFailure(UcpContext& context, int32_t status,
                                 const UcpFailureCounts& counts);
// The messages of a failed forecast or bootstrap; the group status (116).
int32_t ucpReportForecastFailure(UcpContext& context, int32_t status);
// Message 905 for a dependent-lag start that failed (305), 906 for a cycle without a usable
// frequency (306); nothing for other statuses.
void ucpReportFilterStatus(UcpContext& context, int32_t status);

// The step cleanup the main routine registers with the host: releases what the step's context
// still holds (the computation's extension, pools and dummy data set). After a normal end the
// context holds nothing and it does nothing, so every resource is released once.
void ucpStepCleanup(void* context);

// The optimizer options of the run from an NLOPTIONS block: the engine's defaults, with the
// limits and tolerances the statement gave in their place.
void ucpOptimizerOptionsFromNloptions(const NloptionsBlock& given, OptimizerOptions& options);

// One step's computation instance. Loading or setting it up failing ends the step (1012, or
// 116 when the run pool cannot be handed over), never with status 0.
class UcpComputation {
 public:
  explicit UcpComputation(UcpContext& context);
  ~UcpComputation();
  UcpComputation(const UcpComputation&) = delete;
  UcpComputation& operator=(const UcpComputation&) = delete;

  // Estimates, forecasts and (when asked for) bootstraps one BY group. The outcome's records
  // stay valid until the next call. A group that fails has its messages issued and its status
  // in outcome.status; set-model and set-state failures end the step (116).
  void runGroup(const UcpByGroupData& group, const UcpModelRecord& model, UcpGroupOutcome& outcome);

  int32_t workers() const { return workers_; }
  // Releases the extension (and with it the instance), the input pool and the grid bridge;
  // a second call does nothing.
  void release();

 private:
  void setUp();

  UcpContext& context_;
  UcpGridBridge gridBridge_;  // released after the extension whose runner uses its grid
  UvcExtension* extension_ = nullptr;
  UvcInstance* instance_ = nullptr;
  HostPool* groupPool_ = nullptr;
  UvcRunOptions options_{};
  int32_t workers_ = 1;
  UcpSeriesRecord series_{};
  UvcGroupResults results_{};
};

}  // namespace ucm
