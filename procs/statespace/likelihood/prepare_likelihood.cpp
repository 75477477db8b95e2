// sspPrepareLikelihood: the per-observation refresh of the observation side before a filter
// pass. The arrays were laid out by the per-observation evaluation when the BY group was
// loaded; here only the values that the parameters can move are written again: the COMP
// coefficients of state blocks and the TREND loadings given by program symbols, the observation
// variances, and for the gradient their derivatives and the derivative loading rows.
#include "procs/statespace/likelihood/prepare_likelihood.h"

#include <algorithm>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/likelihood/prepare_likelihood_parts.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/observation_routing.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/time_points.h"
#include "procs/statespace/model/trend_loading.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// What one refresh pass works with.
struct Refresh {
  SspContext& context;
  SspObservationRecord& record;
  int32_t m = 0, d = 0, e = 0;
  std::vector<double> values;  // one COMP's or TREND's coefficients
};

int32_t missingValue(SspContext& context, const HostProgramSymbol* symbol,
                     const HostProgramSymbol* item, int32_t observation) {
  return sspReportMissingValue(context, symbol, item, observation);
}

bool lagged(const SspContext& context, int32_t i) {
  return context.decls.deplagIndex != nullptr && context.decls.deplagIndex->takesPart != nullptr &&
         context.decls.deplagIndex->takesPart[i] != 0;
}

using Rows = SspRefreshedRows;

// MODEL i's rows of value k: of the filter's loadings and of the response-state loadings.
Rows rowsOf(const Refresh& r, int32_t i, int64_t k) {
  const SspContext& c = r.context;
  const SspModelDecl& model = c.decls.modelDecls[i];
  const SspResponseRoles roles{model.distribute != 0, model.accumulate != 0,
                               c.decls.deplagIndexedCount > 0 && lagged(c, i)};
  double* responseState = c.model.respStateLoading != nullptr && c.model.baseStateDim > 0
                              ? c.model.respStateLoading + k * c.model.baseStateDim
                              : nullptr;
  return sspRefreshedRows(roles, r.record.stateLoadings + k * r.m, responseState);
}

SspTermSymbols<HostProgramSymbol> symbolsOf(const SspSymbolList& list) {
  return {list.items, list.count};
}

// The first missing value of a refresh, told of; 0 without one.
int32_t reported(Refresh& r, const SspRefreshMissing<HostProgramSymbol>& missing,
                 int32_t observation) {
  return missing.found() ? missingValue(r.context, missing.symbol, missing.item, observation) : 0;
}

// The COMP coefficients of MODEL i that program symbols give, for blocks with state elements
// (a block without them enters through the offset and the regression columns, which the
// parameters do not move).
int32_t refreshComps(Refresh& r, int32_t i, int32_t observation, const Rows& rows) {
  SspContext& c = r.context;
  const SspModelDecl& model = c.decls.modelDecls[i];
  for (int32_t t = 0; t < model.compTermCount; ++t) {
    const SspCompDecl& comp = c.decls.compDecls[model.compTerms[t]];
    if (comp.isTrend != 0 || comp.noStateCopy != 0 || comp.coefficientsParameterFree != 0) continue;
    const SspStateDecl& state = c.decls.stateDecls[comp.blockIndex];
    const SspRefreshedComp<HostProgramSymbol> view{
        symbolsOf(comp.coefficientSymbols), state.firstStateIndex, state.width, comp.name};
    if (const int32_t status =
            reported(r, sspRefreshComp(view, rows, r.m, sspHeldValue, r.values), observation))
      return status;
  }
  return 0;
}

// The TREND loadings of MODEL i that program symbols give.
int32_t refreshTrends(Refresh& r, int32_t i, int32_t observation, const Rows& rows) {
  SspContext& c = r.context;
  const SspModelDecl& model = c.decls.modelDecls[i];
  for (int32_t t = 0; t < model.trendTermCount; ++t) {
    const SspTrendDecl& trend = c.decls.trendDecls[model.trendTerms[t]];
    const SspRefreshedTrend<HostProgramSymbol> view{
        {trend.kind, trend.seriesCount, trend.order, trend.armaTerms},
        symbolsOf(trend.crossSymbols),
        trend.firstStateIndex,
        trend.width,
        trend.name};
    if (const int32_t status =
            reported(r, sspRefreshTrend(view, rows, r.m, sspHeldValue, r.values), observation))
      return status;
  }
  return 0;
}

