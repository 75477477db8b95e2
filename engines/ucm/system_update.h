// The system of a UCM brought in line with new free parameter values in place: every free
// parameter is mapped to its model value, stored where the components read it, and only the
// elements of T, T', Q and P* that depend on it are rewritten, at the positions the system
// build laid out.
#pragma once

#include <cstdint>

#include "engines/ucm/work_model.h"

// Maps model.freeParams into the system. Returns 0, or the status of the ARMA moments when the
// irregular's autocovariances cannot be solved for the new coefficients (the system is then
// not usable for this parameter vector).
int32_t ucmUpdateSystem(WorkModel& model);

// The same, for callers that only need the system refreshed before a filter run.
int32_t ucmRefreshSystem(WorkModel& model);
