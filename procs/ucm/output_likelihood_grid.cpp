// Likelihood grid plots of the unobserved components procedure.
#include "procs/ucm/output_likelihood_grid.h"

#include <algorithm>

#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/work_model.h"
#include "procs/ucm/output_format.h"

namespace ucm {

// Hands a fitted model to the shared grid plots as a set of copied estimates and bounds plus two
// callbacks. Each callback writes its point straight into the model's free parameters and runs the
// likelihood pass, so the estimates must be copied first; both hold the model by reference.
void ucpPlotFittedLikelihoodGrid(void* manager, WorkModel& m) {
  const int32_t k = m.paramCount;
  if (k < 1 || m.freeParams == nullptr) return;
  UcpLikelihoodModel grid;
  grid.theta.assign(m.freeParams, m.freeParams + k);
  grid.lower.assign(m.freeLower, m.freeLower + k);
  grid.upper.assign(m.freeUpper, m.freeUpper + k);
  grid.objective = [&m, k](const std::vector<double>& theta) {
    std::copy_n(theta.begin(), k, m.freeParams);
    double objective = ucpMissing();
    return ucmLikelihood(m, &objective) == 0 ? objective : ucpMissing();
  };
  grid.restore = [&m, k](const std::vector<double>& estimates) {
    std::copy_n(estimates.begin(), k, m.freeParams);
    double objective = ucpMissing();
    // If the pass fails even at the estimates, the system is refreshed separately.
    if (ucmLikelihood(m, &objective) != 0) ucmRefreshSystem(m);
  };
  ucpPlotLikelihoodGrid(manager, grid);
}

}  // namespace ucm
