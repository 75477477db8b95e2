// The stored-model and scoring paths' view of the residual diagnostics.
#include "procs/statespace/stored/run_normality.h"

#include <algorithm>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"

namespace ssm {

// Builds the input the diagnostics writers draw from. The response and row counts are set before
// the shape test, so an early return still carries them, while the manager, the series and the
// names keep their defaults.
SspNormalityInput sspRunNormalityInput(const SspContext& c, const SspRunModel& run) {
  SspNormalityInput in;
  const SspRunResults* r = run.results;
  in.responseCount = run.model.responseCount;
  // The row count takes part in the shape test below: with 3 responses and 100 rows the results
  // must hold exactly 300 values.
  in.rowCount = run.data.rowCount;
  // The writers read R values per observation row; results of another shape give nothing.
  if (r == nullptr || in.rowCount <= 0 || r->valueCount != in.rowCount * in.responseCount)
    return in;
  in.manager = sspOutManager(c);
  in.residual = r->residual;
  in.predictedVariance = r->predictedVariance;
  in.aoEstimate = r->aoEstimate;
  in.aoVariance = r->aoVariance;
  in.responseNames = sspRunResponseNames(run);
  const SspTimeColumnSpec time = sspRunTimeColumnSpec(run);
  if (time.idValues != nullptr) {
    in.idValues = time.idValues;
    in.idHeader = time.header;
    // The clamp turns a negative stored length into an empty name and reads at most 32 characters.
    in.idFormat.assign(run.idInfo.formatName,
                       static_cast<size_t>(std::clamp<int16_t>(run.idInfo.formatLength, 0, 32)));
    in.idFormatWidth = run.idInfo.formatWidth;
  }
  sspNormalityPlotRequests(c.options, in);
  // The offsets array is read at the results' time count, so it must reach that far, and that
  // offset must not pass the stored values. When a test fails, diffusePending keeps its default.
  const SspRunItemModel* items = run.itemValues;
  if (items != nullptr && items->offsets != nullptr && items->timeCount >= r->timeCount &&
      r->timeCount >= 1 && items->offsets[r->timeCount] <= r->valueCount)
    in.diffusePending = sspStillDiffuseAtEnd(r->timeCount, items->offsets, in.responseCount,
                                             r->predictedValue);
  return in;
}

}  // namespace ssm
