// The stages of one BY group in their order, with the output groups around them and the
// messages of a stage that fails: the run path gives its stages (where its model, data and
// estimates live) through SspGroupStages; the order and the error handling are written here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The group's parameters as a path keeps them: their values and starting values.
struct SspGroupParms {
  double* values = nullptr;
  const double* start = nullptr;
  int32_t count = 0;
};

// What the identifiability check counts: the group's response values (null: a group without
// observation records has nothing to count), their number, the model's sizes and the
// responses' names.
struct SspIdentifyingData {
  const double* responses = nullptr;
  int64_t valueCount = 0;
  int32_t augmentedDim = 0;
  int32_t parmCount = 0;
  int32_t responseCount = 0;
  std::vector<std::string> names;
};

// The DATA group's stages, which the scoring run shares: each returns the status the group
// keeps (0 goes on).
class SspDataGroupStages {
 public:
  virtual ~SspDataGroupStages() = default;
  virtual int32_t idInformation(SspContext& context) = 0;
  // The responses' checks, which tell a refused model themselves.
  virtual int32_t checkResponses(SspContext& context) = 0;
  // The model's values at every observation (the program, the elements): a failure tells its
  // reason itself.
  virtual int32_t evaluateObservations(SspContext& context) = 0;
  // ResponseInfo, and what the later stages need of the evaluated observations.
  virtual int32_t responseInfo(SspContext& context) = 0;
  // The filter engine of the group: a failure is told as such.
  virtual int32_t engineSetup(SspContext& context) = 0;
};

// The stages of a run path's BY group. A bool stage tells its own failure and keeps its
// status; false ends the group.
class SspGroupStages {
 public:
  virtual ~SspGroupStages() = default;
  virtual SspDataGroupStages& dataStages() = 0;
  // The group's data, and on a failure its message.
  virtual bool loadData(SspContext& context) = 0;
  // The group's time points for the seasons' check (negative: nothing to check).
  virtual int32_t timePoints(const SspContext& context) const = 0;
  virtual SspGroupParms parms(SspContext& context) = 0;
  // The free cycles' periods, spread over the group's span (an estimation's start).
  virtual void cyclePeriods(SspContext& context) = 0;
  // What a path does as the group enters the estimation or the results stage.
  virtual void stageBegins(SspContext& context, SspRunStage stage) = 0;
  // The parameter input data set's values: 0, or non-zero when it cannot be used.
  virtual int32_t readParmData(SspContext& context) = 0;
  virtual SspIdentifyingData identifyingData(const SspContext& context) const = 0;
  // The optimizer run from the starting values: 0, or its status.
  virtual int32_t optimize(SspContext& context) = 0;
  virtual int32_t convergenceCode(const SspContext& context) const = 0;
  // The tables and data sets at the estimates, from an evaluation there.
  virtual bool atEstimates(SspContext& context) = 0;
  // The evaluation at the given values and its tables.
  virtual bool atFixedValues(SspContext& context) = 0;
  virtual int32_t fitStatistics(SspContext& context) = 0;
  virtual void systemMatrices(SspContext& context) = 0;
  // After the Estimates group is closed.
  virtual bool afterEstimates(SspContext& context) = 0;
  virtual bool needsSmoothing(const SspContext& context) const = 0;
  // The final filter and smoother pass: 0, or its status (a path tells its own failure).
  virtual int32_t smoothingPass(SspContext& context) = 0;
  // The Diagnostics group's tables and the Results group's.
  virtual void diagnostics(SspContext& context) = 0;
  virtual void results(SspContext& context) = 0;
  // The output data sets of the group's time points.
  virtual bool outputData(SspContext& context) = 0;
  // The end of a group that ran to its end.
  virtual void groupDone(SspContext& context) = 0;
};

// Keeps `status` as the group's status; true when it is not 0.
bool sspStageFailed(SspContext& context, int32_t status);

// The evaluation at the estimates or at given values, with its status kept: a failure is told
// unless the failing stage already said why (its missing-value or program note, once per
// group). False ends the group.
bool sspEvaluatedAt(SspContext& context, int32_t status);

// The DATA group: opened, its stages, closed. False ends the group.
bool sspRunDataGroup(SspContext& context, SspDataGroupStages& stages);

// One BY group's stages; the status is kept in the context's stageStatus.
void sspRunGroupStages(SspContext& context, SspGroupStages& stages);

}  // namespace ssm