// The observation variance of value k (MODEL i) and its derivatives by the irregular's own
// variance parameter and by the PARMS parameters the variance is computed from. `unitRow`
// receives the parameter row whose work vector got 1 at k, or -1.
int32_t refreshVariance(Refresh& r, int32_t i, int32_t observation, int64_t k, int32_t* unitRow) {
  *unitRow = -1;
  SspContext& c = r.context;
  const SspModelDecl& model = c.decls.modelDecls[i];
  double variance = 0.0;
  if (model.irregTermCount > 0 && model.irregTerm >= 0 &&
      model.irregTerm < c.decls.irregDeclCount) {
    const SspIrregDecl& irreg = c.decls.irregDecls[model.irregTerm];
    const SspIrregularVarianceSource source{
        irreg.used != 0 && irreg.carriedInState == 0,
        irreg.varianceSymbol != nullptr ? irreg.varianceSymbol->value : nullptr,
        irreg.varianceValue};
    if (source.counted) {
      const double value = sspObservationVariance(source);
      if (rtIsMissing(value)) {
        const HostProgramSymbol* symbol =
            irreg.varianceSymbol != nullptr ? irreg.varianceSymbol : irreg.name;
        return missingValue(c, symbol, irreg.name, observation);
      }
      variance += value;
      if (variance < 0.0) return kSspPrepareNegativeVariance;
      const int32_t row = sspIrregVarianceRow(c, model.irregTerm);
      if (row >= 0 && row < c.estimation.parmCount && c.estimation.rowWorkVectors != nullptr &&
          c.estimation.rowWorkVectors[row] != nullptr) {
        c.estimation.rowWorkVectors[row][k] = 1.0;
        *unitRow = row;
      }
      likelihood::writeVarianceDerivatives(c, irreg, k);
    }
  }
  r.record.variances[k] = variance;
  return 0;
}

// Whether the values of MODEL i take nothing from the program but the observation variance:
// no COMP coefficient or TREND loading given by symbols, no derivative loading rows and no
// variance computed from PARMS parameters. With the program run once per pass, every later
// observation then gets the first one's variance and unit derivative.
bool varianceOnly(const Refresh& r, int32_t i) {
  const SspContext& c = r.context;
  const SspModelDecl& model = c.decls.modelDecls[i];
  if (r.record.derivLoadings != nullptr) return false;
  for (int32_t t = 0; t < model.compTermCount; ++t) {
    const SspCompDecl& comp = c.decls.compDecls[model.compTerms[t]];
    if (comp.isTrend == 0 && comp.noStateCopy == 0 && comp.coefficientsParameterFree == 0 &&
        comp.coefficientSymbols.count > 0)
      return false;
  }
  for (int32_t t = 0; t < model.trendTermCount; ++t)
    if (c.decls.trendDecls[model.trendTerms[t]].crossSymbols.count > 0) return false;
  if (model.irregTermCount > 0 && model.irregTerm >= 0 &&
      model.irregTerm < c.decls.irregDeclCount) {
    const SspIrregDecl& irreg = c.decls.irregDecls[model.irregTerm];
    if (c.estimation.rowWorkVectors != nullptr && irreg.dependencies[0] != nullptr &&
        irreg.dependencies[1] != nullptr && irreg.dependencyCount > 0)
      return false;
  }
  return true;
}

// A program that raised its error flag with no PARMS parameter to blame: no parameter values
// can mend it, so the evaluation fails. The note names the observation, once per group and not
// after a missing-value note, which already says why the group fails.
int32_t programError(SspContext& c, int32_t observation) {
  if (c.estimation.missingNoteCount == 0) {
    // What the statements computed and where, before the message that names the observation.
    if (c.compilerOps != nullptr && c.compilerOps->reportRunError != nullptr)
      c.compilerOps->reportRunError(c.compiler, 0);
    sspMessage(c.host, sspEvaluationNoteLevel(c), kMsgProgramError,
               {std::to_string(observation + 1)});
    ++c.estimation.missingNoteCount;
  }
  return kSspPrepareFailed;
}

// The program run of observation i with its checks.
int32_t runProgram(SspContext& c, int32_t i) {
  HostRunResult result{};
  sspPlaceGapBeforeRow(c, i);
  const int32_t status = sspRunProgramAt(c, i, &result);
  if (status != 0) {
    c.estimation.runStatus = status;
    return status;
  }
  if (result.stopped != 0) return kSspPrepareFailed;
  if (c.estimation.missingChecked == 0 || result.errorFlag != 0) {
    const SspMissingValue<HostProgramSymbol> missing = sspFindMissingElement(c);
    c.estimation.runStatus = missing.found() ? 1 : 0;
    c.estimation.missingChecked = 1;
    if (missing.found()) {
      if (c.estimation.missingNoteCount != 0) return kSspPrepareFailed;
      return missingValue(c, missing.symbol, missing.item, i);
    }
    if (result.errorFlag != 0 && c.decls.parmSymbols.count == 0) return programError(c, i);
  }
  return 0;
}

