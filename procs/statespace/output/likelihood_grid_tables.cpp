// The likelihood grid of the state space procedure.
#include "procs/statespace/output/likelihood_grid_tables.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "procs/common/likelihood_grid.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/estimation/parameter_scaling.h"
#include "runtime/missing.h"

namespace ssm {

int32_t sspLikelihoodGrid(SspContext& context, SspGridEvaluation evaluate) {
  SspContext& c = context;
  const int32_t k = c.estimation.parmCount;
  void* manager = sspOutManager(c);
  if (k < 1 || manager == nullptr || evaluate == nullptr || c.estimation.parmValue == nullptr)
    return 1;
  // An unbounded side is stored as the missing value; the grid wants a number to compare with.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto bound = [](const double* b, int32_t j, double open) {
    return b == nullptr || rtIsMissing(b[j]) ? open : b[j];
  };
  procs::LikelihoodGridModel grid;
  grid.theta.assign(c.estimation.parmValue, c.estimation.parmValue + k);
  // The bounds of the variances are those of the group's data (parameter_scaling.h).
  const std::vector<double> factors = sspParmUnitFactors(
      k, c.estimation.parmUnits, sspGroupEstimationScale(c));
  for (int32_t j = 0; j < k; ++j) {
    const double d = factors[static_cast<size_t>(j)];
    grid.lower.push_back(bound(c.estimation.parmLower, j, -kInf) * d);
    grid.upper.push_back(bound(c.estimation.parmUpper, j, kInf) * d);
  }
  // The evaluation gives minus twice the log likelihood; the grid plots the log likelihood, as
  // the other procedures' grids do (and as its axis says), so its objective is half of it.
  grid.objective = [&c, k, evaluate](const std::vector<double>& theta) {
    std::copy_n(theta.begin(), k, c.estimation.parmValue);
    double value = kRtMissing;
    if (evaluate(c, &value) != 0 || sspOutNotFinite(value)) return kRtMissing;
    return 0.5 * value;
  };
  int32_t status = 1;
  grid.restore = [&c, k, evaluate, &status](const std::vector<double>& estimates) {
    std::copy_n(estimates.begin(), k, c.estimation.parmValue);
    double value = kRtMissing;
    status = evaluate(c, &value);
  };
  procs::procPlotLikelihoodGrid(manager, grid);
  return status;
}

}  // namespace ssm
