// Likelihood grid plots: around the estimates, the log likelihood along a line for every
// parameter (49 points, steps of |estimate| / 25) and over a 19 x 19 grid for every pair of
// parameters (steps of 4 |estimate| / 100), points outside a parameter's bounds left out. The
// caller's objective is the negative log likelihood at a parameter vector (missing when the
// filter fails there); the parameter vector is restored after every grid.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct WorkModel;

namespace ucm {

struct UcpLikelihoodModel {
  std::vector<double> theta, lower, upper;
  std::function<double(const std::vector<double>&)> objective;
};

// kind 1: the one-parameter grid of parameter b (1-based); kind 0: the grid of b and c.
void ucpPlotLikelihoodSlice(void* manager, UcpLikelihoodModel& model, int32_t kind, int32_t b,
                            int32_t c);
// Every one-parameter grid, then every pair (b outer).
void ucpPlotLikelihoodGrid(void* manager, UcpLikelihoodModel& model);

// The grids of a fitted model: its free parameters at the estimates on the search's scale with
// their bounds, the objective its likelihood pass (minus the log likelihood; missing where the
// pass fails). The model's parameters and system are back at the estimates afterwards.
void ucpPlotFittedLikelihoodGrid(void* manager, WorkModel& model);

}  // namespace ucm
