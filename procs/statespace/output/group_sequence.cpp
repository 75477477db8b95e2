// The stages of one BY group in their order, for both run paths.
#include "procs/statespace/output/group_sequence.h"

#include <algorithm>

#include "procs/statespace/estimation/identifiability.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/model_size.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/table_groups.h"

namespace ssm {
namespace {

// The estimation branch: the identifiability check, the optimizer's search (a note of a trial
// point is a warning while it runs) and the tables at the estimates.
bool estimate(SspContext& c, SspGroupStages& stages) {
  const SspIdentifyingData data = stages.identifyingData(c);
  if (data.responses != nullptr &&
      !sspCheckParmsIdentified(
          c.host,
          sspIdentifyingCounts(data.responses, data.valueCount, data.augmentedDim, data.parmCount,
                               data.responseCount),
          data.names)) {
    c.estimation.stageStatus = 1;
    return false;
  }
  c.estimation.optimizerSearching = 1;
  const int32_t optimized = stages.optimize(c);
  c.estimation.optimizerSearching = 0;
  // A note of the search was a warning: a failure at the estimates is told again, as an error.
  c.estimation.missingNoteCount = 0;
  if (optimized != 0) {
    c.estimation.stageStatus = optimized;
    sspMessage(c.host, kProcError, kMsgOptimizerFailed);
    return false;
  }
  // Estimates that did not converge are still shown, with a warning that says so.
  sspWarnNotConverged(c, stages.convergenceCode(c));
  return stages.atEstimates(c);
}

// The Diagnostics and Results groups: the final pass, its tables and the output data sets.
bool smoothAndWrite(SspContext& c, SspGroupStages& stages) {
  sspOutputGroup(c, kSspGroupDiagnostics, 0);
  if (sspStageFailed(c, stages.smoothingPass(c))) return false;
  stages.diagnostics(c);
  sspOutputGroup(c, kSspGroupResults, 0);
  stages.results(c);
  if (!stages.outputData(c)) return false;
  sspOutputGroup(c, kSspGroupData, 1);
  return true;
}

}  // namespace

bool sspStageFailed(SspContext& c, int32_t status) {
  c.estimation.stageStatus = status;
  return status != 0;
}

bool sspEvaluatedAt(SspContext& c, int32_t status) {
  if (!sspStageFailed(c, status)) return true;
  if (c.estimation.missingNoteCount == 0) sspMessage(c.host, kProcError, kMsgNotEvaluated);
  return false;
}

bool sspRunDataGroup(SspContext& c, SspDataGroupStages& stages) {
  sspOutputGroup(c, kSspGroupData, 0);
  if (sspStageFailed(c, stages.idInformation(c))) return false;
  if (sspStageFailed(c, stages.checkResponses(c))) return false;
  if (sspStageFailed(c, stages.evaluateObservations(c))) return false;
  // The response summaries come from the evaluation of the model at every observation.
  if (sspStageFailed(c, stages.responseInfo(c))) return false;
  if (sspStageFailed(c, stages.engineSetup(c))) {
    sspMessage(c.host, kProcError, kMsgNoFilter);
    return false;
  }
  sspOutputGroup(c, kSspGroupData, 1);
  return true;
}

void sspRunGroupStages(SspContext& c, SspGroupStages& stages) {
  if (!stages.loadData(c)) return;
  if (const int32_t points = stages.timePoints(c); points >= 0 && !sspSeasonsFitGroup(c, points)) {
    c.estimation.stageStatus = 1;
    return;
  }
  const SspGroupParms parms = stages.parms(c);
  if (parms.count > 0 && parms.start != nullptr)
    std::copy(parms.start, parms.start + parms.count, parms.values);
  // The free cycles of an estimation start from periods spread over this group's span; start
  // values read from a parameter input data set come after them and take their place.
  const bool parmData = c.options.parmInData.handle != nullptr;
  const bool estimating = parms.count > 0 && (!parmData || c.options.parmInStart != 0);
  if (estimating) stages.cyclePeriods(c);
  if (!sspRunDataGroup(c, stages.dataStages())) return;
  c.estimation.runStage = SspRunStage::kEstimation;
  c.estimation.stageErrorCount = 0;
  stages.stageBegins(c, SspRunStage::kEstimation);
  if (c.estimation.setupOnly != 0) return;
  if (parms.count > 0 && parmData && stages.readParmData(c) != 0) {
    c.estimation.stageStatus = 1;
    sspMessage(c.host, kProcError, kMsgParmDataUnusable);
    return;
  }
  sspOutputGroup(c, kSspGroupEstimates, 0);
  if (!(estimating ? estimate(c, stages) : stages.atFixedValues(c))) return;
  if (const int32_t fit = stages.fitStatistics(c); fit != 0) {
    c.estimation.stageStatus = fit;
    sspMessage(c.host, kProcError, kMsgResultsError, {sspMessageText(kMsgFitStatisticsFailed)});
    return;
  }
  stages.systemMatrices(c);
  sspOutputGroup(c, kSspGroupData, 1);
  if (!stages.afterEstimates(c)) return;
  c.estimation.runStage = SspRunStage::kResults;
  stages.stageBegins(c, SspRunStage::kResults);
  if (stages.needsSmoothing(c) && !smoothAndWrite(c, stages)) return;
  stages.groupDone(c);
}

}  // namespace ssm
