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

 private:
  void setUp();
  void release();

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
