// Likelihood grid plots of the unobserved components procedure: the shared grids
// (procs/common/likelihood_grid.h) over the free parameters of a fitted model.
#pragma once

#include <cstdint>

#include "procs/common/likelihood_grid.h"

struct WorkModel;

namespace ucm {

using UcpLikelihoodModel = procs::LikelihoodGridModel;

// kind 1: the one-parameter grid of parameter b (1-based); kind 0: the grid of b and c.
inline void ucpPlotLikelihoodSlice(void* manager, UcpLikelihoodModel& model, int32_t kind,
                                   int32_t b, int32_t c) {
  procs::procPlotLikelihoodSlice(manager, model, kind, b, c);
}
// Every one-parameter grid, then every pair (b outer).
inline void ucpPlotLikelihoodGrid(void* manager, UcpLikelihoodModel& model) {
  procs::procPlotLikelihoodGrid(manager, model);
}

// The grids of a fitted model: its free parameters at the estimates on the search's scale with
// their bounds, the objective its likelihood pass (minus the log likelihood; missing where the
// pass fails). After every grid the model is evaluated once more at the estimates, so its
// parameters, system, filter totals and profiled scale are those of the estimates again (the
// grid's passes store the scale of each point through the model's scale slot).
void ucpPlotFittedLikelihoodGrid(void* manager, WorkModel& model);

}  // namespace ucm
