// Element evaluation of the stored-model path: the run's records described in the views of the
// pass over the data rows both run paths share (model/observation_rows.h), with the executor's
// program run, the run's evaluation statuses and the derivative rows as its hooks. The three
// forms of the model (plain, with distributed or accumulated responses, with DEPLAG terms)
// differ only in where some responses' loadings go: responses carried in the state load their
// terms on their own signal row and a unit on their state instead.
#include "procs/statespace/stored/run_eval_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/fit_statistics.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/model/block_inputs.h"
#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/model/filter_observations.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/observation_response.h"
#include "procs/statespace/model/observation_rows.h"
#include "procs/statespace/model/observation_terms.h"
#include "procs/statespace/model/response_values.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_obs_derivs.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

using Form = SspObservationScheme;

struct Pass {
  SspRunModel& run;
  const SspEvalElementsInputs& in;
  Form form = Form::kPlain;
  int32_t a = 0, b = 0, R = 0, n = 0;
  SspRunObservations* obs = nullptr;
  std::vector<SspResponseTerms<SspExeSymbol>> terms;  // per response
  std::vector<SspBlockInputView<SspExeSymbol>> inputs;
  std::vector<SspStartSeries<SspExeSymbol>> starts;
};

int32_t fail(SspRunModel& run, int32_t status, int32_t message, SspExeSymbol* element) {
  run.evalStatus = status;
  run.evalMessage = message;
  run.evalElement = element;
  return -1;
}
int32_t noMemory(SspRunModel& run) {
  return fail(run, kSspRunEvalNoMemory, kMsgGroupNoMemory, nullptr);
}
int32_t inconsistent(SspRunModel& run) { return fail(run, kSspRunEvalDataError, 0, nullptr); }

using Terms = SspResponseTerms<SspExeSymbol>;

double* byDoubles(Pass& p, int64_t count) { return rtPoolArray<double>(p.run.byPool, count); }

// A COMP on a block without state elements whose coefficients do not change with the
// parameters is an offset (coefficients times A0) and loads the block's diffuse columns; its
// coefficients may still change over time (data variables, as in a fixed regression block).
bool offsetComp(const SspCompItem& comp, const SspElement& block) {
  return block.noStateElements != 0 &&
         (comp.coefficientSymbols.count == 0 || comp.coefficientsConstant != 0 ||
          comp.coefficientsParameterFree != 0);
}

SspTermSymbols<SspExeSymbol> symbolsOf(const SspExeList& list) {
  return {list.entries, list.count};
}

// Response i's terms as the shared pass reads them; false when its records disagree with the
// model's.
bool describeResponse(const Pass& p, int32_t i, Terms& terms) {
  const SspModelPart& model = p.run.model;
  const SspResponse& resp = model.responses[i];
  const SspLagTable* lags = model.deplagStructure;
  terms.roles = sspResponseRolesOf(resp, lags, i, p.form == Form::kDeplag);
  for (int32_t c = 0; c < resp.compCount; ++c) {
    const SspCompItem& comp = *resp.comps[c];
    if (comp.isTrend != 0) continue;  // a TREND's COMP adds nothing to the observation side
    if (comp.blockIndex < 0 || comp.blockIndex >= model.stateCount) return false;
    const SspElement& block = model.stateRecords[comp.blockIndex];
    terms.comps.push_back(
        sspCompTermViewOf<SspExeSymbol>(comp, block, offsetComp(comp, block), symbolsOf));
  }
  for (int32_t c = 0; c < resp.trendCount; ++c) {
    const SspTrend& trend = *resp.trends[c];
    terms.trends.push_back(
        sspTrendTermViewOf<SspExeSymbol>(trend, sspFirstArmaTerm(trend), symbolsOf));
  }
  terms.regressors = symbolsOf(resp.regressionVariables);
  terms.firstRegression = p.in.layout->responses[i].firstRegression;
  for (int32_t c = 0; c < resp.irregCount; ++c) {
    const SspIrregular& irreg = *resp.irregs[c];
    const int64_t index = &irreg - model.irregRecords;
    if (index < 0 || index >= model.irregCount) return false;
    const SspLayoutIrregular& placed = p.in.layout->irregulars[index];
    terms.irregs.push_back({.inState = placed.inState != 0,
                            .stateIndex = placed.stateIndex,
                            .varianceSymbol = irreg.varianceSymbol,
                            .valueAt = placed.value,
                            .value = irreg.varianceValue,
                            .name = irreg.name});
  }
  terms.responseState = resp.responseStateIndex;
  terms.firstLagState = sspFirstLagStateOf(lags, i);
  return true;
}

