// The scoring run driver: the model record read back from the scoring store, and per BY group
// its stored record found by the group's BY key, the stored window put in front of the new
// data, the filter restarted from the stored state, the smoother and the outputs, and the
// group's updated record stored again. Nothing is estimated.
#include <cstring>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/model_info.h"
#include "procs/statespace/stored/run_driver.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_driver_setup.h"
#include "procs/statespace/stored/run_filter_state.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "procs/statespace/stored/run_state_out.h"

namespace ssm {
namespace {

// The model's own dimensions that a stored group must match. The group's record is read into
// the BY pool, which the end of the group empties: read into the run's pool, every group's
// record would stay there until the step ends.
SspScoreRun scoreView(const SspStatementDecls& decls, SspRunDriver& d) {
  SspScoreRun view = sspScoreRunOf(d.run);
  view.pool = d.run.byPool;
  const SspModelPart& m = d.run.model;
  view.limits.responseCount = m.responseCount;
  view.limits.rowWidth = d.run.data.rowWidth;
  view.limits.parmCount = m.parmCount;
  view.limits.stateCount = m.stateDim;
  view.limits.augmentedCount = m.augmentedDim;
  view.limits.byValueCount = decls.copyVarCount;
  return view;
}

// The group's stored record and its parameter values. A group the store does not hold fails
// alone; the header was cleared by the reader, so no later stage sees an earlier group's record.
bool loadGroupRecord(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  const SspScoreRun view = scoreView(c.decls, d);
  const int32_t status = sspLoadByInfo(d.store, d.items, view, d.byValues, c.decls.copyVarCount);
  if (status != 0) {
    c.estimation.stageStatus = status;
    if (status == kSspStoreGroupMissing)
      sspMessage(c.host, kProcError, kMsgStoreGroupMissing);
    else
      sspMessage(c.host, kProcError, kMsgStoreFailed, {std::to_string(status)});
    return false;
  }
  SspModelPart& m = run.model;
  if (m.parmCount > 0) {
    if (d.byHeader.parmCount != m.parmCount || d.byHeader.parmValues == nullptr) {
      c.estimation.stageStatus = -1;
      sspMessage(c.host, kProcError, kMsgStoreFailed, {"-1"});
      return false;
    }
    std::memcpy(m.parmValues, d.byHeader.parmValues,
                sizeof(double) * static_cast<size_t>(m.parmCount));
  }
  return true;
}

// The filter (and with smoothing the smoother) from the stored state, ending with the
// continuation that saves the state at the start of the group's new window.
bool scoringPass(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  if (!sspSizeWindow(c, d)) return false;
  if (run.results != nullptr) run.results->wantSmoothing = d.needSmoothing;
  SspSmoothingRequest request{};
  request.runFilter = 1;
  request.startMode = d.continuation;
  // The stored state must lie at the start of the window the header describes, with smoothing
  // as without it: the window length is the one the sizing gave.
  request.count1 = d.window.length;
  request.count2 = d.window.lastDataTime;
  request.state = &d.byHeader.filter;
  return sspCallStage(c, "the filter from a saved state",
                      d.passHooks.rangeFilter != nullptr && d.passHooks.rangeExtend != nullptr,
                      [&] { return sspSmoothingRun(run, run.byPool, request, d.passHooks); });
}

// Whether the stored state lies within the first observations of a lagged equation, with
// pre-sample terms still to enter: the scoring run then adds them at their rows. False (with
// the message) when the state does not tell which are pending.
bool pendingPresampleTerms(SspContext& c, SspRunDriver& d) {
  d.presampleRowsBefore = kSspNoPendingTerms;
  const SspModelPart& m = d.run.model;
  if (m.deplagStructure == nullptr || d.layoutResponses == nullptr || m.responseCount < 1)
    return true;
  std::vector<int32_t> firstLagColumns(static_cast<size_t>(m.responseCount));
  for (int32_t j = 0; j < m.responseCount; ++j)
    firstLagColumns[j] = d.layoutResponses[j].firstDiffuse;
  const SspRunSystem& system = d.layout.system;
  d.presampleRowsBefore = sspPresampleRowsBefore(
      d.byHeader.filter, sspLagShapeOf(*m.deplagStructure), firstLagColumns.data(), system.stateDim,
      system.diffuseCount, system.diffuseLoading);
  if (d.presampleRowsBefore != kSspPendingTermsUnclear) return true;
  sspMessage(c.host, kProcError, kMsgPendingTermsUnclear);
  c.estimation.stageStatus = -1;
  return false;
}

void scoreGroup(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st,
                const SspByGroupRows&) {
  SspRunModel& run = d.run;
  SspModelPart& m = run.model;
  m.groupCounters[0] = m.groupCounters[1] = 0;
  m.groupStage = 0;
  if (!loadGroupRecord(c, d)) return;
  d.continuation = 0;
  // A scoring run moves every group's record on to the end of its new data, so data that start
  // before it (the same span scored again) do not fit it.
  if (sspStageFailed(c, sspPrependStoredWindow(d.byHeader, run.data, run.byPool,
                                               &d.continuation))) {
    sspMessage(c.host, kProcError, kMsgStoreDoesNotFit);
    return;
  }
  // The stored state is the prediction for the time point after the stored data (or for the
  // window's start): the filter starts from it as it is. Moving it on by one more transition,
  // as the flag asks for an empty window, would apply the transition twice to the first new
  // time point.
  d.continuation = 0;
  if (!pendingPresampleTerms(c, d)) return;
  if (!sspTimeIdStage(c, d)) return;
  // The scoring filter keeps no per-parameter records.
  run.perGroupOption = 0;
  m.groupSwitch = 0;
  if (!sspGroupChecks(c, d, st)) return;
  m.groupStage = 1;
  c.estimation.runStage = SspRunStage::kEstimation;
  m.groupSubStage = 0;
  if (c.estimation.setupOnly != 0) return;
  m.groupStage = 2;
  c.estimation.runStage = SspRunStage::kResults;
  if (d.needSmoothing == 0) {
    if (!scoringPass(c, d)) return;
    c.estimation.stageStatus = sspStoreGroupRecord(c, d);
    return;
  }
  sspOutputGroup(c, kSspGroupDiagnostics, 0);
  if (c.options.outStateData.set != 0 &&
      sspStageFailed(c, sspCopyFilterState(d.byHeader.filter, run.byPool, d.stateOutStart))) {
    sspMessage(c.host, kProcError, kMsgGroupNoMemory);
    return;
  }
  if (!scoringPass(c, d)) return;
  if (st.regressionEstimates != nullptr &&
      !sspCallStage(c, "the regression estimates", true,
                    [&] { return st.regressionEstimates(c, d); }))
    return;
  sspDiagnosticsAndResults(c, d, st);
  if (c.options.outStateData.set != 0 && st.stateOutPass != nullptr &&
      !sspCallStage(c, "the state output pass", true, [&] { return st.stateOutPass(c, d); }))
    return;
  if (c.decls.outputDecl != nullptr && c.decls.outputDecl->out.set != 0 &&
      st.writeOutRows != nullptr &&
      !sspCallStage(c, "the OUT= data set", true, [&] { return st.writeOutRows(c, d); }))
    return;
  if (sspStageFailed(c, sspStoreGroupRecord(c, d))) return;
  sspOutputGroup(c, kSspGroupData, 1);
}

}  // namespace

int32_t sspRunScoring(SspContext& context) {
  return sspRunScoringWith(context, sspDefaultDriverStages());
}

int32_t sspRunScoringWith(SspContext& c, const SspRunDriverStages& stages) {
  const SspRunDriverKind kind{u"SSMCMPInfo", true, sspRunModelSetupScoring, scoreGroup};
  return sspRunDriverWith(c, stages, kind);
}

}  // namespace ssm
