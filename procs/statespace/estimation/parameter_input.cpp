// The parameter input data set: one observation per parameter, in parameter order.
#include "procs/statespace/estimation/parameter_input.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "runtime/missing.h"

namespace ssm {

// Copies starting values from the host's data set into an array, refusing the whole read at the
// first unusable observation. Both columns are located once, then each row is tested before its
// value is stored. The context's entry point first derives the unit factors of the group and
// passes them along, so that the bounds are compared in the units of the values.
int32_t sspReadParmValues(SspContext& context, int32_t n, const double* lower, const double* upper,
                          double* out, const double* factors) {
  ProcHost* host = context.host;
  ProcDataSet* data = context.options.parmInData.handle;
  // Nothing to read is a success, even without a host or data set.
  if (n <= 0) return 0;
  if (host == nullptr || data == nullptr || host->rowCount == nullptr ||
      host->findVariable == nullptr || host->numericColumn == nullptr)
    return 1;
  if (host->rowCount(data) < n) return 1;
  const int32_t valueColumn = host->findVariable(data, "Parameter");
  const int32_t typeColumn = host->findVariable(data, "Type");
  const double* values = valueColumn >= 0 ? host->numericColumn(data, valueColumn) : nullptr;
  const double* types = typeColumn >= 0 ? host->numericColumn(data, typeColumn) : nullptr;
  if (values == nullptr || types == nullptr) return 1;
  for (int32_t j = 0; j < n; ++j) {
    // These are set before the tests, so after a refusal they hold the refused observation.
    context.data.parmInName = values[j];
    context.data.parmInType = types[j];
    const double v = values[j];
    // A missing Type is not 0; an infinite value is no parameter value.
    if (rtIsMissing(v) || !std::isfinite(v) || rtIsMissing(types[j]) || types[j] != 0.0)
      return 1;
    const double d = factors != nullptr ? factors[j] : 1.0;
    // The bounds are scaled, not the value: with bounds 0.5 and 10 and factor 4, values from 2 to
    // 40 are accepted, both ends included.
    if (v < lower[j] * d || v > upper[j] * d) return 1;
    out[j] = v;
  }
  return 0;
}

int32_t sspReadParmDataSet(SspContext& context) {
  // The factors convert only the bounds; parmValue receives the values in the data's units, which
  // a search started with kDataUnits divides by its factors.
  const std::vector<double> factors =
      sspParmUnitFactors(context.estimation.parmCount, context.estimation.parmUnits,
                         sspGroupEstimationScale(context));
  return sspReadParmValues(context, context.estimation.parmCount, context.estimation.parmLower,
                           context.estimation.parmUpper, context.estimation.parmValue,
                           factors.data());
}

}  // namespace ssm
