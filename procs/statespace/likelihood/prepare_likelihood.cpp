// sspPrepareLikelihood: the per-observation refresh of the observation side before a filter
// pass. The arrays were laid out by the per-observation evaluation when the BY group was
// loaded; here only the values that the parameters can move are written again: the COMP
// coefficients of state blocks and the TREND loadings given by program symbols, the observation
// variances, and for the gradient their derivatives and the derivative loading rows. The pass is
// the one both run paths share (model/observation_refresh.h); this path gives it its terms, its
// program run with its checks, its variances and derivative rows.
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
#include "procs/statespace/model/observation_refresh.h"
#include "procs/statespace/model/observation_routing.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/time_points.h"
#include "procs/statespace/model/trend_loading.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

using Terms = SspRefreshedResponse<HostProgramSymbol>;

SspTermSymbols<HostProgramSymbol> symbolsOf(const SspSymbolList& list) {
  return {list.items, list.count};
}

// MODEL i's terms the refresh rewrites: the COMP coefficients that program symbols give, for
// blocks with state elements (a block without them enters through the offset and the
// regression columns, which the parameters do not move), and the TREND loadings they give.
Terms describeModel(const SspContext& c, int32_t i) {
  const SspModelDecl& model = c.decls.modelDecls[i];
  Terms terms;
  terms.roles = sspResponseRolesOf(model, c.decls.deplagIndex, i, c.decls.deplagIndexedCount > 0);
  for (int32_t t = 0; t < model.compTermCount; ++t) {
    const SspCompDecl& comp = c.decls.compDecls[model.compTerms[t]];
    if (comp.isTrend != 0 || comp.noStateCopy != 0 || comp.coefficientsParameterFree != 0) continue;
    const SspStateDecl& state = c.decls.stateDecls[comp.blockIndex];
    terms.comps.push_back(sspRefreshedCompOf<HostProgramSymbol>(comp, state, symbolsOf));
  }
  for (int32_t t = 0; t < model.trendTermCount; ++t) {
    const SspTrendDecl& trend = c.decls.trendDecls[model.trendTerms[t]];
    terms.trends.push_back(
        sspRefreshedTrendOf<HostProgramSymbol>(trend, trend.armaTerms, symbolsOf));
  }
  return terms;
}

// The observation variance of value k (MODEL i) and its derivatives by the irregular's own
// variance parameter and by the PARMS parameters the variance is computed from. `unitRow`
// receives the parameter row whose work vector got 1 at k, or -1.
int32_t refreshVariance(SspContext& c, SspObservationRecord& record, int32_t i, int32_t observation,
                        int64_t k, int32_t* unitRow) {
  *unitRow = -1;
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
        return sspReportMissingValue(c, symbol, irreg.name, observation);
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
  record.variances[k] = variance;
  return 0;
}

// Whether the values of MODEL i take nothing from the program but the observation variance:
// no COMP coefficient or TREND loading given by symbols, no derivative loading rows and no
// variance computed from PARMS parameters. With the program run once per pass, every later
// observation then gets the first one's variance and unit derivative.
bool varianceOnly(const SspContext& c, const SspObservationRecord& record, const Terms& terms,
                  int32_t i) {
  const SspModelDecl& model = c.decls.modelDecls[i];
  if (record.derivLoadings != nullptr) return false;
  for (const SspRefreshedComp<HostProgramSymbol>& comp : terms.comps)
    if (comp.symbols.count > 0) return false;
  for (const SspRefreshedTrend<HostProgramSymbol>& trend : terms.trends)
    if (trend.crossSymbols.count > 0) return false;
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
      return sspReportMissingValue(c, missing.symbol, missing.item, i);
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

// The main path's part of the shared refresh: the compiled program's run with its checks, the
// messages, the variances with their derivatives and the derivative loading rows; with the
// program run once per pass and nothing but the variances taken from it, the rows after the
// first get its values.
class MainRefresh final : public SspRefreshHooks<HostProgramSymbol> {
 public:
  MainRefresh(SspContext& c, SspObservationRecord& record, int32_t rows, bool repeatsFirst)
      : c_(c),
        record_(record),
        rows_(rows),
        responses_(c.decls.modelCount),
        repeatsFirst_(repeatsFirst),
        unitRows_(static_cast<size_t>(c.decls.modelCount), -1) {}

  bool stopsAt(int32_t u) override {
    if (!repeatsFirst_ || u == 0) return false;
    // The program ran for the first observation only: its values stand for every one.
    const int32_t e = responses_;
    for (int32_t j = 0; j < e; ++j) {
      double* variances = record_.variances;
      const double first = variances[j];
      for (int64_t k = int64_t{u} * e + j; k < int64_t{rows_} * e; k += e) variances[k] = first;
      if (unitRows_[j] < 0) continue;
      double* unit = c_.estimation.rowWorkVectors[unitRows_[j]];
      for (int64_t k = int64_t{u} * e + j; k < int64_t{rows_} * e; k += e) unit[k] = 1.0;
    }
    return true;
  }
  int32_t runRow(int32_t u) override { return runProgram(c_, u); }
  int32_t missing(const SspRefreshMissing<HostProgramSymbol>& missing, int32_t u) override {
    return sspReportMissingValue(c_, missing.symbol, missing.item, u);
  }
  int32_t variance(int32_t i, int32_t u, int64_t k) override {
    return refreshVariance(c_, record_, i, u, k, &unitRows_[static_cast<size_t>(i)]);
  }
  void afterValue(int32_t i, int64_t k) override {
    likelihood::writeLoadingDerivatives(c_, record_, i, k);
  }
  void startCarried() override { startCarriedStates(c_, record_); }

 private:
  SspContext& c_;
  SspObservationRecord& record_;
  int32_t rows_, responses_;
  bool repeatsFirst_;
  std::vector<int32_t> unitRows_;
};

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
  const int32_t e = c.decls.modelCount;
  std::vector<Terms> terms;
  for (int32_t j = 0; j < e; ++j) terms.push_back(describeModel(c, j));
  bool repeatsFirst = runs == SspProgramRunMode::kOncePerPass;
  for (int32_t j = 0; j < e && repeatsFirst; ++j) repeatsFirst = varianceOnly(c, *record, terms[j], j);
  const SspRefreshPass<HostProgramSymbol, double* (*)(const HostProgramSymbol*)> pass{
      .rows = n,
      .responses = e,
      .stateRows = record->stateLoadings,
      .stateDim = c.model.stateDim,
      .responseStateRows = c.model.respStateLoading,
      .responseStateWidth = c.model.baseStateDim,
      .everyRow = runs == SspProgramRunMode::kEveryObservation,
      .valueOf = sspHeldValue,
      .terms = &terms};
  MainRefresh hooks(c, *record, n, repeatsFirst);
  return sspRefreshObservations(pass, hooks);
}

}  // namespace ssm
