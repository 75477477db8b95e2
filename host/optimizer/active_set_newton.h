// Newton-type searches of the optimizer server under linear constraints: a primal active-set
// method whose steps are those of NEWRAP, NRRIDG or TRUREG in the null space of the working set.
#pragma once

#include <vector>

#include "host/optimizer/minimisation_techniques.h"

namespace host::optserver {

// Minimises from `start` (first moved to the nearest point that meets every bound and
// constraint) with the steps of `technique` (kTechNewtonRaphson, kTechNewtonRidge or
// kTechTrustRegion).
Outcome activeSetNewton(const Problem& problem, int32_t technique, const Criteria& criteria,
                        std::vector<double> start);

}  // namespace host::optserver
