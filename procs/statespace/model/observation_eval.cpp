// Per-observation evaluation of the compiled program: the BY group's arrays of the observation
// side are allocated once from the BY-group pool, then for every observation the program runs
// and the current values of the model's symbols become the response, loadings, offset and
// variance of each MODEL equation, by the pass both run paths share (observation_rows.h) over
// this path's views of its declarations. One routine serves the three evaluators (plain, with
// distributed or accumulated responses, with DEPLAG declarations); they differ only in where
// the loadings of some MODELs go.
#include "procs/statespace/model/observation_eval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fit_statistics.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/block_inputs.h"
#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/model/comp_loading.h"
#include "procs/statespace/model/observation_response.h"
#include "procs/statespace/model/observation_rows.h"
#include "procs/statespace/model/response_values.h"
#include "procs/statespace/model/observation_terms.h"
#include "procs/statespace/model/time_points.h"
#include "procs/statespace/model/trend_loading.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

using Scheme = SspObservationScheme;
using Terms = SspResponseTerms<HostProgramSymbol>;

// The arrays of one BY group and the current observation's place in them.
struct EvalRun {
  SspContext& context;
  const SspCompilerRef& compiler;
  Scheme scheme;
  int32_t m = 0, d = 0, n = 0;
  int32_t baseWidth = 0, augWidth = 0;  // widths of respStateLoading and respStateAugLoading
  SspObservationRecord* record = nullptr;
  std::vector<SspResponseTerms<HostProgramSymbol>> terms;  // per MODEL
  std::vector<SspBlockInputView<HostProgramSymbol>> inputs;
  std::vector<SspStartSeries<HostProgramSymbol>> starts;
};

int32_t noMemory(SspContext& context) {
  sspMessage(context.host, kProcError, kMsgGroupNoMemory);
  return kSspEvalFailed;
}

int32_t notFinite(SspContext& context, const HostProgramSymbol* symbol, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  sspMessage(context.host, kProcError, kMsgNotFinite, {sspSymbolName(symbol), text});
  return kSspEvalDataError;
}

// The TREND's loading with coefficients c (series count of them) from `row`.
void writeTrendLoading(const SspTrendDecl& trend, const double* c, double* row) {
  sspWriteTrendLoading(sspTrendLoadingShapeOf(trend, trend.armaTerms), c, row);
}

SspTermSymbols<HostProgramSymbol> symbolsOf(const SspSymbolList& list) {
  return {list.items, list.count};
}

// MODEL i's terms as the shared pass reads them.
Terms describeModel(const SspContext& context, Scheme scheme, int32_t i) {
  const SspModelDecl& model = context.decls.modelDecls[i];
  Terms terms;
  const SspDeplagIndex* lags = context.decls.deplagIndex;
  terms.roles = sspResponseRolesOf(model, lags, i, scheme == Scheme::kDeplag);
  for (int32_t c = 0; c < model.compTermCount; ++c) {
    const SspCompDecl& comp = context.decls.compDecls[model.compTerms[c]];
    if (comp.isTrend != 0) continue;  // a TREND's COMP adds nothing to the observation side
    const SspStateDecl& state = context.decls.stateDecls[comp.blockIndex];
    terms.comps.push_back(
        sspCompTermViewOf<HostProgramSymbol>(comp, state, comp.noStateCopy != 0, symbolsOf));
  }
  for (int32_t c = 0; c < model.trendTermCount; ++c) {
    const SspTrendDecl& trend = context.decls.trendDecls[model.trendTerms[c]];
    terms.trends.push_back(
        sspTrendTermViewOf<HostProgramSymbol>(trend, trend.armaTerms, symbolsOf));
  }
  terms.regressors = symbolsOf(model.regressionVariables);
  terms.firstRegression = model.firstAugColumn;
  for (int32_t c = 0; c < model.irregTermCount; ++c) {
    const SspIrregDecl& irreg = context.decls.irregDecls[model.irregTerm];
    terms.irregs.push_back({.inState = irreg.carriedInState != 0,
                            .stateIndex = irreg.stateIndex,
                            .varianceSymbol = irreg.varianceSymbol,
                            .valueAt = irreg.varianceValue,
                            .value = 0.0,
                            .name = irreg.name});
  }
  terms.responseState = model.responseStateIndex;
  terms.firstLagState = sspFirstLagStateOf(lags, i);
  return terms;
}

