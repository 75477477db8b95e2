// Per-time program evaluation of the stored-model path: the run's terms, program run and
// variances in the refresh both run paths share (model/observation_refresh.h).
#include "procs/statespace/stored/run_program_at_time.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "procs/statespace/frame/evaluation_note.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/observation_refresh.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/model/trend_loading.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_obs_derivs.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

struct Refresh {
  SspRunModel& run;
  const SspProgramAtTimeSetup& setup;
  SspRunObservations& obs;
  int32_t a = 0;
  int32_t time = 0;  // the time point being refreshed
};

using Terms = SspRefreshedResponse<SspExeSymbol>;

// The first missing value of a pass raises the BY group's missing-value counter and stops it;
// the step's log is told which value of which item is missing, and where.
int32_t missingValue(Refresh& r, const SspExeSymbol* symbol, const SspExeSymbol* item) {
  int32_t& counter = r.run.model.groupCounters[0];
  if (counter == 0) counter = 1;
  if (r.setup.context != nullptr)
    sspNoteMissingValue(*r.setup.context, sspSymbolName(symbol), sspSymbolName(item), r.time);
  return kSspAtTimeStopped;
}

SspTermSymbols<SspExeSymbol> symbolsOf(const SspExeList& list) {
  return {list.entries, list.count};
}

// Response i's terms the refresh rewrites: the COMP coefficients that program symbols give, for
// blocks with state elements (a block without them enters through the offset and the
// regression columns, which do not move), and the TREND loadings they give. Coefficients that
// depend on no parameter stay as the element evaluation wrote them, which also turned a row
// with a missing one into a missing response; those that depend on a parameter move with it,
// also when they are the same at every observation.
Terms describeResponse(const SspModelPart& model, int32_t i) {
  const SspResponse& resp = model.responses[i];
  Terms terms;
  terms.roles = sspResponseRolesOf(resp, model.deplagStructure, i, model.deplagCount > 0);
  for (int32_t c = 0; c < resp.compCount; ++c) {
    const SspCompItem& comp = *resp.comps[c];
    if (comp.isTrend != 0 || comp.coefficientsParameterFree != 0) continue;
    if (comp.blockIndex < 0 || comp.blockIndex >= model.stateCount) continue;
    const SspElement& block = model.stateRecords[comp.blockIndex];
    if (block.noStateElements != 0) continue;
    terms.comps.push_back(sspRefreshedCompOf<SspExeSymbol>(comp, block, symbolsOf));
  }
  for (int32_t c = 0; c < resp.trendCount; ++c) {
    const SspTrend& trend = *resp.trends[c];
    terms.trends.push_back(
        sspRefreshedTrendOf<SspExeSymbol>(trend, sspFirstArmaTerm(trend), symbolsOf));
  }
  return terms;
}

// The observation variance of one row: the sum over the response's irregulars that are not
// carried in the state (a MODEL statement names at most one, so this is its variance). The
// layout's record of an irregular holds its given or estimated value.
int32_t refreshVariance(Refresh& r, const SspResponse& resp, int64_t row) {
  const SspModelPart& model = r.run.model;
  double variance = 0.0;
  for (int32_t c = 0; c < resp.irregCount; ++c) {
    const SspIrregular& irreg = *resp.irregs[c];
    const int64_t index = &irreg - model.irregRecords;
    if (index < 0 || index >= model.irregCount) continue;
    const SspLayoutIrregular* placed =
        r.setup.layout != nullptr && r.setup.layout->irregulars != nullptr
            ? &r.setup.layout->irregulars[index]
            : nullptr;
    const SspIrregularVarianceSource source{
        irreg.used != 0 && (placed == nullptr || placed->inState == 0),
        irreg.varianceSymbol != nullptr ? SspProgramValues{r.run.program}(irreg.varianceSymbol)
                                        : nullptr,
        placed != nullptr && placed->value != nullptr ? placed->value : &irreg.varianceValue};
    const double value = sspObservationVariance(source);
    if (rtIsMissing(value))
      return missingValue(r, irreg.varianceSymbol != nullptr ? irreg.varianceSymbol : irreg.name,
                          irreg.name);
    variance += value;
    if (variance < 0.0) return kSspAtTimeNegativeVariance;
  }
  r.obs.variances[row] = variance;
  return 0;
}

