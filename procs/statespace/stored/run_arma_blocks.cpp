// Work areas of the stored-model path's ARMA series, laid out as the TREND statement laid out
// the main path's.
#include "procs/statespace/stored/run_arma_blocks.h"

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/trend_entries.h"

namespace ssm {

int32_t sspRunArmaBlocksPrepare(SspModelPart& model, HostPool* pool) {
  if (pool == nullptr) return kSspRunEvalNoMemory;
  for (int32_t i = 0; i < model.trendCount && model.trendRecords != nullptr; ++i)
    if (sspArimaSeriesWork(model.trendRecords[i], pool) != 0) return kSspRunEvalNoMemory;
  return 0;
}

}  // namespace ssm
