// The search of the optimization service `vxpirt` when its technique code names one of the
// optimizer server's techniques: the options become the server's problem and criteria, the
// server's run status one of the service's statuses.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/optimizer/bounded_derivatives.h"
#include "host/optimizer/minimisation_techniques.h"
#include "tidemark/host/optimizer_abi.h"

namespace host {

// The caller's evaluations as the search makes them (each moves the caller's coordinates to
// x first), and who is told of each accepted iteration.
struct ServerSearchCalls {
  ObjectiveAt objective;
  GradientAt gradient;
  optserver::IterationHook iteration;
};

// The time a search that starts now must stop by: now plus options.maxSeconds, or never when
// that is unset or not above 0.
std::chrono::steady_clock::time_point searchDeadline(const OptimizerOptions& options);

// Whether the technique code runs a search of the optimizer server.
bool serverRunsTechnique(uint8_t techniqueCode);

// The server's stopping criteria from the service's options; an option left unset keeps the
// server's own default.
optserver::Criteria serverCriteria(const OptimizerOptions& options);

// The service status (kOptimizer*) of a server run status.
int32_t serviceStatusOf(int32_t runStatus);

// Runs the server's search named by options.techniqueCode from x within options.lower and
// options.upper, its differenced second derivatives on the step units `stepUnits` (empty: 1;
// bounded_derivatives.h); x ends at the best point the search accepted. Returns the service
// status; *haveEstimates tells whether x is a point the objective was computed at (not after a
// failed start or a refused technique).
int32_t serverSearch(const OptimizerOptions& options, const ServerSearchCalls& calls,
                     const std::vector<double>& stepUnits, std::vector<double>& x,
                     bool* haveEstimates);

}  // namespace host
