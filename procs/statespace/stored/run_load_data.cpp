// The stored-model BY-group loader: checks the group's size before anything is allocated,
// then copies the bound variables' values of each of the group's rows into one block.
#include "procs/statespace/stored/run_load_data.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/model/time_points.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Whether the data set has every row of the group (a host that cannot tell is trusted).
bool rowsPresent(const SspContext& context, const SspByGroupRows& rows) {
  if (rows.firstRow < 0 || rows.rowCount <= 0) return false;
  if (context.host == nullptr || context.host->rowCount == nullptr ||
      context.data.inputData.handle == nullptr)
    return true;
  return rows.firstRow + rows.rowCount <= context.host->rowCount(context.data.inputData.handle);
}

}  // namespace

int32_t sspLoadInputDataB(SspContext& context, const SspByGroupRows& rows, SspRunModel& run) {
  const bool withId = run.idInfo.variable > 0;
  const int32_t variables = std::max(context.data.inputVarList.count, 0);
  const int32_t columns = withId ? std::max(variables - 1, 0) : variables;
  // With an ID: the data values, the time value and its spacing per observation.
  const int32_t perObservation = withId ? columns + 2 : columns;

  // The previous group's rows lived in the BY-group pool: none of them is kept.
  SspRunData& data = run.data;
  data.rowCount = 0;
  data.rowWidth = columns;
  data.rows = data.timeValues = data.spacings = nullptr;
  data.idVariable = withId ? 1 : 0;

  // The size of the group first: an empty group or a block past the limit is refused before
  // any allocation, and the loop below copies exactly the n rows the block was sized for.
  if (!rowsPresent(context, rows)) {
    sspMessage(context.host, kProcError, kMsgNoObservations);
    return kSspLoadNoObservations;
  }
  const int64_t bytes = sspDataBlockBytes(perObservation, rows.rowCount);
  if (!sspDataBlockFits(bytes) || rows.rowCount > INT32_MAX) {
    sspMessage(context.host, kProcError, kMsgGroupNoMemory);
    return kSspLoadBlockTooLarge;
  }
  const int32_t n = static_cast<int32_t>(rows.rowCount);
  double* block = rtPoolArray<double>(run.byPool, int64_t{perObservation} * n);
  if (block == nullptr) {
    sspMessage(context.host, kProcError, kMsgGroupNoMemory);
    return kSspLoadNoMemory;
  }
  data.rowCount = n;
  data.rows = block;
  data.timeValues = withId ? block + int64_t{columns} * n : nullptr;
  data.spacings = withId ? data.timeValues + n : nullptr;

  // The bound variables' columns; a variable the data set does not serve reads as missing.
  std::vector<const double*> source(static_cast<size_t>(variables), nullptr);
  for (int32_t j = 0; j < variables; ++j) {
    const HostProgramSymbol* symbol = context.data.inputVarList.items[j];
    if (symbol != nullptr && symbol->dataVariable > 0 && context.host != nullptr &&
        context.host->numericColumn != nullptr && context.data.inputData.handle != nullptr)
      source[j] =
          context.host->numericColumn(context.data.inputData.handle, symbol->dataVariable - 1);
  }
  // The ID variable is the last bound one (none bound: its values read as missing).
  const double* idColumn = withId && variables > 0 ? source[variables - 1] : nullptr;
  for (int32_t r = 0; r < n; ++r) {
    const int64_t row = rows.firstRow + r;
    double* target = block + int64_t{r} * columns;
    for (int32_t j = 0; j < columns; ++j)
      target[j] = source[j] != nullptr ? source[j][row] : kRtMissing;
    if (withId) data.timeValues[r] = idColumn != nullptr ? idColumn[row] : kRtMissing;
  }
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
