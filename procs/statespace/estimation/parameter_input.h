// The parameter input data set: one observation per parameter, in parameter order, read by both
// run paths.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Reads the first parmCount observations of the parameter input data set ("Parameter", with
// "Type" 0) into parmValue. 0; 1 when it has fewer observations, a missing value, another
// "Type", or a value outside the parameter's bounds (values stored before stay). The bounds of a
// variance are those of the BY group's data (parameter_scaling.h): the values are in its units.
int32_t sspReadParmDataSet(SspContext& context);
// The same for n parameters with their bounds, times `factors` when given, into `out` (both run
// paths); an infinite value is refused too.
int32_t sspReadParmValues(SspContext& context, int32_t n, const double* lower, const double* upper,
                          double* out, const double* factors = nullptr);

}  // namespace ssm
