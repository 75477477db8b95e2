// The BY-group stages the stored-model and scoring drivers share, and their part of the
// BY-group pass with its end step.
#include "procs/statespace/stored/run_driver_group.h"

#include <cctype>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/by_group_pass.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/stored/model_info.h"
#include "procs/statespace/stored/run_break_tables.h"
#include "procs/statespace/stored/run_driver_setup.h"
#include "procs/statespace/stored/run_eval_elements.h"
#include "procs/statespace/stored/run_fit_tables.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_normality.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "procs/statespace/stored/run_pool_arrays.h"
#include "procs/statespace/stored/run_shock_tables.h"
#include "procs/statespace/stored/run_summary_tables.h"
#include "procs/statespace/stored/run_values.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

// The time-ID failure's message with the observation numbers it names.
void reportTimeIds(const SspContext& c, const SspTimeIdStatus& s) {
  if (s.message <= 0) {
    sspReportStageFailure(c, "the time ID set-up");
    return;
  }
  std::vector<std::string> arguments;
  for (int32_t k = 0; k < s.observationCount && k < 2; ++k)
    arguments.push_back(std::to_string(s.observations[k]));
  sspMessage(c.host, kProcError, s.message, arguments);
}

// The element evaluation's error, which it keeps in the run model instead of printing it; a
// failure that kept no message of its own is named as the stage's failure.
void reportEvaluation(const SspContext& c, const SspRunModel& run) {
  if (run.evalMessage <= 0) {
    sspReportStageFailure(c, "the element evaluation");
    return;
  }
  if (run.evalElement != nullptr)
    sspMessage(c.host, kProcError, run.evalMessage, {sspSymbolName(run.evalElement)});
  else
    sspMessage(c.host, kProcError, run.evalMessage);
}

// The break requests of one kind of item (STATE or TREND), in the model's item order: made
// once, when the model has such items; false when the pool is out of memory.
template <typename Item>
bool itemBreaks(HostPool* pool, const Item* items, int32_t count, SspRunBreakStats*& out,
                int32_t& outCount) {
  if (out != nullptr || items == nullptr || count <= 0) return true;
  out = sspRunZeros<SspRunBreakStats>(pool, count);
  if (out == nullptr) return false;
  outCount = count;
  for (int32_t i = 0; i < count; ++i)
    out[i] = {items[i].checkBreaks != 0 ? 1 : 0, items[i].checkOverall != 0 ? 1 : 0,
              items[i].checkElementwise != 0 ? 1 : 0};
  return true;
}

// The break requests of every STATE and TREND item, for the final runs to size and fill their
// break statistics (made once; the arrays come per group).
bool breakRecords(SspRunModel& run) {
  SspRunResults& r = *run.results;
  const SspModelPart& m = run.model;
  r.wantBreakChecks = 1;
  return itemBreaks(run.parsePool, m.stateRecords, m.stateCount, r.stateBreaks, r.stateItemCount) &&
         itemBreaks(run.parsePool, m.trendRecords, m.trendCount, r.trendBreaks, r.trendItemCount);
}

// The result records of the run (parse pool, made once): the final runs and the tables read
// and write them. Zero-filled; the final runs size their arrays per group.
bool resultRecords(const SspStatementDecls& decls, SspRunDriver& d) {
  SspRunModel& run = d.run;
  if (run.results == nullptr) run.results = sspRunRecord<SspRunResults>(run.parsePool);
  if (run.results == nullptr) return false;
  run.results->wantShockSummary = decls.maxShockOut != 0 ? 1 : 0;
  run.results->wantSmoothing = d.scoring;
  // The smoothed irregulars, as the main path forms them whenever the model has one.
  for (int32_t i = 0; i < run.model.irregCount && run.model.irregRecords != nullptr; ++i)
    if (run.model.irregRecords[i].used != 0) run.results->wantIrregular = 1;
  return decls.checkBreakAny == 0 || breakRecords(run);
}