// Where the pass stopped, as the run's evaluation status.
int32_t failed(Pass& p, const SspTermFailure<SspExeSymbol>& failure) {
  switch (failure.fault) {
    case SspTermFault::kNone:
      return 0;
    case SspTermFault::kNotFinite:
      return fail(p.run, kSspRunEvalDataError, kMsgNotFinite, failure.symbol);
    case SspTermFault::kBadVariance:
      return fail(p.run, kSspRunEvalDataError, kMsgBadVariance, failure.symbol);
    case SspTermFault::kInconsistent:
      break;
  }
  return inconsistent(p.run);
}

// The used elements' state inputs and W columns as the shared reading takes them, every one the
// records give: a W column without the layout's cross block is an inconsistent model
// (sspLoadBlockInputs), not one left out.
std::vector<SspBlockInputView<SspExeSymbol>> describeInputs(const SspModelPart& model) {
  return sspBlockInputViews<SspExeSymbol>(model.stateRecords, model.stateCount,
                                          {.wColumns = true, .stateInputs = true}, symbolsOf);
}

// The used elements whose fixed transition carries their W columns and state input, by the rule
// both paths share over the run's STATE records (a transition with no record of parameters in
// it counts as free of them: the rule reads given numbers only).
std::vector<SspCarriedBlockView> carriedBlocks(const Pass& p) {
  const SspModelPart& model = p.run.model;
  const SspRunLayout& layout = *p.in.system;
  return sspCarriedBlocks(
      model.stateRecords, model.stateCount, p.a,
      {.wColumns = layout.crossBlock != nullptr, .stateInputs = layout.stateInput != nullptr},
      [](const SspElement& block) {
        return SspCarriedTransition{.form = block.transition.form,
                                    .fixed = block.transition.valuesFixed != 0,
                                    .values = block.transition.values};
      });
}

bool keepsStartSeries(const Pass& p, const SspResponse& resp) {
  return resp.startVariable != nullptr && sspKeepsStartSeries(p.form, resp);
}

int32_t allocate(Pass& p) {
  SspRunObservations& obs = *p.obs;
  const int64_t rows = int64_t{p.n} * p.R;
  const int64_t a = p.a, b = p.b, P = p.run.model.parmCount, R = p.R;
  const SspModelPart& model = p.run.model;
  const SspObservationArrayShape shape{
      rows, R, p.n, a, b, P,
      sspVarmaBlocksWork(model.stateRecords, model.stateCount, [](const SspElement& block) {
        return block.arma != nullptr ? &block.arma->spec : nullptr;
      })};
  SspObservationRowArrays arrays;
  const SspObservationArrayRequest request{.shape = shape,
                                           .regressionColumns = model.regressionColumnCount >= 1,
                                           .scheme = p.form,
                                           .responseStateWidth = obs.signalWidth,
                                           .responseStateRegWidth = obs.signalRegWidth};
  const bool made = sspAllocateObservationArrays(
      request, [&](int64_t count) { return byDoubles(p, std::max<int64_t>(count, 1)); }, arrays,
      &obs.work);
  obs.stateRows = arrays.stateRows;
  obs.regressionRows = arrays.regressionRows;
  obs.variances = arrays.variances;
  obs.offsets = arrays.offsets;
  obs.signalRows = arrays.responseStateRows;
  obs.signalRegRows = arrays.responseStateRegressors;
  if (!made) return noMemory(p.run);
  obs.workDoubles = sspObservationWorkDoubles(shape);
  if (p.form == Form::kPlain) return 0;
  obs.startValues = rtPoolArray<double*>(p.run.byPool, R);
  if (obs.startValues == nullptr) return noMemory(p.run);
  for (int32_t i = 0; i < p.R; ++i) {
    if (!keepsStartSeries(p, p.run.model.responses[i])) continue;
    obs.startValues[i] = byDoubles(p, std::max(p.n, 1));
    if (obs.startValues[i] == nullptr) return noMemory(p.run);
  }
  return 0;
}

// The START series the arrays were made for.
std::vector<SspStartSeries<SspExeSymbol>> startSeries(const Pass& p) {
  std::vector<SspStartSeries<SspExeSymbol>> series;
  for (int32_t i = 0; p.obs->startValues != nullptr && i < p.R; ++i)
    if (p.obs->startValues[i] != nullptr)
      series.push_back({p.run.model.responses[i].startVariable, p.obs->startValues[i]});
  return series;
}

