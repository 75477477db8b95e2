// The BY-group driver of the main run path: the stages of one group in their order, the
// recovery point around them, and the clean-up at the end of every group.
#include "procs/statespace/step/main_run_path.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "procs/common/by_group_label.h"
#include "procs/statespace/estimation/identifiability.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/model_size.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/output/break_tables.h"
#include "procs/statespace/output/component_tables.h"
#include "procs/statespace/output/data_tables.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/debug_listing.h"
#include "procs/statespace/output/fit_tables.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/likelihood_grid_tables.h"
#include "procs/statespace/output/model_summary_tables.h"
#include "procs/statespace/output/obs_columns.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/press_table.h"
#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/output/residual_diagnostics.h"
#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/output/shock_plot.h"
#include "procs/statespace/output/shock_summaries.h"
#include "procs/statespace/output/system_matrix_tables.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/step/step_main.h"
#include "runtime/missing.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

// Output group kinds.

void error(const SspContext& c, int32_t number, const std::vector<std::string>& arguments = {}) {
  sspMessage(c.host, kProcError, number, arguments);
}

// A stage whose nonzero result ends the group: the result is kept in stageStatus.
bool failed(SspContext& c, int32_t status) {
  c.estimation.stageStatus = status;
  return status != 0;
}

// A failed preparation or evaluation ends the group, with a message unless the failing stage
// already said why (its missing-value or program-error note, once per group).
void reportNotEvaluated(const SspContext& c) {
  if (c.estimation.missingNoteCount == 0) error(c, kMsgNotEvaluated);
}

// The evaluation at the estimates or at fixed values.
bool evaluated(SspContext& c, const SspRunStages& stages, double* value) {
  if (!failed(c, stages.evalAtFixedParms != nullptr ? stages.evalAtFixedParms(c, value) : 1))
    return true;
  reportNotEvaluated(c);
  return false;
}

// Whether the group's non-missing response values (the program has run for every observation)
// can identify the parameters, with the message when not; a group without observation records
// has nothing to count.
bool parmsIdentified(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  const SspObservationRecord* obs = setup != nullptr ? setup->observations : nullptr;
  const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  if (obs == nullptr || obs->responses == nullptr || pattern == nullptr) return true;
  std::vector<std::string> names;
  for (int32_t i = 0; i < c.decls.modelCount; ++i)
    names.push_back(sspOutSymbolName(c.decls.modelDecls[i].response));
  return sspCheckParmsIdentified(
      c.host,
      sspIdentifyingCounts(obs->responses, pattern->totalValues, c.model.augDim,
                           c.estimation.parmCount, c.decls.modelCount),
      names);
}

// Whether every season fits in the loaded group's time points (a group without a time pattern
// has nothing to check).
bool seasonsFit(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr) return true;
  return sspSeasonsFitGroup(c, setup->timePattern->timePoints);
}

// The estimation branch: from the weights to the parameter output data set.
void estimate(SspContext& c, const SspRunStages& stages) {
  if (!parmsIdentified(c)) {
    c.estimation.stageStatus = 1;
    return;
  }
  c.estimation.optimizerSearching = 1;
  const int32_t optimized = stages.optimize != nullptr ? stages.optimize(c) : 1;
  c.estimation.optimizerSearching = 0;
  // A note of the search was a warning: a failure at the estimates is told again, as an error.
  c.estimation.missingNoteCount = 0;
  if (optimized != 0) {
    c.estimation.stageStatus = optimized;
    error(c, kMsgOptimizerFailed);
    return;
  }
  // Estimates that did not converge are still shown, with a warning that says so.
  sspWarnNotConverged(c, c.estimation.convergenceCode);
  // The optimizer's last evaluations may lie beside the estimates (its covariance step probes
  // around them): one pass at the estimates leaves the filter totals, the system matrices and
  // the observation side that the tables and the later stages read at the estimates.
  double value = kRtMissing;
  if (!evaluated(c, stages, &value)) return;
  if (failed(c, sspTabParameterEstimates(c))) return;
  sspTabConvergenceStatus(c);
  if (c.decls.likSurface == 2) sspLikelihoodGrid(c, stages.evalAtFixedParms);
  if (c.estimation.useAltOptimizer == 0 && c.estimation.itHist != 0) sspTabIterationHistory(c);
  if (failed(c, sspFillAuxOutData(c))) return;
  failed(c, sspFillParmOutData(c));
}