// Where the pass stopped, reported: the status of the evaluation.
int32_t reported(SspContext& context, const SspTermFailure<HostProgramSymbol>& failure) {
  switch (failure.fault) {
    case SspTermFault::kNone:
      return 0;
    case SspTermFault::kNotFinite:
      return notFinite(context, failure.symbol, failure.value);
    case SspTermFault::kBadVariance:
      sspMessage(context.host, kProcError, kMsgBadVariance, {sspSymbolName(failure.symbol)});
      return kSspEvalDataError;
    case SspTermFault::kInconsistent:
      break;
  }
  return kSspEvalFailed;
}

// Which of the inputs of STATE blocks the model has.
SspModelInputs modelInputs(const SspContext& context) {
  return {.wColumns = context.model.loadedAugCount > 0,
          .stateInputs = context.model.hasStateInputs != 0};
}

// The used STATE blocks' state inputs and W columns as the shared reading takes them: the
// inputs when the model has any, the W columns when it loads them.
std::vector<SspBlockInputView<HostProgramSymbol>> describeInputs(const SspContext& context) {
  return sspBlockInputViews<HostProgramSymbol>(
      context.decls.stateDecls, context.decls.stateDeclCount, modelInputs(context), symbolsOf);
}

// Zero-filled doubles from the BY-group pool (null on failure).
double* byDoubles(SspContext& context, int64_t count) {
  return rtPoolArray<double>(context.byPool, count);
}

// The arrays of the group: work area, loadings, variances and offsets, the response-state
// arrays (sspAllocateObservationArrays) and START arrays of the flow and DEPLAG schemes.
int32_t allocateArrays(EvalRun& run) {
  SspContext& context = run.context;
  SspObservationRecord& record = *run.record;
  const int64_t values = int64_t{context.data.nObs} * run.n;
  const int64_t v =
      run.record->timePattern != nullptr ? run.record->timePattern->maxPerPoint : run.n;
  const int64_t p = context.model.totalParmCount;
  const int64_t m = run.m, d = run.d;
  const SspObservationArrayShape shape{
      values, v, context.data.nObs, m, d, p,
      sspVarmaBlocksWork(context.decls.stateDecls, context.decls.stateDeclCount,
                         [](const SspStateDecl& state) { return state.varma; })};
  SspObservationRowArrays arrays;
  const SspObservationArrayRequest request{.shape = shape,
                                           .regressionColumns =
                                               context.decls.regressionColumnCount >= 1,
                                           .scheme = run.scheme,
                                           .responseStateWidth = run.baseWidth,
                                           .responseStateRegWidth = run.augWidth};
  double* work = nullptr;
  const bool made = sspAllocateObservationArrays(
      request, [&](int64_t count) { return byDoubles(context, count); }, arrays, &work);
  context.model.obsWork = work;
  record.stateLoadings = arrays.stateRows;
  record.variances = arrays.variances;
  record.offsets = arrays.offsets;
  // The arrays the model has none of keep what they hold.
  if (arrays.regressionRows != nullptr) record.regressionLoadings = arrays.regressionRows;
  if (arrays.responseStateRows != nullptr) context.model.respStateLoading = arrays.responseStateRows;
  if (arrays.responseStateRegressors != nullptr)
    context.model.respStateAugLoading = arrays.responseStateRegressors;
  if (!made) return noMemory(context);
  if (run.scheme == Scheme::kPlain) return 0;
  for (int32_t i = 0; i < run.n; ++i) {
    SspModelDecl& model = context.decls.modelDecls[i];
    model.startValues = nullptr;
    const bool start = (run.scheme == Scheme::kFlow ? context.decls.flowModelCount > 0
                                                    : context.decls.lagFormResponseCount > 0) &&
                       sspKeepsStartSeries(run.scheme, model);
    if (start) {
      model.startValues = byDoubles(context, context.data.nObs);
      if (model.startValues == nullptr) return noMemory(context);
    }
  }
  return 0;
}

// The START series of the flow (or accumulated) MODELs the arrays were made for.
std::vector<SspStartSeries<HostProgramSymbol>> startSeries(const SspContext& context) {
  std::vector<SspStartSeries<HostProgramSymbol>> series;
  for (int32_t i = 0; i < context.decls.modelCount; ++i) {
    const SspModelDecl& model = context.decls.modelDecls[i];
    if (model.startValues != nullptr && model.startVariable != nullptr)
      series.push_back({model.startVariable, model.startValues});
  }
  return series;
}

// The used blocks whose fixed transition carries their W columns and state input, by the rule
// both paths share over the declarations' STATE records.
std::vector<SspCarriedBlockView> carriedBlocks(const SspContext& context) {
  return sspCarriedBlocks(
      context.decls.stateDecls, context.decls.stateDeclCount, context.model.stateDim,
      modelInputs(context), [](const SspStateDecl& state) {
        return SspCarriedTransition{.form = state.tForm,
                                    .fixed = state.tValuesFixed != 0,
                                    .values = state.tValues,
                                    .parameterFree = state.transitionParameterFree != 0};
      });
}

