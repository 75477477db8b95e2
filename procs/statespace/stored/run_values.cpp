// Program values of the stored-model path, the missing-value search and the cycle defaults.
#include "procs/statespace/stored/run_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "procs/statespace/model/cycle_default_periods.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pools.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// The first symbol of `symbols` (count of them) whose value is missing, or null.
SspExeSymbol* firstMissing(SspExeSymbol* const* symbols, int32_t count, KinbexProgram* program) {
  for (int32_t k = 0; k < count; ++k)
    if (symbols[k] != nullptr && rtIsMissing(*SspProgramValues{program}(symbols[k])))
      return symbols[k];
  return nullptr;
}

bool found(SspMissingFind& find, int32_t kind, SspExeSymbol* item, SspExeSymbol* symbol) {
  if (symbol == nullptr) return false;
  find = SspMissingFind{kind, item, symbol};
  return true;
}

bool missingInList(SspMissingFind& find, int32_t kind, SspExeSymbol* item, const SspExeList& list,
                   KinbexProgram* program) {
  return found(find, kind, item, firstMissing(list.entries, list.count, program));
}

bool missingInBlock(const SspElement& block, SspMissingFind& find, KinbexProgram* program) {
  SspExeSymbol* name = block.name;
  // The transition: the listed sparse positions, or every entry of a transition that varies.
  if (block.transitionSparseSymbols.count > 0) {
    if (missingInList(find, kSspMissingTransition, name, block.transitionSparseSymbols, program))
      return true;
  } else if (block.transitionConstant == 0 &&
             missingInList(find, kSspMissingTransition, name, block.transition.symbols, program)) {
    return true;
  }
  if (block.covariancesConstant == 0) {
    if (missingInList(find, kSspMissingCov, name, block.cov.symbols, program) ||
        missingInList(find, kSspMissingCov1, name, block.cov1.symbols, program) ||
        missingInList(find, kSspMissingCov, name, block.slopeCov.symbols, program))
      return true;
  }
  // A state input given by symbols moves with the observations, as the main path's search
  // knows: left missing, the filter would carry it into the state without a word.
  const bool inputSymbols = block.sinputCount > 0 && block.sinputValues == nullptr;
  return missingInList(find, kSspMissingOther, name, block.a1Symbols, program) ||
         (inputSymbols &&
          missingInList(find, kSspMissingOther, name, block.sinputSymbols, program)) ||
         missingInList(find, kSspMissingOther, name, block.wSymbols, program);
}

}  // namespace

int32_t sspEvalProgram(SspRunModel& run) {
  sspPlaceRunRow(run, 0);
  double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
  SspRunOnceResult result;
  const int32_t status = sspProgramRunOnce(run.inputBuffer, parameters, run.program, 1, 1, result);
  run.programStatus = status;
  if (status != 0) return status;
  return result.stopped != 0 ? 1 : 0;
}

int32_t sspFindMissingSymbol(const SspModelPart& model, SspMissingFind& find,
                             KinbexProgram* program) {
  find = SspMissingFind{};
  for (int32_t b = 0; b < model.stateCount; ++b) {
    const SspElement& block = model.stateRecords[b];
    if (block.used != 0 && missingInBlock(block, find, program)) return 1;
  }
  for (int32_t c = 0; c < model.compCount; ++c) {
    const SspCompItem& comp = model.compRecords[c];
    if (missingInList(find, kSspMissingComp, comp.name, comp.coefficientSymbols, program)) return 1;
  }
  for (int32_t i = 0; i < model.irregCount; ++i) {
    const SspIrregular& irreg = model.irregRecords[i];
    if (irreg.used == 0 || irreg.varianceSymbol == nullptr) continue;
    SspExeSymbol* symbol = irreg.varianceSymbol;
    if (found(find, kSspMissingVariance, irreg.name, firstMissing(&symbol, 1, program))) return 1;
  }
  for (int32_t t = 0; t < model.trendCount; ++t) {
    const SspTrend& trend = model.trendRecords[t];
    if (trend.symbolSwitch == 0) continue;
    SspExeSymbol* slots[3] = {trend.variance.symbol, trend.slopeVariance.symbol,
                              trend.damping.symbol};
    if (found(find, kSspMissingVariance, trend.name, firstMissing(slots, 3, program))) return 1;
  }
  return 0;
}