// The form by the rule both paths share: the lag form when a response takes part in a DEPLAG.
Form formOf(const SspModelPart& model) {
  bool lagged = false;
  for (int32_t i = 0; model.deplagCount > 0 && i < model.responseCount; ++i)
    lagged = lagged || sspTakesPartInLags(model.deplagStructure, i);
  return sspObservationSchemeOf(model.responses, model.responseCount, lagged);
}

// The stored path's part of the shared pass over the rows: the executor's run of a data row at
// the named parameters' values, the statuses of what stopped, the derivative rows after each
// row, the group's pool.
class RunRowHooks final : public SspObservationRowHooks<SspExeSymbol> {
 public:
  explicit RunRowHooks(Pass& p) : p_(p) {}
  int32_t runRow(int32_t t) override {
    SspRunModel& run = p_.run;
    sspPlaceRunRow(run, t);
    double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
    SspRunOnceResult result;
    const int32_t status =
        sspProgramRunOnce(run.inputBuffer, parameters, run.program, 0, t == 0 ? 1 : 0, result);
    if (status != 0) run.programStatus = status;
    return status;
  }
  int32_t failed(const SspTermFailure<SspExeSymbol>& failure) override {
    return ssm::failed(p_, failure);
  }
  void afterRow(int32_t t) override { sspWriteObsDerivs(p_.run, *p_.obs, p_.in.layout, t); }
  double* carriedRows(int64_t doubles) override {
    return byDoubles(p_, std::max<int64_t>(doubles, 1));
  }
  int32_t noMemory() override { return ssm::noMemory(p_.run); }
  int32_t refusedStart(const SspStartSeries<SspExeSymbol>& refused, int32_t /*result*/) override {
    return fail(p_.run, kSspRunEvalDataError, kMsgBadStart, refused.variable);
  }

 private:
  Pass& p_;
};

// Every response's terms at every data row (the shared pass), from the group's views of the
// run's records.
int32_t runRows(Pass& p) {
  SspRunModel& run = p.run;
  p.terms.assign(static_cast<size_t>(p.R), {});
  for (int32_t i = 0; i < p.R; ++i)
    if (!describeResponse(p, i, p.terms[i])) return inconsistent(run);
  p.inputs = describeInputs(run.model);
  p.starts = startSeries(p);
  SspRunObservations& obs = *p.obs;
  SspObservationRowPass<SspExeSymbol, SspProgramValues> pass{
      .scheme = p.form,
      .shape = {p.a, p.b, obs.signalRegWidth},
      .rows = p.n,
      .responses = p.R,
      .valueOf = SspProgramValues{run.program},
      .terms = &p.terms,
      .inputs = &p.inputs,
      .starts = &p.starts,
      .carried = p.form == Form::kPlain ? carriedBlocks(p) : std::vector<SspCarriedBlockView>{},
      // The rows of a time point share its transition; the time layout gives each point's
      // first row.
      .points = SspCarriedPoints(run.data.idVariable != 0 ? run.data.rowIndex : nullptr,
                                 run.data.timeCount),
      .arrays = {.responses = obs.responses,
                 .stateRows = obs.stateRows,
                 .regressionRows = obs.regressionRows,
                 .responseStateRows = obs.signalRows,
                 .responseStateWidth = obs.signalWidth,
                 .responseStateRegressors = obs.signalRegRows,
                 .inducedMissing = run.data.inducedMissingCounts,
                 .offsets = obs.offsets,
                 .variances = obs.variances,
                 .initialInput = p.in.system->stateInput,
                 .initialCross = p.in.system->crossBlock}};
  RunRowHooks hooks(p);
  return sspEvaluateObservationRows(pass, hooks, &obs.carriedRows, &obs.carriedWidth);
}

// The per-response counts and summaries live in the run's data record; made when absent.
int32_t responseRecords(Pass& p) {
  SspRunData& data = p.run.data;
  if (data.missingCounts == nullptr) data.missingCounts = rtPoolArray<int32_t>(p.run.byPool, p.R);
  if (data.inducedMissingCounts == nullptr)
    data.inducedMissingCounts = rtPoolArray<int32_t>(p.run.byPool, p.R);
  if (data.seriesSummary == nullptr)
    data.seriesSummary = rtPoolArray<double>(p.run.byPool, int64_t{8} * p.R);
  if (data.missingCounts == nullptr || data.inducedMissingCounts == nullptr ||
      data.seriesSummary == nullptr)
    return noMemory(p.run);
  std::fill(data.missingCounts, data.missingCounts + p.R, 0);
  std::fill(data.inducedMissingCounts, data.inducedMissingCounts + p.R, 0);
  std::fill(data.seriesSummary, data.seriesSummary + int64_t{8} * p.R, 0.0);
  return 0;
}