// The evaluation branch: the model at the current parameter values.
void evaluate(SspContext& c, const SspRunStages& stages) {
  sspRunProgramOnce(c);
  if (stages.systemAtTime != nullptr) stages.systemAtTime(0, 0.0, 1, 0, c);
  if (failed(c, stages.prepareLikelihood != nullptr ? stages.prepareLikelihood(c, 0) : 1)) {
    reportNotEvaluated(c);
    return;
  }
  double value = kRtMissing;
  if (!evaluated(c, stages, &value)) return;
  c.estimation.lastObjective = value;
  if (failed(c, sspWriteRegressionTables(c, sspRegressionViewOf(c)))) return;
  failed(c, sspFillAuxOutData(c));
}

// The stages of one group; a return ends the group.
void runGroup(SspContext& c, const SspAssemblySteps& steps, const SspRunStages& stages) {
  c.estimation.runStage = SspRunStage::kSetUp;
  if (failed(c, steps.loadInputData != nullptr ? steps.loadInputData(c) : 1)) return;
  if (!seasonsFit(c)) {
    c.estimation.stageStatus = 1;
    return;
  }
  if (c.estimation.parmCount > 0 && c.estimation.parmInitial != nullptr)
    std::memcpy(c.estimation.parmValue, c.estimation.parmInitial,
                sizeof(double) * static_cast<size_t>(c.estimation.parmCount));
  // The free cycles of an estimation start from periods spread over this group's span; start
  // values read from a parameter input data set come after them and take their place.
  const bool estimating = c.estimation.parmCount > 0 &&
                          (c.options.parmInData.handle == nullptr || c.options.parmInStart != 0);
  if (estimating) sspDefaultCyclePeriods(c, sspGroupTimeSpan(c));
  sspOutputGroup(c, kSspGroupData, 0);
  if (failed(c, sspTabIdInformation(c, sspIdInformationOf(c)))) return;
  if (failed(c, sspCheckResponses(c))) return;
  if (failed(c, steps.evalProgramPerObs != nullptr ? steps.evalProgramPerObs(c) : 1)) return;
  // The response summaries come from the evaluation of the program for every observation.
  if (failed(c, sspTabResponseInfo(c, sspResponseInfoOf(c)))) return;
  const int32_t bound = stages.engineSetup != nullptr ? stages.engineSetup(c) : 1;
  if (bound != 0) {
    c.estimation.stageStatus = bound;
    error(c, kMsgNoFilter);
    return;
  }
  sspOutputGroup(c, kSspGroupData, 1);
  c.estimation.runStage = SspRunStage::kEstimation;
  c.estimation.stageErrorCount = 0;
  // DBCHECK MODE= above 0 asks for the debug listing of the parameters and system matrices.
  if (c.decls.dbCheck != 0 && c.decls.dbMode > 0) sspDebugDumpParms(c);
  if (c.estimation.setupOnly != 0) return;
  if (c.estimation.parmCount > 0 && c.options.parmInData.handle != nullptr &&
      sspReadParmDataSet(c) != 0) {
    c.estimation.stageStatus = 1;
    error(c, kMsgParmDataUnusable);
    return;
  }
  sspOutputGroup(c, kSspGroupEstimates, 0);
  if (estimating)
    estimate(c, stages);
  else
    evaluate(c, stages);
  if (c.estimation.stageStatus != 0) return;
  if (sspTabFitStatistics(c, sspFitViewOf(c)) != 0) {
    c.estimation.stageStatus = 1;
    error(c, kMsgResultsError, {sspMessageText(kMsgFitStatisticsFailed)});
    return;
  }
  sspWriteSystemMatrices(c, sspSystemListingOf(c));
  sspOutputGroup(c, kSspGroupData, 1);
  c.estimation.runStage = SspRunStage::kResults;
  if (c.estimation.needSmoothing == 0) return;
  sspOutputGroup(c, kSspGroupDiagnostics, 0);
  if (failed(c, stages.smoothingPass != nullptr ? stages.smoothingPass(c) : 1)) return;
  // AOSummary, the maximal-shock summary and the prediction-error normality tables and plots
  // of the Diagnostics group go beside PRESS (they read the smoothing pass's arrays).
  sspTabPress(c, sspPressViewOf(c));
  const SspShockSummaryInput shocks = sspShockSummaryInput(c);
  sspTabAoSummary(c, shocks);
  if (c.decls.maxShockOut != 0) sspTabMaxShockSummary(c, shocks);
  // The residual and prediction-error plots and the maximal-shock plot, with graphics on.
  if (c.host != nullptr && c.host->graphicsEnabled != nullptr &&
      c.host->graphicsEnabled(c.host) != 0)
    sspTabPredErrorNormality(c, sspNormalityInput(c), shocks);
  sspOutputGroup(c, kSspGroupResults, 0);
  // The Results group: SmoothedResponse, the component tables, the break tables, the aggregate
  // responses, then the per-time data set's pass and the OUT= rows.
  const SspSeriesView series = sspSeriesViewOf(c);
  sspWriteResponseSeries(c, series);
  sspWriteComponentSeries(c, series);
  if (c.decls.checkBreakAny != 0) {
    const SspBreakRun breaks = sspBreakRunOf(c);
    sspWriteItemBreakTables(breaks, sspStateBreakItems(c));
    sspWriteItemBreakTables(breaks, sspTrendBreakItems(c));
  }
  for (int32_t i = 0; c.decls.stateFormResponseCount > 0 && i < c.decls.modelCount; ++i)
    if (c.decls.modelDecls[i].distribute != 0) sspWriteAggregateSeries(series, i);
  if (failed(c, sspStateOutPass(c))) return;
  sspWriteOutRows(c, sspOutRowsViewOf(c));
  sspOutputGroup(c, kSspGroupData, 1);
}

