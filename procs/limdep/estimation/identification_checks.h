// The checks after a group's starting values that its model has a maximum likelihood estimate at
// all: a censored response observed only at one of its limits, and a continuous response that
// its regressors fit exactly, leave the likelihood without a maximum.
#pragma once

#include <cstdint>

#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;
struct GroupReading;

// 0 when every response can be estimated; 1 after an error message: (688, 3960) when every kept
// observation of a censored response lies at the same limit, (688, 3961) when the least-squares
// start of a continuous, censored (none of it censored), truncated or frontier response leaves
// residuals that are 0 to rounding. The exact-fit check needs the unrestricted least-squares start,
// so it is left out with RESTRICT or BOUNDS statements, Box-Cox powers and sample selection.
int32_t ldvCheckGroupIdentified(ProcedureContext& context, const ModelSetup& setup,
                                const GroupReading& reading);

}  // namespace limdep
