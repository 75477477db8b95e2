// The quasi-Newton technique (QUANEW) of the optimizer server: a dense BFGS approximation of
// the Hessian with a Wolfe line search, under bounds and linear constraints through an
// active set.
#pragma once

#include <vector>

#include "host/optimizer/minimisation_techniques.h"

namespace host::optserver {

// Minimises from `start` (first moved to the nearest point that meets every bound and
// constraint).
Outcome quasiNewtonSearch(const Problem& problem, const Criteria& criteria,
                          std::vector<double> start);

}  // namespace host::optserver
