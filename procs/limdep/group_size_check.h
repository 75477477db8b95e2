// The size of a BY group's fit checked before its work starts: the free parameters that the
// CLASS levels and effects give (one design column per level, or per combination of levels that
// occurs in a crossed effect) against the response values that can identify them, and the
// memory of the fit's parameter-by-parameter arrays and design rows against what the process
// may still take.
#pragma once

#include <cstdint>

#include "procs/limdep/model_records.h"

namespace limdep {

struct ProcedureContext;
struct GroupReading;

// The least memory, in bytes, of a fit of p parameters over n observations: four p x p arrays
// (the second derivatives, their inverse, the covariance and the free directions of the
// optimizer) and the n x p design rows. INT64_MAX when the count overflows.
int64_t ldvFitMemoryBytes(int64_t parameters, int64_t observations);

// 0 when the group's model can be fitted at its size; 1 after an error message: (688, 3654) when
// the free parameters outnumber the kept observations times the responses, (688, 3655) when the
// fit needs more memory than `availableBytes`.
int32_t ldvCheckGroupSize(ProcedureContext& context, const ModelSetup& setup,
                          const GroupReading& reading, int32_t parameterCount,
                          int64_t availableBytes);

}  // namespace limdep