// The end of every group: output groups closed, the group's filter workspace closed and the
// step's own put back, the group's pool emptied. False when the pool cannot be emptied.
bool endGroup(SspContext& c, void* stepWorkspace) {
  sspOutputGroup(c, kSspGroupData, 1);
  ssnCloseRunStore(static_cast<FilterWorkspace*>(c.model.filterWork));
  c.model.filterWork = stepWorkspace;
  if (c.byPool == nullptr || c.byPool->empty == nullptr) return false;
  c.byPool->empty(c.byPool);
  c.estimation.iterationList = nullptr;  // its nodes were in the pool
  // So were the gradient accumulators (made on first use, so the next group makes its own) and
  // the smoothing pass's results.
  c.estimation.adjointGradient = c.estimation.smoothGradAccum = c.estimation.initialAccum = nullptr;
  c.smoothing.valueOffsets = nullptr;
  c.smoothing.smoothValueCount = 0;
  c.smoothing.predicted = c.smoothing.predictedVar = c.smoothing.residual = c.smoothing.aoEstimate =
      c.smoothing.aoVariance = nullptr;
  c.smoothing.smoothedSignal = c.smoothing.smoothedSignalVar = c.smoothing.irregEstimate =
      c.smoothing.irregVariance = nullptr;
  c.smoothing.maxShockChiSq = c.smoothing.smoothingWork = nullptr;
  c.smoothing.smoothingPivots = nullptr;
  for (int32_t i = 0; i < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++i) {
    SspTrendDecl& d = c.decls.trendDecls[i];
    d.filtValue = d.filtVar = d.smoothValue = d.smoothVar = nullptr;
    d.breakOverallChiSq = d.breakElementZ = nullptr;
  }
  for (int32_t i = 0; i < c.decls.compDeclCount && c.decls.compDecls != nullptr; ++i) {
    SspCompDecl& d = c.decls.compDecls[i];
    d.filtValue = d.filtVar = d.smoothValue = d.smoothVar = nullptr;
  }
  for (int32_t i = 0; i < c.decls.irregDeclCount && c.decls.irregDecls != nullptr; ++i)
    c.decls.irregDecls[i].smoothValue = c.decls.irregDecls[i].smoothVar = nullptr;
  for (int32_t i = 0; i < c.decls.modelCount && c.decls.modelDecls != nullptr; ++i)
    c.decls.modelDecls[i].aggregateValue = c.decls.modelDecls[i].aggregateVar = nullptr;
  for (int32_t i = 0; i < c.decls.evalDeclCount && c.decls.evalDecls != nullptr; ++i) {
    SspEvalDecl& d = c.decls.evalDecls[i];
    d.filtValue = d.filtVar = d.smoothValue = d.smoothVar = nullptr;
  }
  return true;
}

}  // namespace