void handToFilter(Pass& p) {
  SspRunObservations& obs = *p.obs;
  FilterObsData& f = obs.filterObs;
  sspPointFilterObservations(
      {obs.responses, obs.variances, obs.offsets, obs.regressionRows, obs.stateRows}, f);
  FilterData* data = p.run.model.filterData;
  if (data == nullptr) return;
  data->stateDimension = p.a;
  data->diffuseCount = p.b;
  data->initialState = p.in.system->system.initialState;
  data->initialCovariance = p.in.system->system.initialCov;
  data->initialDiffuse = p.in.system->system.diffuseLoading;
  data->observations = &f;
  // The state input and the state regression matrix W enter every transition; the system
  // builder rewrites both in place for the time point each transition moves to, so one vector
  // and one a by b matrix serve every step.
  const double* stateRegression = p.b > 0 ? p.in.system->crossBlock : nullptr;
  const double* stateInput = p.in.system->stateInput;
  data->system = nullptr;
  if (stateInput != nullptr || stateRegression != nullptr) {
    obs.filterSystem = FilterSystemData{};
    obs.filterSystem.intercept = stateInput;
    obs.filterSystem.regression = stateRegression;
    data->system = &obs.filterSystem;
  }
}

}  // namespace

int32_t sspEvalElements(SspRunModel& run, const SspEvalElementsInputs& inputs) {
  run.evalStatus = 0;
  run.evalMessage = 0;
  run.evalElement = nullptr;
  if (inputs.layout == nullptr || inputs.system == nullptr || run.program == nullptr ||
      run.inputBuffer == nullptr)
    return inconsistent(run);
  Pass p{run, inputs, Form::kPlain, 0, 0, 0, 0, nullptr, {}, {}, {}};
  SspModelPart& model = run.model;
  const SspRunSystem& system = inputs.system->system;
  p.a = model.stateDim;
  p.b = model.augmentedDim;
  p.R = model.responseCount;
  p.n = run.data.rowCount;
  if ((p.a >= 1 && system.initialState == nullptr) ||
      (p.a >= 1 && p.b >= 1 && system.diffuseLoading == nullptr))
    return inconsistent(run);
  if (p.R < 1 || p.n < 0 || run.data.rowWidth < p.R || (p.n > 0 && run.data.rows == nullptr) ||
      (p.R > 0 && inputs.layout->responses == nullptr) ||
      (model.irregCount > 0 && inputs.layout->irregulars == nullptr))
    return inconsistent(run);
  p.form = formOf(model);

  p.obs = rtPoolArray<SspRunObservations>(run.byPool, 1);
  if (p.obs == nullptr || responseRecords(p) != 0) return noMemory(run);
  SspRunObservations& obs = *p.obs;
  obs.stateDim = p.a;
  obs.augDim = p.b;
  obs.responseCount = p.R;
  obs.timeCount = p.n;
  obs.signalWidth = inputs.system->signalStates;
  for (int32_t i = 0; i < p.R; ++i)
    obs.signalRegWidth = std::max(obs.signalRegWidth, model.responses[i].regressionVariables.count);

  // The responses: the first R values of every data row, with the missing ones counted.
  const int64_t rows = int64_t{p.n} * p.R;
  obs.responses = byDoubles(p, std::max<int64_t>(rows, 1));
  if (obs.responses == nullptr) return noMemory(run);
  sspCopyResponses({run.data.rows, run.data.rowWidth, p.n, p.R}, obs.responses,
                   run.data.missingCounts);

  if (allocate(p) != 0) return -1;
  if (sspAllocObsDerivs(run, obs, *inputs.layout) != 0) return noMemory(run);
  const int32_t status = runRows(p);
  if (status != 0) return status;

  // The run's data record keeps each summary as its 8 doubles.
  std::vector<SeriesSummary> summaries(static_cast<size_t>(p.R));
  sspSummariseResponses(obs.responses, p.n, p.R, summaries.data());
  for (int32_t i = 0; i < p.R; ++i)
    std::memcpy(run.data.seriesSummary + int64_t{8} * i, &summaries[i], sizeof(SeriesSummary));
  handToFilter(p);
  run.observations = p.obs;
  return 0;
}

}  // namespace ssm
