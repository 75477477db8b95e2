// The model summaries of the state space procedure, written once per step before the BY
// groups: ModelSummary (numbers of equations, states, diffuse elements and parameters) and, on
// request, StateSummary and DiffuseStateSummary (which declarations make up the state vector
// and the diffuse vector, and how many elements each gives).
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// ModelSummary; returns 0 (a refused output operation ends the step). Nothing under the
// no-print option.
int32_t sspTabModelSummary(SspContext& context);

// StateSummary when the state dimension is not 0, DiffuseStateSummary when the diffuse
// dimension is not 0. Nothing under the no-print option.
void sspTabStateSummary(SspContext& context);

// The row text of a response carried in the state: its name followed by as much of "_AGGR" as
// fits in 32 characters.
std::string sspAggregateRowName(const std::string& response);

}  // namespace ssm
