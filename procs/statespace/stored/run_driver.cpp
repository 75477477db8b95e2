// The stored-model run driver: set-up, then BY group by BY group the data, time IDs, element
// evaluation, estimation or evaluation at fixed parameters, the tables, the final filter pass,
// the output data sets and the scoring store's group record; and the BY-group loop that both
// run drivers share.
#include "procs/statespace/stored/run_driver.h"

#include <cstring>
#include <new>
#include <string>

#include "procs/statespace/estimation/identifiability.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/model_size.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/estimation/parameter_input.h"
#include "procs/statespace/stored/run_break_tables.h"
#include "procs/statespace/stored/run_build_system.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_driver_setup.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_eval_elements.h"
#include "procs/statespace/stored/run_fit_tables.h"
#include "procs/statespace/stored/run_gradient_check.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_normality.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "procs/statespace/stored/run_shock_tables.h"
#include "procs/statespace/stored/run_summary_tables.h"
#include "procs/statespace/stored/run_values.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

bool outRequested(const SspContext& c) {
  return c.decls.outputDecl != nullptr && c.decls.outputDecl->out.set != 0;
}

// Estimation or evaluation at fixed parameters, then the fit statistics and the system
// matrices (the Estimates group). False ends the group.
bool estimationStage(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st) {
  SspRunModel& run = d.run;
  SspModelPart& m = run.model;
  const bool hasParms = m.parmCount > 0;
  const bool parmData = c.options.parmInData.handle != nullptr;
  if (hasParms && parmData && sspReadParmDataSetB(c, run) != 0) {
    c.estimation.stageStatus = 1;
    sspMessage(c.host, kProcError, kMsgParmDataUnusable);
    return false;
  }
  sspOutputGroup(c, kSspGroupEstimates, 0);
  const bool fixed = !hasParms || (parmData && c.options.parmInStart == 0);
  if (fixed) {
    if (!sspCallStage(c, "the program evaluation", true, [&] { return sspEvalProgram(run); }))
      return false;
    // A negative variance at the given parameters says so, as on the main path.
    if (st.buildSystem != nullptr) {
      const int32_t built = st.buildSystem(c, d, 0, 0.0, 1);
      if (built == kSspBuildNegativeVariance) {
        c.estimation.stageStatus = built;
        sspMessage(c.host, kProcError, kMsgNotEvaluated);
        return false;
      }
      if (sspStageFailed(c, built)) {
        sspReportStageFailure(c, "the system builder");
        return false;
      }
    } else if (!sspCallStage(c, "the system builder", false, [] { return 0; })) {
      return false;
    }
    SspProgramAtTimeSetup setup{};
    setup.layout = &d.layoutInputs;
    setup.initialState = d.layout.system.initialState;
    setup.context = &c;
    if (!sspCallStage(c, "the programmed elements at time 0", true,
                      [&] { return sspEvalProgramAtTime(run, 0, setup); }))
      return false;
    if (!sspCallStage(c, "the filter evaluation", st.evalOnce != nullptr,
                      [&] { return st.evalOnce(c, d); }))
      return false;
    if (st.regressionEstimates != nullptr &&
        !sspCallStage(c, "the regression estimates", true,
                      [&] { return st.regressionEstimates(c, d); }))
      return false;
  } else {
    // A group without observation records has nothing to count.
    const SspRunObservations* obs = run.observations;
    if (obs != nullptr && obs->responses != nullptr &&
        !sspCheckParmsIdentified(
            c.host,
            sspIdentifyingCounts(obs->responses, int64_t{obs->timeCount} * obs->responseCount,
                                 m.augmentedDim, m.parmCount, obs->responseCount),
            sspRunResponseNames(run))) {
      c.estimation.stageStatus = 1;
      return false;
    }
    c.estimation.optimizerSearching = 1;
    const int32_t optimized = st.optimize != nullptr ? st.optimize(c, d) : kSspStageNotBound;
    c.estimation.optimizerSearching = 0;
    // A note of the search was a warning: a failure at the estimates is told again, as an error.
    c.estimation.missingNoteCount = 0;
    if (optimized != 0) {
      c.estimation.stageStatus = optimized;
      if (st.optimize == nullptr) sspReportUnbound(c, "the optimizer");
      sspMessage(c.host, kProcError, kMsgOptimizerFailed);
      return false;
    }
    // Estimates that did not converge are still shown, with a warning that says so.
    if (run.estimates != nullptr) sspWarnNotConverged(c, run.estimates->optStatus);
    if (c.options.gradCheck != 0) {
      sspTabGradCheck(c, run, 1);
      sspTabGradCheck(c, run, 0);
    }
    // The regression tables come first, from a pass at the estimates (the optimizer's last
    // evaluation may have been a trial point). A search that stopped where the likelihood
    // cannot be evaluated ends the group with the reason, as on the main path.
    if (st.regressionEstimates != nullptr && st.evalOnce != nullptr) {
      if (sspStageFailed(c, st.evalOnce(c, d))) {
        if (c.estimation.missingNoteCount == 0) sspMessage(c.host, kProcError, kMsgNotEvaluated);
        return false;
      }
      if (sspStageFailed(c, st.regressionEstimates(c, d))) return false;
    }
    if (st.parameterEstimates != nullptr && sspStageFailed(c, st.parameterEstimates(c, d)))
      return false;
    if (run.estimates != nullptr)
      sspReportConvergence(c, run.estimates->optStatus, run.estimates->optIterations);
    if (c.options.parmOutData.set != 0 && st.fillParmOut != nullptr &&
        sspStageFailed(c, st.fillParmOut(c, d)))
      return false;
  }
  if (const int32_t fit = sspTabFitStatistics(c, sspRunFitView(run)); fit != 0) {
    c.estimation.stageStatus = fit;
    sspMessage(c.host, kProcError, kMsgResultsError, {sspMessageText(kMsgFitStatisticsFailed)});
    return false;
  }
  if (st.systemMatrices != nullptr) st.systemMatrices(c, d);
  sspOutputGroup(c, kSspGroupData, 1);
  if (c.options.outDeltaData.set != 0 && st.fillAuxOut != nullptr &&
      sspStageFailed(c, st.fillAuxOut(c, d)))
    return false;
  return true;
}