// The time points' first rows: the data loading's table with ID values and a time pattern,
// else one row per time point.
SspCarriedPoints carriedPoints(const EvalRun& run) {
  const SspTimePattern* pattern = run.record->timePattern;
  const SspContext& context = run.context;
  if (pattern == nullptr || !sspHasIdValues(context) || context.data.timeStartObs == nullptr)
    return {nullptr, 0};
  return {context.data.timeStartObs, pattern->timePoints};
}

// The main path's part of the shared pass over the rows: the compiled program for an
// observation (its ID value and text, the gap before it), the messages of what stopped, the
// group's pool.
class MainRowHooks final : public SspObservationRowHooks<HostProgramSymbol> {
 public:
  explicit MainRowHooks(EvalRun& run) : run_(run) {}
  int32_t runRow(int32_t t) override {
    SspContext& context = run_.context;
    const SspCompilerRef& compiler = run_.compiler;
    compiler.ops->newObs(compiler.compiler);
    sspPlaceObservation(context, t);
    sspPlaceGapBeforeRow(context, t);
    HostRunResult result{};
    compiler.ops->run(compiler.compiler, &result);
    if (result.status != 0) compiler.ops->reportRunError(compiler.compiler, result.status);
    return result.status;
  }
  int32_t failed(const SspTermFailure<HostProgramSymbol>& failure) override {
    return reported(run_.context, failure);
  }
  double* carriedRows(int64_t doubles) override { return byDoubles(run_.context, doubles); }
  int32_t noMemory() override { return ssm::noMemory(run_.context); }
  int32_t refusedStart(const SspStartSeries<HostProgramSymbol>& refused, int32_t result) override {
    sspMessage(run_.context.host, kProcError, kMsgBadStart, {sspSymbolName(refused.variable)});
    return result;
  }

 private:
  EvalRun& run_;
};

int32_t evaluate(SspContext& context, const SspFilterRecords& records,
                 const SspCompilerRef& compiler, Scheme scheme) {
  EvalRun run{context, compiler, scheme, 0, 0, 0, 0, 0, nullptr, {}, {}, {}};
  run.m = context.model.stateDim;
  run.d = context.model.augDim;
  run.n = context.decls.modelCount;
  run.baseWidth = context.model.baseStateDim;
  run.augWidth = context.model.responseStateRegCount;
  run.record = records.observation;
  if (run.record == nullptr || context.data.fsModelArrayB == nullptr) return kSspEvalFailed;
  if (const int32_t status = allocateArrays(run); status != 0) return status;
  for (int32_t i = 0; i < run.n; ++i) run.terms.push_back(describeModel(context, scheme, i));
  run.inputs = describeInputs(context);
  run.starts = startSeries(context);
  std::fill(context.data.fsModelArrayB, context.data.fsModelArrayB + run.n, 0);
  SspObservationRecord& record = *run.record;
  SspObservationRowPass<HostProgramSymbol, double* (*)(const HostProgramSymbol*)> pass{
      .scheme = scheme,
      .shape = {run.m, run.d, run.augWidth},
      .rows = context.data.nObs,
      .responses = run.n,
      .valueOf = sspHeldValue,
      .terms = &run.terms,
      .inputs = &run.inputs,
      .starts = &run.starts,
      .carried = scheme == Scheme::kPlain ? carriedBlocks(context)
                                          : std::vector<SspCarriedBlockView>{},
      .points = carriedPoints(run),
      .arrays = {.responses = record.responses,
                 .stateRows = record.stateLoadings,
                 .regressionRows = record.regressionLoadings,
                 .responseStateRows = context.model.respStateLoading,
                 .responseStateWidth = run.baseWidth,
                 .responseStateRegressors = context.model.respStateAugLoading,
                 .inducedMissing = context.data.fsModelArrayB,
                 .offsets = record.offsets,
                 .variances = record.variances,
                 .initialInput = context.model.initialState,
                 .initialCross = context.model.loadedAugMatrix}};
  MainRowHooks hooks(run);
  return sspEvaluateObservationRows(pass, hooks, &record.carriedRows, &record.carriedWidth);
}

