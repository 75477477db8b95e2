// The parameter input data set: one observation per parameter, in parameter order.
#include <cstring>

#include "procs/statespace/ssm_run_path.h"
#include "runtime/missing.h"

namespace ssm {

// Checks the first parmCount rows in order and copies each value into parmValue, returning 0 when
// they all pass and 1 on the first refusal; further rows are ignored. The copy runs row by row, so
// a refusal at index 3 leaves elements 0 to 2 already replaced.
int32_t sspReadParmDataSet(SspContext& context) {
  ProcHost* host = context.host;
  ProcDataSet* data = context.parmInData.handle;
  const int32_t p = context.parmCount;
  // With no parameters there is nothing to read, so the result is 0 even without a host or data
  // set.
  if (host == nullptr || data == nullptr || host->rowCount == nullptr ||
      host->findVariable == nullptr || host->numericColumn == nullptr || p <= 0)
    return p <= 0 ? 0 : 1;
  if (host->rowCount(data) < p) return 1;
  const int32_t valueColumn = host->findVariable(data, "Parameter");
  const int32_t typeColumn = host->findVariable(data, "Type");
  const double* values = valueColumn >= 0 ? host->numericColumn(data, valueColumn) : nullptr;
  const double* types = typeColumn >= 0 ? host->numericColumn(data, typeColumn) : nullptr;
  if (values == nullptr || types == nullptr) return 1;
  for (int32_t j = 0; j < p; ++j) {
    context.parmInName = values[j];
    context.parmInType = types[j];
    const double v = values[j];
    // A missing Type is not 0.
    if (rtIsMissing(v) || rtIsMissing(types[j]) || types[j] != 0.0) return 1;
    if (v < context.parmLower[j] || v > context.parmUpper[j]) return 1;
    context.parmValue[j] = v;
  }
  return 0;
}

}  // namespace ssm