// The item model of the group (BY pool): the time layout of the response values, the
// observation rows the result callbacks read and the component items whose values the final
// runs form.
bool itemModel(SspRunDriver& d) {
  SspRunModel& run = d.run;
  const SspRunObservations* obs = run.observations;
  const SspTimePattern& pattern = d.timeIds.layout;
  const int32_t T = pattern.timePoints;
  SspRunItemModel* items = sspRunRecord<SspRunItemModel>(run.byPool);
  int64_t* offsets = sspRunZeros<int64_t>(run.byPool, int64_t{T} + 1);
  if (items == nullptr || offsets == nullptr || obs == nullptr || T < 0) return false;
  offsets[0] = 0;  // the BY pool does not clear its blocks
  for (int32_t t = 0; t < T; ++t) {
    const int32_t count =
        pattern.pointCounts != nullptr ? pattern.pointCounts[t] : pattern.perPoint;
    offsets[t + 1] = offsets[t] + count;
  }
  items->stateDim = run.model.stateDim;
  items->augDim = run.model.augmentedDim;
  items->responseCount = run.model.responseCount;
  items->timeCount = T;
  items->offsets = offsets;
  items->observationRows = obs->stateRows;
  items->rowsVary = 1;
  items->designRows = obs->regressionRows;
  items->hasId = run.data.idVariable != 0 && run.data.timeValues != nullptr ? 1 : 0;
  items->timeObservation = d.timeIds.firstObservation;
  items->idValues = run.data.timeValues;
  if (!sspListRunItems(d, *items, run.byPool)) return false;
  run.itemValues = items;
  return true;
}

// The end step of every group: the output groups closed, then the run's group closed.
bool closeGroup(SspContext& c, SspRunDriver& d) {
  sspOutputGroup(c, kSspGroupData, 1);
  return sspCloseRunGroup(d);
}

// The stored path's part of the pass: the group's data block, then its stages.
class RunByGroups final : public SspByGroupSteps {
 public:
  RunByGroups(SspRunDriver& driver, const SspRunDriverStages& stages, SspRunGroupFn group)
      : d_(driver), st_(stages), group_(group) {}
  void runGroup(SspContext& context) override {
    const SspByGroupRows rows{context.data.byFirstRow, context.data.byRowCount};
    if (sspGroupData(context, d_, rows)) group_(context, d_, st_, rows);
  }
  bool endGroup(SspContext& context) override {
    context.estimation.runStatus = context.estimation.stageStatus;
    return closeGroup(context, d_);
  }

 private:
  SspRunDriver& d_;
  const SspRunDriverStages& st_;
  SspRunGroupFn group_;
};

}  // namespace

bool sspCloseRunGroup(SspRunDriver& d) {
  SspRunModel& run = d.run;
  FilterRun* filterRun = run.model.filterRun;
  if (filterRun != nullptr) ssnCloseRunStore(filterRun->workspace);
  if (run.byPool == nullptr || run.byPool->empty == nullptr) return false;
  run.byPool->empty(run.byPool);
  // The workspace was the group's: a later group that ends before its engine is set up must
  // not close it again.
  if (filterRun != nullptr) filterRun->workspace = nullptr;
  run.observations = nullptr;
  run.itemValues = nullptr;
  run.data.rows = run.data.timeValues = run.data.spacings = nullptr;
  run.data.rowCount = run.data.timeCount = 0;
  run.data.gaps = nullptr;
  run.data.blockWidths = nullptr;
  run.data.rowIndex = nullptr;
  d.timeIds = SspRunTimeIds{};
  if (run.model.filterData != nullptr) run.model.filterData->layout = nullptr;
  return true;
}

bool sspGroupRunRecords(const SspStatementDecls& decls, SspRunDriver& d) {
  return resultRecords(decls, d) && itemModel(d);
}

void sspReportSetupFailure(const SspContext& c, const SspRunDriver& d, int32_t status) {
  if (status == kSspRunSetupFailed)
    sspMessage(c.host, kProcError, kMsgSetupFailed,
               {d.failedStep != nullptr ? d.failedStep : "a step of the set-up"});
  else if (status == -1)
    sspMessage(c.host, kProcError, kMsgSetupFailed, {"the zero symbol"});
}

void sspReportStageFailure(const SspContext& c, const char* what) {
  std::string text = what != nullptr ? what : "a stage";
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  sspMessage(c.host, kProcError, kMsgStageFailed, {text, std::to_string(c.estimation.stageStatus)});
}

void sspReportUnbound(const SspContext& c, const char* what) {
  std::string text = what != nullptr ? what : "A stage";
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  sspMessage(c.host, kProcError, kMsgStageNotBound, {text});
}

