// Program values of the stored-model path, its records in the missing-value search and the
// cycle defaults.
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

int32_t sspEvalProgram(SspRunModel& run) {
  sspPlaceRunRow(run, 0);
  double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
  SspRunOnceResult result;
  const int32_t status = sspProgramRunOnce(run.inputBuffer, parameters, run.program, 1, 1, result);
  run.programStatus = status;
  if (status != 0) return status;
  return result.stopped != 0 ? 1 : 0;
}

SspMissingValue<SspExeSymbol> sspFindMissingSymbol(const SspModelPart& model,
                                                   KinbexProgram* program) {
  const SspMissingSearchRecords<SspElement, SspCompItem, SspIrregular, SspTrend> records{
      model.stateRecords, model.stateCount, model.compRecords,  model.compCount,
      model.irregRecords, model.irregCount, model.trendRecords, model.trendCount};
  return sspFindMissingValue<SspExeSymbol>(records, SspProgramValues{program});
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
    if (parm.derivativeSwitch != 0 || parm.place.parmClass != 0) parm.active = 1;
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
