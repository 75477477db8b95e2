// Work areas of the stored-model path's ARMA series, laid out as the TREND statement laid out
// the main path's.
#include "procs/statespace/ssm_run_arma_blocks.h"

#include "procs/common/procedure_frame.h"
#include "procs/statespace/ssm_arma_trend.h"
#include "procs/statespace/ssm_run_model.h"

namespace ssm {

int32_t sspRunArmaBlocksPrepare(SspModelPart& model, HostPool* pool) {
  if (pool == nullptr) return kSspRunEvalNoMemory;
  SspStepAlloc arena(pool);
  try {
    for (int32_t i = 0; i < model.trendCount && model.trendRecords != nullptr; ++i) {
      SspTrend& trend = model.trendRecords[i];
      if (trend.kind != kSspTrendArma || trend.series == nullptr) continue;
      for (int32_t s = 0; s < trend.seriesCount; ++s) sspArmaWorkSize(trend.series[s].term, arena);
    }
  } catch (const procs::ProcStepEnd&) {
    // The arena ends the step on a failed allocation; this path reports a status instead.
    return kSspRunEvalNoMemory;
  }
  return 0;
}

}  // namespace ssm