int32_t sspOpenDriverStore(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  run.byHeader = &d.byHeader;
  if ((c.options.outStore == 0 && c.options.scoreInStore == 0) || c.options.store.handle == nullptr)
    return 0;
  ProcHost* host = c.host;
  SspScoreStore store;
  if (host == nullptr || !sspStoreHostFrom(host->hostVector, host->services, store.host)) {
    d.failedStep = "the host's store service";
    return kSspRunSetupFailed;
  }
  store.handle = c.options.store.handle;
  store.pool = run.parsePool;
  d.store = store;
  if (c.decls.copyVarCount > 0) {
    d.byValues = sspRunZeros<SspByValue>(run.parsePool, c.decls.copyVarCount);
    if (d.byValues == nullptr) {
      d.failedStep = "the BY value records";
      return kSspRunSetupFailed;
    }
  }
  d.windowLength = c.options.outStoreCount;
  return 0;
}

bool sspGroupData(SspContext& c, SspRunDriver& d, const SspByGroupRows& rows) {
  SspRunModel& run = d.run;
  if (sspStageFailed(c, sspLoadInputDataB(c, rows, run))) {
    sspMessage(c.host, kProcError,
               c.estimation.stageStatus == kSspLoadNoObservations ? 80 : kMsgGroupNoMemory);
    return false;
  }
  if (d.store.handle != nullptr && c.decls.copyVarCount > 0) {
    if (sspStageFailed(c, sspCurrentByValues(c, rows.firstRow, run.byPool, d.byValues))) {
      sspMessage(c.host, kProcError, kMsgGroupNoMemory);
      return false;
    }
    d.byHeader.byValues = d.byValues;
    d.byHeader.byValueCount = c.decls.copyVarCount;
  }
  return true;
}

bool sspTimeIdStage(SspContext& c, SspRunDriver& d) {
  d.timeIds = SspRunTimeIds{};
  if (sspStageFailed(c, sspTimeIdSetup(d.run, d.timeIds))) {
    reportTimeIds(c, d.timeIds.status);
    return false;
  }
  if (d.run.data.idVariable != 0) sspNoteCoarseIdSpacing(c, d.timeIds.layout);
  return true;
}

int32_t SspRunDataStages::idInformation(SspContext& c) {
  return sspTabIdInformation(c, sspRunIdInformation(driver_.run, driver_.timeIds.layout));
}

// A refused model is told by the check, in the main path's words.
int32_t SspRunDataStages::checkResponses(SspContext& c) {
  return sspCheckResponsesB(driver_.run, c.host);
}

int32_t SspRunDataStages::evaluateObservations(SspContext& c) {
  SspRunDriver& d = driver_;
  SspRunModel& run = d.run;
  SspEvalElementsInputs inputs{&d.layoutInputs, &d.layout};
  if (sspStageFailed(c, sspEvalElements(run, inputs))) {
    reportEvaluation(c, run);
    return c.estimation.stageStatus;
  }
  // The filter reads the group's time points and values per time point from the data record.
  d.obsLayout = sspFilterObsLayout(d.timeIds.layout);
  if (run.model.filterData != nullptr) run.model.filterData->layout = &d.obsLayout;
  sspFillResponseStats(run, d.responseStats);
  return 0;
}

// ResponseInfo, then the run's result records and the group's item model, which the later
// stages read.
int32_t SspRunDataStages::responseInfo(SspContext& c) {
  SspRunDriver& d = driver_;
  const SspResponseValues values =
      d.scoring != 0 ? SspResponseValues::Optional : SspResponseValues::Required;
  if (const int32_t status =
          sspTabResponseInfo(c, sspRunResponseInfo(d.run, d.responseStats, values));
      status != 0)
    return status;
  if (sspGroupRunRecords(c.decls, d)) return 0;
  sspMessage(c.host, kProcError, kMsgGroupNoMemory);
  return -1;
}

int32_t SspRunDataStages::engineSetup(SspContext& c) {
  if (stages_.engineSetup == nullptr) {
    sspReportUnbound(c, "the filter engine");
    return kSspStageNotBound;
  }
  return stages_.engineSetup(c, driver_);
}