// One program run for time point u, with the checks that may end the pass.
int32_t runProgram(Refresh& r, int32_t u, int32_t mode) {
  SspRunModel& run = r.run;
  sspPlaceRunRow(run, u);
  double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
  SspRunOnceResult result;
  const int32_t status = sspProgramRunOnce(run.inputBuffer, parameters, run.program,
                                           mode == 0 ? 1 : 0, u == 0 ? 1 : 0, result);
  run.programStatus = status;
  if (status != 0) return status;
  if (result.stopped != 0) return kSspAtTimeStopped;
  // The check for missing model values runs once per BY group (its flag is the group's second
  // counter, which the drivers clear with the missing-value counter at every group's start),
  // and again after a run that asks for it.
  int32_t& checked = run.model.groupCounters[1];
  if (checked == 0 || result.lookAgain != 0) {
    const SspMissingValue<SspExeSymbol> missing = sspFindMissingSymbol(run.model, run.program);
    run.programStatus = missing.found() ? 1 : 0;
    checked = 1;
    if (missing.found()) {
      run.evalElement = missing.item;
      return missingValue(r, missing.symbol, missing.item);
    }
  }
  if (result.lookAgain != 0 && r.setup.goOnAfterCheck == 0) return kSspAtTimeStopped;
  return 0;
}

// A response carried in the state starts from its first value when that is present.
void startCarriedStates(Refresh& r) {
  const SspModelPart& model = r.run.model;
  double* a1 = r.setup.initialState;
  if (a1 == nullptr) return;
  for (int32_t i = 0; i < model.responseCount; ++i) {
    const SspResponse& resp = model.responses[i];
    sspStartCarriedState(resp.distribute != 0, resp.responseStateIndex, r.obs.responses[i], a1,
                         r.a);
  }
}

// The stored path's part of the shared refresh: the executor's run with its checks, the
// variances from the layout's records, the derivative rows after each time point.
class RunRefresh final : public SspRefreshHooks<SspExeSymbol> {
 public:
  RunRefresh(Refresh& r, int32_t mode) : r_(r), mode_(mode) {}
  int32_t runRow(int32_t u) override {
    r_.time = u;
    return runProgram(r_, u, mode_);
  }
  int32_t missing(const SspRefreshMissing<SspExeSymbol>& missing, int32_t u) override {
    r_.time = u;
    return missingValue(r_, missing.symbol, missing.item);
  }
  int32_t variance(int32_t i, int32_t u, int64_t k) override {
    r_.time = u;
    return refreshVariance(r_, r_.run.model.responses[i], k);
  }
  void afterRow(int32_t u) override { sspWriteObsDerivs(r_.run, r_.obs, r_.setup.layout, u); }
  void startCarried() override { startCarriedStates(r_); }

 private:
  Refresh& r_;
  int32_t mode_;
};

}  // namespace

int32_t sspEvalProgramAtTime(SspRunModel& run, int32_t mode, const SspProgramAtTimeSetup& setup) {
  const int32_t depth = setup.depth[mode != 0 ? 1 : 0];
  if (depth > kSspDepthFirstTime) return 0;
  if (run.observations == nullptr || run.program == nullptr || run.inputBuffer == nullptr)
    return 0;
  SspRunObservations& obs = *run.observations;
  const int32_t R = obs.responseCount;
  if (R <= 0 || obs.stateRows == nullptr || obs.variances == nullptr) return 0;
  Refresh r{run, setup, obs, obs.stateDim, 0};
  sspRewindObsDerivs(obs);
  std::vector<Terms> terms;
  for (int32_t i = 0; i < R; ++i) terms.push_back(describeResponse(run.model, i));
  const SspRefreshPass<SspExeSymbol, SspProgramValues> pass{
      .rows = std::min(obs.timeCount, run.data.rowCount),
      .responses = R,
      .stateRows = obs.stateRows,
      .stateDim = obs.stateDim,
      .responseStateRows = obs.signalRows,
      .responseStateWidth = obs.signalWidth,
      .everyRow = depth == kSspDepthEveryTime,
      .valueOf = SspProgramValues{run.program},
      .terms = &terms};
  RunRefresh hooks(r, mode);
  return sspRefreshObservations(pass, hooks);
}

}  // namespace ssm