// A response carried in the state starts from its first value when that is not missing (the
// state is diffuse there; the value only centres it).
void startCarriedStates(SspContext& c, const SspObservationRecord& record) {
  if (c.model.initialState == nullptr || record.responses == nullptr) return;
  for (int32_t j = 0; j < c.decls.modelCount; ++j) {
    const SspModelDecl& model = c.decls.modelDecls[j];
    sspStartCarriedState(model.distribute != 0, model.responseStateIndex, record.responses[j],
                         c.model.initialState, c.model.stateDim);
  }
}

}  // namespace

int32_t sspReportMissingValue(SspContext& context, const HostProgramSymbol* symbol,
                              const HostProgramSymbol* item, int32_t observation) {
  sspNoteMissingValue(context, sspSymbolName(symbol), sspSymbolName(item), observation);
  return kSspPrepareFailed;
}

int32_t sspRunProgramAt(SspContext& context, int32_t observation, HostRunResult* result) {
  *result = HostRunResult{};
  const HostCompilerOps* ops = context.compilerOps;
  if (ops == nullptr || context.compiler == nullptr) return 0;
  if (ops->newObs != nullptr) ops->newObs(context.compiler);
  sspPlaceObservation(context, observation);
  if (ops->run != nullptr) ops->run(context.compiler, result);
  return result->status;
}

int32_t sspIrregVarianceRow(const SspContext& c, int32_t irreg) {
  for (int32_t e = 0; e < c.model.elementParmCount && c.model.elementParms != nullptr; ++e) {
    const SspElementParm& parm = c.model.elementParms[e];
    if (parm.ownerKind == kSspOwnerIrreg && parm.ownerIndex == irreg)
      return c.estimation.parmsParmCount + e;
  }
  return -1;
}

int32_t sspPrepareLikelihood(SspContext& context, int32_t outputPass) {
  SspContext& c = context;
  const SspProgramRunMode runs =
      outputPass != 0 ? c.smoothing.outputProgramRunMode : c.estimation.programRunMode;
  if (runs == SspProgramRunMode::kNotAtAll) return 0;
  SspObservationRecord* record = sspFilterRecordsOf(c).observation;
  if (record == nullptr || record->variances == nullptr || record->stateLoadings == nullptr ||
      c.decls.modelCount <= 0)
    return 0;
  const int32_t n = c.data.nObs;
  if (n <= 0) return 0;
  Refresh r{c, *record, c.model.stateDim, c.model.augDim, c.decls.modelCount, {}};
  bool repeatsFirst = runs == SspProgramRunMode::kOncePerPass;
  for (int32_t j = 0; j < r.e && repeatsFirst; ++j) repeatsFirst = varianceOnly(r, j);
  std::vector<int32_t> unitRows(static_cast<size_t>(r.e), -1);
  for (int32_t i = 0; i < n; ++i) {
    if (repeatsFirst && i > 0) {
      // The program ran for the first observation only: its values stand for every one.
      for (int32_t j = 0; j < r.e; ++j) {
        double* variances = record->variances;
        const double first = variances[j];
        for (int64_t k = int64_t{i} * r.e + j; k < int64_t{n} * r.e; k += r.e) variances[k] = first;
        if (unitRows[j] < 0) continue;
        double* unit = c.estimation.rowWorkVectors[unitRows[j]];
        for (int64_t k = int64_t{i} * r.e + j; k < int64_t{n} * r.e; k += r.e) unit[k] = 1.0;
      }
      break;
    }
    if (runs == SspProgramRunMode::kEveryObservation || i == 0) {
      const int32_t status = runProgram(c, i);
      if (status != 0) return status;
    }
    for (int32_t j = 0; j < r.e; ++j) {
      const int64_t k = int64_t{i} * r.e + j;
      const Rows rows = rowsOf(r, j, k);
      int32_t status = refreshComps(r, j, i, rows);
      if (status == 0) status = refreshTrends(r, j, i, rows);
      if (status == 0) status = refreshVariance(r, j, i, k, &unitRows[j]);
      if (status != 0) return status;
      likelihood::writeLoadingDerivatives(c, *record, j, k);
    }
    if (i == 0) startCarriedStates(c, *record);
  }
  return 0;
}

}  // namespace ssm