bool sspGroupChecks(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st) {
  SspRunDataStages stages(d, st);
  return sspRunDataGroup(c, stages);
}

void sspRunDiagnostics(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  const SspShockSummaryInput shocks = sspRunShockSummaryInput(c, run);
  sspTabAoSummary(c, shocks);
  if (run.results != nullptr && run.results->wantShockSummary != 0)
    sspTabMaxShockSummary(c, shocks);
  sspTabPress(c, sspRunPressView(run));
  if (c.host != nullptr && c.host->graphicsEnabled != nullptr &&
      c.host->graphicsEnabled(c.host) != 0)
    sspTabPredErrorNormality(c, sspRunNormalityInput(c, run), shocks);
}

void sspRunResults(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st) {
  SspRunModel& run = d.run;
  if (st.smoothedResponse != nullptr) st.smoothedResponse(c, d);
  if (st.components != nullptr) st.components(c, d);
  if (c.decls.checkBreakAny != 0) {
    const SspBreakRun breaks = sspRunBreakRun(c, run);
    sspWriteItemBreakTables(breaks, sspRunStateBreakItems(run));
    sspWriteItemBreakTables(breaks, sspRunTrendBreakItems(run));
  }
  for (int32_t i = 0; st.aggregateResponse != nullptr && i < run.model.responseCount; ++i)
    if (run.model.responses[i].distribute != 0) st.aggregateResponse(c, d, i);
}

void sspDiagnosticsAndResults(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st) {
  sspRunDiagnostics(c, d);
  sspOutputGroup(c, kSspGroupResults, 0);
  sspRunResults(c, d, st);
}

bool sspSizeWindow(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  const SspRunObservations* obs = run.observations;
  SspGroupResponses responses{};
  if (obs != nullptr) {
    responses.values = obs->responses;
    responses.count = int64_t{obs->timeCount} * obs->responseCount;
  }
  // A group shorter than the request lowers it, for its own window and the groups after it.
  return !sspStageFailed(c, sspSizeByGroup(run, responses, d.windowLength, d.byHeader, d.window));
}

bool sspStoreGroupState(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  if (!sspSizeWindow(c, d)) return false;
  SspSmoothingRequest request{};
  request.runFilter = 0;
  request.startMode = 0;
  request.count1 = d.window.length;
  request.count2 = d.window.lastDataTime;
  request.state = &d.byHeader.filter;
  if (!sspCallStage(c, "the filter from a saved state", d.passHooks.rangeExtend != nullptr,
                    [&] { return sspSmoothingRun(run, run.byPool, request, d.passHooks); }))
    return false;
  c.estimation.stageStatus = sspStoreGroupRecord(c, d);
  return c.estimation.stageStatus == 0;
}

int32_t sspStoreGroupRecord(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  d.byHeader.parmCount = run.model.parmCount;
  d.byHeader.parmValues = run.model.parmValues;
  SspScoreRun view = sspScoreRunOf(run);
  const int32_t status = sspStoreByInfo(d.store, d.items, view);
  if (status != 0) sspMessage(c.host, kProcError, kMsgStoreFailed, {std::to_string(status)});
  return status;
}

int32_t sspRunByGroups(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st,
                       SspRunGroupFn group) {
  RunByGroups steps(d, st, group);
  SspByGroupTally tally;
  const int32_t status = sspRunByGroupPass(c, steps, tally);
  d.groupCount = static_cast<int32_t>(tally.begun);
  d.analysedCount = static_cast<int32_t>(tally.analysed);
  return status != 0 ? status : tally.firstFailure;
}

int32_t sspRunDriverWith(SspContext& c, const SspRunDriverStages& stages,
                         const SspRunDriverKind& kind) {
  SspRunDriver d;
  // Released however the call ends, also when a host error ends the step.
  const SspRunDriverRelease release{d};
  d.passHooks = stages.passHooks;
  d.scoring = kind.scoring ? 1 : 0;
  int32_t status = sspRunCommonSetup(c, d, kind.programItem);
  if (status == 0) status = sspOpenDriverStore(c, d);
  if (status == 0) status = kind.modelSetup(c, d, stages);
  sspReportSetupFailure(c, d, status);
  if (status == 0) status = sspRunByGroups(c, d, stages, kind.group);
  return status;
}

}  // namespace ssm
