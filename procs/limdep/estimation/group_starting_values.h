// The starting values of one BY group, from the rows the group reading stored.
#pragma once

#include <cstdint>

#include "procs/limdep/estimation/starting_values.h"
#include "procs/limdep/groups/group_read.h"

namespace limdep {

// The starting values of the group's parameters from its stored rows (the discrete responses'
// level texts from the group's design), with the step's INIT values and bounds applied. 0, or 1
// after a message when the group has no usable weight.
int32_t ldvGroupStartingValues(ProcedureContext& context, const StepDesign& step, ModelSetup& setup,
                               const GroupReading& reading, StartResult& result);

}  // namespace limdep
