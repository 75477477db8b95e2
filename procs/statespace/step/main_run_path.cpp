// The BY-group driver of the main run path: its stages of a group over the step context, run in
// the order both paths share (output/group_sequence) by the shared BY-group pass (model/
// by_group_pass), and the clean-up at the end of every group.
#include "procs/statespace/step/main_run_path.h"

#include <optional>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/by_group_pass.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/model_size.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/output/break_tables.h"
#include "procs/statespace/output/component_tables.h"
#include "procs/statespace/output/data_tables.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/debug_listing.h"
#include "procs/statespace/output/fit_tables.h"
#include "procs/statespace/output/gradient_check_table.h"
#include "procs/statespace/output/group_sequence.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/likelihood_grid_tables.h"
#include "procs/statespace/output/model_summary_tables.h"
#include "procs/statespace/output/obs_columns.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/press_table.h"
#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/output/residual_diagnostics.h"
#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/output/shock_plot.h"
#include "procs/statespace/output/shock_summaries.h"
#include "procs/statespace/output/system_matrix_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/step/step_main.h"
#include "procs/statespace/stored/fitted_store.h"
#include "runtime/missing.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

// The main path's stages of one BY group, over the step context: the assembly steps load the
// data and run the program per observation, the run stages estimate, evaluate and smooth.
class MainGroupStages final : public SspGroupStages, public SspDataGroupStages {
 public:
  MainGroupStages(const SspAssemblySteps& steps, const SspRunStages& stages, SspFittedStore* store)
      : steps_(steps), stages_(stages), store_(store) {}

  SspDataGroupStages& dataStages() override { return *this; }

  int32_t idInformation(SspContext& c) override {
    return sspTabIdInformation(c, sspIdInformationOf(c));
  }
  int32_t checkResponses(SspContext& c) override { return sspCheckResponses(c); }
  int32_t evaluateObservations(SspContext& c) override {
    return steps_.evalProgramPerObs != nullptr ? steps_.evalProgramPerObs(c) : 1;
  }
  int32_t responseInfo(SspContext& c) override {
    return sspTabResponseInfo(c, sspResponseInfoOf(c));
  }
  int32_t engineSetup(SspContext& c) override {
    return stages_.engineSetup != nullptr ? stages_.engineSetup(c) : 1;
  }

  bool loadData(SspContext& c) override {
    c.estimation.noAdjointStorage = c.estimation.adjointStorage == 0 ? 1 : 0;
    c.estimation.missingChecked = 0;
    c.estimation.optimizerSearching = 0;
    return !sspStageFailed(c, steps_.loadInputData != nullptr ? steps_.loadInputData(c) : 1);
  }
  // A group without a time pattern has no seasons to check.
  int32_t timePoints(const SspContext& c) const override {
    const SspTimePattern* pattern = timePattern(c);
    return pattern != nullptr ? pattern->timePoints : -1;
  }
  SspGroupParms parms(SspContext& c) override {
    return {c.estimation.parmValue, c.estimation.parmInitial, c.estimation.parmCount};
  }
  void cyclePeriods(SspContext& c) override { sspDefaultCyclePeriods(c, sspGroupTimeSpan(c)); }
  void stageBegins(SspContext& c, SspRunStage stage) override {
    // DBCHECK MODE= above 0 asks for the debug listing of the parameters and system matrices.
    if (stage == SspRunStage::kEstimation && c.decls.dbCheck != 0 && c.decls.dbMode > 0)
      sspDebugDumpParms(c);
  }
  int32_t readParmData(SspContext& c) override { return sspReadParmDataSet(c); }

