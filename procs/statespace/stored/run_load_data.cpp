// The stored-model BY-group loader: the group's block of values by the loader both paths share
// (sspLoadGroupValues, model/by_group_data.h) into the run's data record.
#include "procs/statespace/stored/run_load_data.h"

#include <algorithm>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/model/time_points.h"

namespace ssm {

int32_t sspLoadInputDataB(SspContext& context, const SspByGroupRows& rows, SspRunModel& run) {
  const bool withId = run.idInfo.variable > 0;
  const int32_t variables = std::max(context.data.inputVarList.count, 0);
  const int32_t columns = withId ? std::max(variables - 1, 0) : variables;

  // The previous group's rows lived in the BY-group pool: none of them is kept.
  SspRunData& data = run.data;
  data.rowCount = 0;
  data.rowWidth = columns;
  data.rows = data.timeValues = data.spacings = nullptr;
  data.idVariable = withId ? 1 : 0;

  SspGroupValues values;
  if (const int32_t status = sspLoadGroupValues(context, rows, withId, run.byPool, &values))
    return status;
  data.rowCount = values.n;
  data.rows = values.rows;
  data.timeValues = values.ids;
  data.spacings = values.spacings;
  return 0;
}

void sspPlaceRunRow(SspRunModel& run, int32_t row) {
  const SspRunData& data = run.data;
  if (run.inputBuffer == nullptr || data.rows == nullptr || row < 0) return;
  const int32_t inputs = run.inputVars.count;
  const int32_t width = std::min(inputs, data.rowWidth);
  std::copy(data.rows + int64_t{row} * data.rowWidth,
            data.rows + int64_t{row} * data.rowWidth + width, run.inputBuffer);
  // The ID variable is a program input like any other: `dam = (date >= ...)` reads it.
  if (data.idVariable != 0 && data.timeValues != nullptr && data.rowWidth < inputs)
    run.inputBuffer[data.rowWidth] = data.timeValues[row];
  if (run.idDeltaUsed != 0)
    run.inputBuffer[inputs] =
        data.idVariable != 0
            ? sspGapBeforeRow(SspRowGaps{data.gaps, data.spacings, data.rowCount}, row)
            : 1.0;
}

}  // namespace ssm