// The Diagnostics and Results groups after the final filter and smoother pass.
bool outputStage(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st) {
  SspRunModel& run = d.run;
  sspOutputGroup(c, kSspGroupDiagnostics, 0);
  if (!sspCallStage(c, "the final filter pass", d.passHooks.buildSystem != nullptr,
                    [&] { return sspFinalFilter(run, run.byPool, d.passHooks); }))
    return false;
  sspDiagnosticsAndResults(c, d, st);
  if (c.options.outStateData.set != 0 && st.stateOutPass != nullptr &&
      !sspCallStage(c, "the state output pass", true, [&] { return st.stateOutPass(c, d); }))
    return false;
  if (outRequested(c) && st.writeOutRows != nullptr &&
      !sspCallStage(c, "the OUT= data set", true, [&] { return st.writeOutRows(c, d); }))
    return false;
  sspOutputGroup(c, kSspGroupData, 1);
  return true;
}

// The scoring store's record of the group: the window, the filter state at its start, the
// record itself.
void storeGroup(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  if (!sspSizeWindow(c, d)) return;
  SspSmoothingRequest request{};
  request.runFilter = 0;
  request.startMode = 0;
  request.count1 = d.window.length;
  request.count2 = d.window.lastDataTime;
  request.state = &d.byHeader.filter;
  if (!sspCallStage(c, "the filter from a saved state", d.passHooks.rangeExtend != nullptr,
                    [&] { return sspSmoothingRun(run, run.byPool, request, d.passHooks); }))
    return;
  c.estimation.stageStatus = sspStoreGroupRecord(c, d);
}

// One BY group of the stored-model path; a return ends it.
void runGroup(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st,
              const SspByGroupRows&) {
  SspRunModel& run = d.run;
  SspModelPart& m = run.model;
  m.groupSwitch = run.perGroupOption == 0 ? 1 : 0;
  m.groupCounters[0] = m.groupCounters[1] = 0;
  c.estimation.missingNoteCount = 0;
  c.estimation.optimizerSearching = 0;
  m.groupStage = 0;
  if (!sspTimeIdStage(c, d)) return;
  if (!sspSeasonsFitGroup(c, d.timeIds.layout.timePoints)) {
    c.estimation.stageStatus = 1;
    return;
  }
  if (m.parmCount > 0 && m.parmStart != nullptr)
    std::memcpy(m.parmValues, m.parmStart, sizeof(double) * static_cast<size_t>(m.parmCount));
  // The free cycles of an estimation start from periods spread over this group's span; start
  // values read from a parameter input data set come after them and take their place.
  if (m.parmCount > 0 && (c.options.parmInData.handle == nullptr || c.options.parmInStart != 0))
    sspDefaultCyclePeriods(run);
  if (!sspGroupChecks(c, d, st)) return;
  m.groupStage = 1;
  c.estimation.runStage = SspRunStage::kEstimation;
  m.groupSubStage = 0;
  c.estimation.stageErrorCount = 0;
  if (c.estimation.setupOnly != 0) return;
  if (!estimationStage(c, d, st)) return;
  m.groupStage = 2;
  c.estimation.runStage = SspRunStage::kResults;
  if (d.needSmoothing != 0 && !outputStage(c, d, st)) return;
  if (c.options.outStore != 0 && d.store.handle != nullptr) storeGroup(c, d);
}

}  // namespace

int32_t sspRunPathB(SspContext& context) {
  return sspRunPathBWith(context, sspDefaultDriverStages());
}

int32_t sspRunPathBWith(SspContext& c, const SspRunDriverStages& stages) {
  SspRunDriver d;
  // Released however the call ends, also when a host error ends the step.
  const SspRunDriverRelease release{d};
  d.passHooks = stages.passHooks;
  int32_t status = sspRunCommonSetup(c, d, u"SSMCMPFile");
  if (status == 0) status = sspOpenDriverStore(c, d);
  if (status == 0) status = sspRunModelSetupB(c, d, stages);
  sspReportSetupFailure(c, d, status);
  if (status == 0) status = sspRunByGroups(c, d, stages, runGroup);
  return status;
}

}  // namespace ssm
