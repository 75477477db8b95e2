// The size of a BY group's fit checked before its work starts: the memory of the fit's
// parameter-by-parameter arrays and design rows, whose number of columns the CLASS levels and
// effects set (one design column per level, or per combination of levels that occurs in a
// crossed effect), against what the process may still take. (Fewer observations than
// parameters are refused when the group is read.)
#pragma once

#include <cstdint>

namespace limdep {

struct ProcedureContext;

// The least memory, in bytes, of a fit of p parameters over n observations: four p x p arrays
// (the second derivatives, their inverse, the covariance and the free directions of the
// optimizer) and the n x p design rows. INT64_MAX when the count overflows.
int64_t ldvFitMemoryBytes(int64_t parameters, int64_t observations);

// 0 when the group's model can be fitted at its size; 1 after the error message (688, 3654) when
// the fit of `parameterCount` parameters over the group's `observations` rows needs more memory
// than `availableBytes`.
int32_t ldvCheckGroupSize(ProcedureContext& context, int64_t observations, int32_t parameterCount,
                          int64_t availableBytes);

}  // namespace limdep
