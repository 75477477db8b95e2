// The design services read the data through the levelization: their observations are the
// source's, each evaluated by zcywf into the design-row state the services fill rows from.
#pragma once

#include "procs/limdep/design/least_squares_services.h"
#include "procs/limdep/levelization/levelize_context.h"

namespace limdep {

// Points the services at the levelization (rows, observations, evaluation, responses and the
// weight routine when the context has weights) and registers them. The kernels, messages and
// step hooks stay the caller's.
void effBindDesignServices(LevelizeContext* levelize, DesignServiceContext* services);

}  // namespace limdep