  // A group without observation records has nothing to count.
  SspIdentifyingData identifyingData(const SspContext& c) const override {
    const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
    const SspObservationRecord* obs = setup != nullptr ? setup->observations : nullptr;
    const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
    SspIdentifyingData data;
    if (obs == nullptr || obs->responses == nullptr || pattern == nullptr) return data;
    data.responses = obs->responses;
    data.valueCount = pattern->totalValues;
    data.augmentedDim = c.model.augDim;
    data.parmCount = c.estimation.parmCount;
    data.responseCount = c.decls.modelCount;
    for (int32_t i = 0; i < c.decls.modelCount; ++i)
      data.names.push_back(sspOutSymbolName(c.decls.modelDecls[i].response));
    return data;
  }
  // Under GRADCHECK$ the fit checks the gradient at its start and at its solution.
  int32_t optimize(SspContext& c) override {
    if (stages_.optimize == nullptr) return 1;
    if (c.options.gradCheck == 0) return stages_.optimize(c);
    checks_.prepare(c.estimation.parmCount);
    c.estimation.gradChecks = &checks_;
    const int32_t status = stages_.optimize(c);
    c.estimation.gradChecks = nullptr;
    return status;
  }
  int32_t convergenceCode(const SspContext& c) const override {
    return c.estimation.convergenceCode;
  }

  // The gradient check tables (GRADCHECK$) come first. The optimizer's last evaluations may lie
  // beside the estimates (its covariance step probes around them): one pass at the estimates
  // leaves the filter totals, the system matrices and the observation side that the tables and
  // the later stages read at the estimates.
  bool atEstimates(SspContext& c) override {
    if (c.options.gradCheck != 0) {
      const SspGradCheckView checks = sspGradCheckViewOf(checks_);
      sspTabGradCheck(c, checks, kSspCheckAtStart);
      sspTabGradCheck(c, checks, kSspCheckAtSolution);
    }
    double value = kRtMissing;
    if (!sspEvaluatedAt(c, evalAtFixedParms(c, &value))) return false;
    if (sspStageFailed(c, sspTabParameterEstimates(c))) return false;
    sspTabConvergenceStatus(c);
    if (c.decls.likSurface == 2) sspLikelihoodGrid(c, stages_.evalAtFixedParms);
    if (c.estimation.useAltOptimizer == 0 && c.estimation.itHist != 0) sspTabIterationHistory(c);
    if (sspStageFailed(c, sspFillAuxOutData(c))) return false;
    return !sspStageFailed(c, sspFillParmOutData(c));
  }
  // The model at the current parameter values.
  bool atFixedValues(SspContext& c) override {
    sspRunProgramOnce(c);
    if (stages_.systemAtTime != nullptr) stages_.systemAtTime(0, 0.0, 1, 0, c);
    const int32_t prepared =
        stages_.prepareLikelihood != nullptr ? stages_.prepareLikelihood(c, 0) : 1;
    if (!sspEvaluatedAt(c, prepared)) return false;
    double value = kRtMissing;
    if (!sspEvaluatedAt(c, evalAtFixedParms(c, &value))) return false;
    c.estimation.lastObjective = value;
    if (sspStageFailed(c, sspWriteRegressionTables(c, sspRegressionViewOf(c)))) return false;
    return !sspStageFailed(c, sspFillAuxOutData(c));
  }
  int32_t fitStatistics(SspContext& c) override { return sspTabFitStatistics(c, sspFitViewOf(c)); }
  void systemMatrices(SspContext& c) override { sspWriteSystemMatrices(c, sspSystemListingOf(c)); }
  bool afterEstimates(SspContext&) override { return true; }
  bool needsSmoothing(const SspContext& c) const override {
    return c.estimation.needSmoothing != 0;
  }
  int32_t smoothingPass(SspContext& c) override {
    return stages_.smoothingPass != nullptr ? stages_.smoothingPass(c) : 1;
  }
  // The Diagnostics group, in the stored path's order: AOSummary, the maximal-shock summary when
  // asked for, PRESS, then the prediction-error normality tables and plots (all read the
  // smoothing pass's arrays).
  void diagnostics(SspContext& c) override {
    const SspShockSummaryInput shocks = sspShockSummaryInput(c);
    sspTabAoSummary(c, shocks);
    if (c.decls.maxShockOut != 0) sspTabMaxShockSummary(c, shocks);
    sspTabPress(c, sspPressViewOf(c));
    // The residual and prediction-error plots and the maximal-shock plot, with graphics on.
    if (c.host != nullptr && c.host->graphicsEnabled != nullptr &&
        c.host->graphicsEnabled(c.host) != 0)
      sspTabPredErrorNormality(c, sspNormalityInput(c), shocks);
  }
  // SmoothedResponse, the component tables, the break tables, the aggregate responses.
  void results(SspContext& c) override {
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
  }
  // The per-time data set's pass and the OUT= rows.
  bool outputData(SspContext& c) override {
    if (sspStageFailed(c, sspStateOutPass(c))) return false;
    sspWriteOutRows(c, sspOutRowsViewOf(c));
    return true;
  }
  // The scoring store's record of the fitted group.
  void groupDone(SspContext& c) override {
    if (store_ != nullptr) sspStoreFittedGroup(c, *store_);
  }