void sspDefaultCyclePeriods(SspRunModel& run) {
  SspModelPart& model = run.model;
  if (model.cycleCount == 0) return;
  // Where the system builder reads the period: the program symbol, the model's parameter, or
  // the block's own value.
  const auto periodOf = [&](SspElement& block) -> double* {
    if (block.periodSymbol != nullptr)
      return run.program != nullptr ? SspProgramValues{run.program}(block.periodSymbol) : nullptr;
    if (block.periodParm >= 0 && block.periodParm < model.parmCount && model.parmValues != nullptr)
      return model.parmValues + block.periodParm;
    return &block.periodValue;
  };
  sspSetDefaultCyclePeriods(model.stateRecords, model.stateCount, model.cycleCount,
                            sspTimeSpan(run.data.timeCount, run.data.gaps, run.data.commonGap),
                            periodOf);
}

int32_t sspCheckResponsesB(const SspRunModel& run, ProcHost* host) {
  const SspModelPart& model = run.model;
  SspResponseCheckView view;
  // The group's spacing mode and spacings, which the time set-up wrote into the ID record.
  view.spacingMode = run.idInfo.continuous;
  view.minSpacing = run.idInfo.minSpacing;
  view.maxSpacing = run.idInfo.maxSpacing;
  // The run model holds the DEPLAG declarations the lag index took in.
  if (model.deplagCount > 0 && model.deplagRecords != nullptr) {
    view.deplag = true;
    view.deplagName = sspRunSymbolName(model.deplagRecords[0].name);
  }
  for (int32_t i = 0; i < model.responseCount && model.responses != nullptr; ++i)
    if (model.responses[i].distribute != 0 || model.responses[i].accumulate != 0)
      view.flowModel = true;
  for (int32_t t = 0; t < model.trendCount; ++t)
    view.trends.push_back({model.trendRecords[t].kind, model.trendRecords[t].used != 0, false});
  for (int32_t b = 0; b < model.stateCount; ++b) {
    const SspElement& block = model.stateRecords[b];
    view.states.push_back({block.kind, block.used != 0, block.continuousTime != 0});
  }
  return sspCheckGroupResponses(host, view);
}

void sspMarkProgrammedBlocks(SspModelPart& model) {
  model.derivMode = SspDerivMode::kNoParameters;
  if (model.parmCount == 0) return;
  for (int32_t j = 0; j < model.namedParmCount && model.namedParmRecords != nullptr; ++j) {
    SspNamedParm& record = model.namedParmRecords[j];
    const bool response =
        record.response.count > 0 &&
        (record.irreg.count > 0 || model.irregResponseCount != model.responseCount ||
         model.crossDerivative != 0);
    if (record.transition.count > 0 || response) record.active = 1;
  }
  // A built-in parameter in T (its role is its derivative kind: 1 T only, 2 T and the
  // covariances) moves the filter's transition, which no covariance score covers.
  for (int32_t k = 0; k < model.unnamedParmCount && model.unnamedParmRecords != nullptr; ++k) {
    SspBuiltinParm& parm = model.unnamedParmRecords[k];
    if (parm.derivativeSwitch != 0 || parm.role != 0) parm.active = 1;
  }
  model.derivMode = model.derivModeCount > 0 ? SspDerivMode::kLoadingParameters
                                               : SspDerivMode::kNoLoadingParameters;
}

int32_t sspMaxNameLength(const SspExeList& list) {
  int32_t longest = 0;
  for (int32_t k = 0; k < list.count; ++k)
    if (list.entries[k] != nullptr) longest = std::max<int32_t>(longest, list.entries[k]->length);
  return longest;
}

int64_t sspSumBlockWidthsB(const SspRunModel& run, int32_t n) {
  if (n < 1) return 0;
  if (run.data.blockWidths == nullptr) return int64_t{n} * run.data.commonBlockWidth;
  int64_t sum = 0;
  for (int32_t t = 0; t < n; ++t) sum += run.data.blockWidths[t];
  return sum;
}

}  // namespace ssm
