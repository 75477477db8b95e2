// The sign modes of a random-parameters fit: the simulated likelihood of b + C'u over draws u
// that are not symmetric about 0 (Halton, pseudo-random) has a maximum for each sign of the
// rows of the Cholesky factor C, and a search stops at the one its start leads to.
#pragma once

#include <vector>

#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

// For a fit whose parameters' value pointers point into `values` (at the estimates), with
// `likelihood.randomState` a RandomFitState: evaluates the simulated likelihood with the rows of
// C negated (u_a -> -u_a, which keeps the covariance C'C), every pattern of the rows for up to
// kAllSignPatternRows rows, one row at a time beyond. When one is higher than at the estimates
// by more than rounding, `values` takes the best pattern (a start for a refit) and the result is
// true; otherwise `values` is left as it was. Patterns that move a parameter the fit holds, a
// slot marked in `tied` (one that a linear constraint of the fit reads: a negated row could
// break it; empty: none), or a value out of its bounds, are not tried. The kernel's state is
// left at the returned values.
inline constexpr int kAllSignPatternRows = 4;
// -log L of the random-parameters kernel at the current values; NaN when the kernel fails or the
// value is not finite.
double ldvRandomObjectiveAt(LdvLikelihoodContext& likelihood);

bool ldvBetterRandomSignMode(LdvLikelihoodContext& likelihood, std::vector<double>& values,
                             const std::vector<double>& lower, const std::vector<double>& upper,
                             const std::vector<bool>& tied);

}  // namespace limdep
