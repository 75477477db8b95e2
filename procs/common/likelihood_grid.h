// Likelihood grid plots, shared by the procedures: around the estimates, the log likelihood
// along a line for every parameter (49 points, steps of |estimate| / 25) and over a 19 x 19 grid
// for every pair of parameters (steps of 4 |estimate| / 100), points outside a parameter's
// bounds left out. Each grid is one "LikelihoodGrid" plot data object with its graph.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace procs {

struct LikelihoodGridModel {
  // The estimates on entry, and their bounds (points must lie strictly inside them).
  std::vector<double> theta, lower, upper;
  // Minus the log likelihood at a parameter vector; not finite (or missing) where the model
  // cannot be evaluated there.
  std::function<double(const std::vector<double>&)> objective;
  // Puts the model back at the given parameter vector (the estimates) after every grid, so that
  // whatever the evaluations left behind (system matrices, filter totals, a profiled scale) is
  // that of the estimates again. Optional.
  std::function<void(const std::vector<double>&)> restore;
};

// kind 1: the line of parameter b (1-based); kind 0: the plane of b and c (b < c). Invalid
// numbers give no output. theta is the estimates again afterwards.
void procPlotLikelihoodSlice(void* manager, LikelihoodGridModel& model, int32_t kind, int32_t b,
                             int32_t c);
// Every line, then every pair (b outer).
void procPlotLikelihoodGrid(void* manager, LikelihoodGridModel& model);

}  // namespace procs