SspRunStages sspDefaultRunStages() {
  SspRunStages stages;
  stages.engineSetup = sspEngineSetup;
  stages.optimize = sspOptimize;
  stages.evalAtFixedParms = sspEvalAtFixedParms;
  stages.prepareLikelihood = sspPrepareLikelihood;
  stages.systemAtTime = sspSystemAtTime;
  stages.smoothingPass = sspSmoothingPass;
  return stages;
}

int32_t sspRunPathA(SspContext& context, const SspAssemblySteps& steps) {
  return sspRunPathWith(context, steps, sspDefaultRunStages());
}

int32_t sspRunPathWith(SspContext& c, const SspAssemblySteps& steps, const SspRunStages& stages) {
  sspTabDataSet(c);
  sspTabModelSummary(c, sspSummaryViewOf(c));
  if (c.options.stateInfo != 0) sspTabStateSummary(c, sspSummaryViewOf(c));
  if (c.estimation.setupOnly != 0) sspMessage(c.host, kProcNote, kMsgSetupOnly);
  c.estimation.needSmoothing = sspNeedsSmoothing(c);
  bool unformed = false;
  const std::vector<int64_t> starts = sspByGroupStarts(c, &unformed);
  if (unformed) return kSspEndStatement;
  void* stepWorkspace = c.model.filterWork;
  // The groups read and those analysed to their end go to the host, which ends a step that
  // analysed none with an error: a group can fail at a stage that has no message of its own.
  int64_t analysed = 0;
  for (size_t g = 0; g + 1 < starts.size(); ++g) {
    c.data.byFirstRow = starts[g];
    c.data.byRowCount = starts[g + 1] - starts[g];
    c.estimation.noAdjointStorage = c.estimation.adjointStorage == 0 ? 1 : 0;
    c.estimation.missingNoteCount = 0;
    c.estimation.missingChecked = 0;
    c.estimation.optimizerSearching = 0;
    c.estimation.stageStatus = 0;
    // Every table and graph of the group names it.
    const procs::ProcByGroupScope byLabel(c.host, sspByGroupText(c, c.data.byFirstRow));
    try {
      const SspRecoveryPoint recovery(c);
      runGroup(c, steps, stages);
    } catch (const SspGroupAbandoned&) {
      // The host-error callback reported it; the group has failed.
      if (c.estimation.stageStatus == 0) c.estimation.stageStatus = 1;
    } catch (const std::bad_alloc&) {
      sspMessage(c.host, kProcError, kMsgGroupNoMemory);
      if (c.estimation.stageStatus == 0) c.estimation.stageStatus = 1;
    }
    if (c.estimation.stageStatus == 0) ++analysed;
    if (!endGroup(c, stepWorkspace)) return c.estimation.stageStatus;
  }
  if (c.host != nullptr && c.host->reportGroups != nullptr)
    c.host->reportGroups(c.host, static_cast<int64_t>(starts.size()) - 1, analysed);
  return 0;
}

}  // namespace ssm
