// Start values given as one vector in the estimates' layout: the order and scale in which the
// estimation reports its estimates (variances absolute, stationary-form variances as marginal
// ones, damping factors and cycle frequencies as themselves), so that the estimates of one run,
// written out, are the start values of the next.
#pragma once

#include <cstdint>

#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_description.h"

// When `description` carries a start vector: a copy of it, from `pool`, whose component values
// are the vector's values (start values, the parameters stay free) and which carries no vector
// any more; otherwise *out = nullptr. The vector must hold exactly one value per estimated
// parameter of the model built without a profiled scale (kUcmStartVectorCount otherwise), each
// inside its parameter's range (kUcmBadStartValue otherwise). Returns 0, those two statuses,
// kUcmNoMemory or the build's status; nothing is read or written beyond the vector's count.
int32_t ucmApplyStartVector(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                            UcmDescription** out);