// The loading derivative arrays of the PARMS parameters that enter COMP coefficients.
int32_t allocateDerivativeArrays(SspContext& context, const SspFilterRecords& records) {
  SspObservationRecord& record = *records.observation;
  record.parmCount = 0;
  record.derivLoadings = record.derivLoadingsSecond = record.derivWork = nullptr;
  if (context.model.obsEqDerivUsed == 0) return 0;
  const int32_t p = context.model.totalParmCount;
  // The pointer arrays live for the step (the front end normally makes them); the arrays they
  // point to are the BY group's and are set again for every group.
  if (context.model.derivGradient == nullptr) {
    context.model.derivGradient = rtPoolArray<double*>(context.stepPool, 2 * int64_t{p});
    if (context.model.derivGradient == nullptr) return noMemory(context);
  }
  if (context.model.derivWork == nullptr) {
    context.model.derivWork = rtPoolArray<double*>(context.stepPool, 5 * int64_t{p});
    if (context.model.derivWork == nullptr) return noMemory(context);
  }
  std::fill(context.model.derivGradient, context.model.derivGradient + p, nullptr);
  std::fill(context.model.derivWork, context.model.derivWork + 5 * int64_t{p}, nullptr);
  record.parmCount = p;
  record.derivLoadings = context.model.derivGradient;
  record.derivLoadingsSecond = context.model.derivGradient + p;
  record.derivWork = context.model.derivWork;
  const int64_t values = int64_t{context.data.nObs} * context.decls.modelCount;
  const int64_t v =
      records.timePattern != nullptr ? records.timePattern->maxPerPoint : context.decls.modelCount;
  const int64_t m = context.model.stateDim, d = context.model.augDim;
  for (int32_t j = 0; j < context.decls.parmSymbols.count && j < p; ++j) {
    if (records.parmCompCoefCount == nullptr || records.parmCompCoefCount(context, j) <= 0)
      continue;
    double** work = context.model.derivWork + 5 * int64_t{j};
    context.model.derivGradient[j] = byDoubles(context, m * values);
    work[0] = byDoubles(context, v);
    work[1] = byDoubles(context, v);
    work[2] = byDoubles(context, m * v);
    work[3] = byDoubles(context, d * v);
    work[4] = context.model.modelMarginalLik != 0 ? byDoubles(context, d * v) : nullptr;
    if (context.model.derivGradient[j] == nullptr || work[0] == nullptr || work[1] == nullptr ||
        work[2] == nullptr || work[3] == nullptr ||
        (context.model.modelMarginalLik != 0 && work[4] == nullptr))
      return noMemory(context);
  }
  return 0;
}

SspCompilerRef compilerOf(const SspContext& context) {
  return SspCompilerRef{context.compiler, context.compilerOps};
}

}  // namespace

void sspFillElementRow(const SspTrendDecl& trend, double* row) {
  const int32_t series = std::max(trend.seriesCount, 1);
  std::vector<double> coefficients(static_cast<size_t>(series));
  sspTrendCrossValues(trend.crossSymbols.items, trend.crossSymbols.count, trend.seriesCount,
                      coefficients.data(), sspHeldValue);
  writeTrendLoading(trend, coefficients.data(), row + trend.firstStateIndex);
}

void sspPlaceObservationText(SspContext& context, int32_t observation) {
  if (context.data.loadedText == nullptr || context.data.inputText == nullptr || observation < 0 ||
      observation >= context.data.nObs)
    return;
  std::memcpy(context.data.inputText,
              context.data.loadedText + int64_t{observation} * context.data.inputTextBytes,
              static_cast<size_t>(context.data.inputTextBytes));
}

void sspPlaceObservation(SspContext& context, int32_t observation) {
  const int32_t v = context.data.loadedNumCount;
  sspPlaceObservationText(context, observation);
  if (context.data.loadedValues == nullptr || observation < 0 || observation >= context.data.nObs)
    return;
  const double* row = context.data.loadedValues + int64_t{observation} * v;
  const bool withId = context.decls.idCount > 0 && context.data.idValues != nullptr;
  if (context.data.inputValues != nullptr) {
    std::copy(row, row + v, context.data.inputValues);
    if (withId) context.data.inputValues[v] = context.data.idValues[observation];
    return;
  }
  for (int32_t j = 0; j < context.data.inputVarList.count; ++j) {
    HostProgramSymbol* symbol = context.data.inputVarList.items[j];
    if (symbol == nullptr || symbol->value == nullptr) continue;
    *symbol->value = j < v ? row[j] : (withId ? context.data.idValues[observation] : kRtMissing);
  }
}

