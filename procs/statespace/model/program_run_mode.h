// How often a filter pass runs the programming statements: for every observation, or once per
// pass when nothing the pass refreshes from the program can differ between observations.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The program run mode of the estimation and output passes (programRunMode and
// outputProgramRunMode). Once per pass only when no symbol the program assigns reads a
// data-set variable (character ones included), the ID variable or "_ID_DELTA_", directly or
// through other assigned symbols, no array element carries a value of its own from one run to
// the next, and no COMP coefficient, TREND loading, STATE W= column or state input, or IRREG
// variance is itself a data-set variable; every observation otherwise.
SspProgramRunMode sspProgramRunMode(const SspContext& context);

}  // namespace ssm
