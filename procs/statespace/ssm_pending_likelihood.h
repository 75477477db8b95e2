// placeholder: replaced at merge (the adjoint gradient)
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspObjectiveAdjoint(SspContext& context, double* f, double* g);

}  // namespace ssm