void sspCopyItemValues(const SspContext& context, const SspCompDecl& comp, double* stateRow,
                       int32_t m, double* regressionRow, int32_t k) {
  SspCompLoading loading;
  loading.width = comp.blockWidth;
  if (comp.isTrend != 0) {
    loading.first = context.decls.trendDecls[comp.blockIndex].firstStateIndex;
  } else {
    const SspStateDecl& state = context.decls.stateDecls[comp.blockIndex];
    loading.width = state.width;
    loading.inRegression = state.noStateElements != 0;
    loading.first = loading.inRegression ? state.firstAugmentationColumn : state.firstStateIndex;
  }
  loading.values = comp.coefficientValues;
  loading.symbolCount = comp.coefficientSymbols.count;
  loading.source = &comp;
  loading.symbolValues = [](const void* source, double* out) {
    const auto& c = *static_cast<const SspCompDecl*>(source);
    sspFetchSymbolValues(c.coefficientSymbols.items, c.coefficientSymbols.count, out);
  };
  sspWriteCompLoading(loading, stateRow, m, regressionRow, k);
}

int32_t sspEvalObsPlain(SspContext& context, const SspFilterRecords& records,
                        const SspCompilerRef& compiler) {
  return evaluate(context, records, compiler, Scheme::kPlain);
}

int32_t sspEvalObsFlow(SspContext& context, const SspFilterRecords& records,
                       const SspCompilerRef& compiler) {
  return evaluate(context, records, compiler, Scheme::kFlow);
}

int32_t sspEvalObsDeplag(SspContext& context, const SspFilterRecords& records,
                         const SspCompilerRef& compiler) {
  return evaluate(context, records, compiler, Scheme::kDeplag);
}

int32_t sspEvalProgramPerObs(SspContext& context, const SspFilterRecords& records) {
  if (records.observation == nullptr) return kSspEvalFailed;
  SspObservationRecord& record = *records.observation;
  const int32_t m = context.model.stateDim, d = context.model.augDim, n = context.decls.modelCount;
  record.timePattern = records.timePattern;
  record.stateDim = m;
  record.augDim = d;
  // A model of regressors alone has diffuse elements but no state: its diffuse loading is empty.
  if ((m >= 1 && context.model.initialState == nullptr) ||
      (m >= 1 && d >= 1 && context.model.diffuseLoading == nullptr))
    return kSspEvalFailed;

  // Responses: the first n loaded values of every observation.
  const int64_t values = int64_t{context.data.nObs} * n;
  record.responses = byDoubles(context, values);
  if (record.responses == nullptr) return noMemory(context);
  // The per-MODEL counts and summaries live for the step when the front end has not made them.
  if (context.data.fsModelArrayA == nullptr)
    context.data.fsModelArrayA = rtPoolArray<int32_t>(context.stepPool, n);
  if (context.data.fsModelArrayB == nullptr)
    context.data.fsModelArrayB = rtPoolArray<int32_t>(context.stepPool, n);
  if (context.data.fsModelRecords == nullptr)
    context.data.fsModelRecords = rtPoolArray<SeriesSummary>(context.stepPool, n);
  if (context.data.fsModelArrayA == nullptr || context.data.fsModelArrayB == nullptr ||
      context.data.fsModelRecords == nullptr)
    return noMemory(context);
  auto* summaries = static_cast<SeriesSummary*>(context.data.fsModelRecords);
  std::fill(context.data.fsModelArrayA, context.data.fsModelArrayA + n, 0);
  std::fill(summaries, summaries + n, SeriesSummary{});
  sspCopyResponses({context.data.loadedValues, context.data.loadedNumCount, context.data.nObs, n},
                   record.responses, context.data.fsModelArrayA);

  const SspCompilerRef compiler = compilerOf(context);
  int32_t status = 0;
  switch (
      sspObservationSchemeOf(context.decls.modelDecls, n, context.decls.deplagIndexedCount > 0)) {
    case Scheme::kDeplag:
      status = sspEvalObsDeplag(context, records, compiler);
      break;
    case Scheme::kFlow:
      status = sspEvalObsFlow(context, records, compiler);
      break;
    case Scheme::kPlain:
      status = sspEvalObsPlain(context, records, compiler);
      break;
  }
  if (status != 0) return status;

  sspSummariseResponses(record.responses, context.data.nObs, n, summaries);
  record.responsesReady = 1;
  record.loadingsReady = 1;

  status = allocateDerivativeArrays(context, records);
  if (status != 0) return status;
  if (context.model.loadedAugCount > 0 && records.input != nullptr) {
    records.input->loadedAugMatrix = context.model.loadedAugMatrix;
    records.input->stateDim = m;
    records.input->augDim = d;
  }
  return 0;
}

}  // namespace ssm