 private:
  static const SspTimePattern* timePattern(const SspContext& c) {
    const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
    return setup != nullptr ? setup->timePattern : nullptr;
  }
  int32_t evalAtFixedParms(SspContext& c, double* value) const {
    return stages_.evalAtFixedParms != nullptr ? stages_.evalAtFixedParms(c, value) : 1;
  }

  const SspAssemblySteps& steps_;
  const SspRunStages& stages_;
  SspGradCheckSet checks_;
  SspFittedStore* store_;  // null: no scoring store
};

// The end of every group: output groups closed, the group's filter workspace closed and the
// step's own put back, the group's pool emptied. False when the pool cannot be emptied.
bool closeGroup(SspContext& c, void* stepWorkspace) {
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

// The main path's part of the BY-group pass: its stages, and its end step, which puts the
// step's filter workspace back.
class MainByGroups final : public SspByGroupSteps {
 public:
  MainByGroups(const SspAssemblySteps& steps, const SspRunStages& stages, void* stepWorkspace,
               SspFittedStore* store)
      : stages_(steps, stages, store), stepWorkspace_(stepWorkspace), store_(store) {}
  void runGroup(SspContext& c) override { sspRunGroupStages(c, stages_); }
  bool endGroup(SspContext& c) override {
    const bool closed = closeGroup(c, stepWorkspace_);
    return (store_ == nullptr || sspEndFittedGroup(*store_)) && closed;
  }

 private:
  MainGroupStages stages_;
  void* stepWorkspace_;
  SspFittedStore* store_;
};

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
  // The scoring store's run model is copied from the model as the front end left it, before
  // any group.
  std::optional<SspFittedStore> store;
  if (sspWritesFittedStore(c)) {
    store.emplace();
    if (const int32_t status = sspOpenFittedStore(c, *store); status != 0) return status;
  }
  sspTabDataSet(c);
  sspTabModelSummary(c, sspSummaryViewOf(c));
  if (c.options.stateInfo != 0) sspTabStateSummary(c, sspSummaryViewOf(c));
  if (c.estimation.setupOnly != 0) sspMessage(c.host, kProcNote, kMsgSetupOnly);
  c.estimation.needSmoothing = sspNeedsSmoothing(c);
  MainByGroups groups(steps, stages, c.model.filterWork, store ? &*store : nullptr);
  SspByGroupTally tally;
  if (const int32_t status = sspRunByGroupPass(c, groups, tally); status != 0) return status;
  // A step that writes a scoring store fails with its first failed group, which the store
  // lacks. Otherwise a failed group is reported by its messages only; a pool that cannot be
  // emptied stops the run with the status of its group.
  if (store) return tally.firstFailure;
  return tally.stopped ? tally.lastStatus : 0;
}

}  // namespace ssm
