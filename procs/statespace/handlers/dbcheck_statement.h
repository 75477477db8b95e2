// The DBCHECK statement of the state space procedure: development and checking switches
// (derivative kind, likelihood surfaces, iteration history, DEPLAG listing, transition and AR
// stability checks). Only the first DBCHECK statement is read.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Fills the DBCHECK settings of the context. Always 0.
int32_t sspHandleDbcheck(SspContext& context);

}  // namespace ssm
