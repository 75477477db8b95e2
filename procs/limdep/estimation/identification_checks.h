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
// residuals that are 0 to rounding; a selected outcome over the rows its SELECT record selects
// (left to the second stage under HECKIT). The exact-fit check needs the unrestricted
// least-squares start, so it is left out with RESTRICT or BOUNDS statements and Box-Cox powers.
int32_t ldvCheckGroupIdentified(ProcedureContext& context, const ModelSetup& setup,
                                const GroupReading& reading);

// Whether a least-squares fit is exact to rounding: the root of the residuals' sum of squares at
// most 1e-12 of the root of the response's.
bool ldvResidualsVanish(double residualSquares, double responseSquares);

}  // namespace limdep
