// Profile log likelihoods: the model's log likelihood at each grid value of a parameter while the
// other parameters stay at their estimates, evaluated by the likelihood entry of the model's
// family straight on the fit's parameter vector (the kernels read every parameter from it).
#include "procs/limdep/estimation/profile_likelihood.h"

#include <algorithm>
#include <cmath>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// The lower end of a scale's grid when two standard errors reach 0 or below.
constexpr double kSmallestScale = 2.812644285236322e-102;

}  // namespace

std::vector<double> ldvProfileGrid(int32_t kind, double estimate, double stdErr) {
  if (!std::isfinite(estimate) || !std::isfinite(stdErr) || rtIsMissing(estimate) ||
      rtIsMissing(stdErr))
    return {};
  double lower = estimate - 2 * stdErr, upper = estimate + 2 * stdErr;
  if (kind == kParamScale && lower <= 0) lower = kSmallestScale;
  if (kind == kParamCorrelation) {
    lower = std::max(lower, -1.0);
    upper = std::min(upper, 1.0);
  }
  std::vector<double> grid(kProfileGridPoints);
  for (int32_t m = 1; m <= kProfileGridPoints; ++m)
    grid[static_cast<size_t>(m - 1)] = lower + m * (upper - lower) / 100;
  return grid;
}

int32_t ldvProfileLikelihood(ProcedureContext& context, const ProfileModel& model,
                             const std::vector<ProfileParameter>& parameters,
                             std::vector<ProfilePoint>& points) {
  points.clear();
  if (model.values == nullptr || !model.negativeLogLikelihood) return 2;
  std::vector<double>& values = *model.values;
  const std::vector<double> estimates = values;
  int32_t outside = 0, evaluated = 0;
  const auto tell = [&] {
    values = estimates;
    if (outside > 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgProfilePointsOutsideDomain,
                 {std::to_string(outside), std::to_string(evaluated)});
  };
  for (size_t p = 0; p < parameters.size(); ++p) {
    const ProfileParameter& parameter = parameters[p];
    const std::vector<double> grid =
        ldvProfileGrid(parameter.kind, parameter.estimate, parameter.stdErr);
    if (grid.empty()) {
      ldvMessage(context, kProcWarning, kMlePlotMessageSet, kMlePlotMsgNoEstimateToProfile,
                 {parameter.name});
      tell();
      return 1;
    }
    const auto slot = static_cast<size_t>(parameter.slot);
    if (slot >= values.size()) continue;
    values = estimates;
    for (const double point : grid) {
      values[slot] = point;
      const double negative = model.negativeLogLikelihood();
      ++evaluated;
      // The entries answer kLdvHuge (or more) where an observation's likelihood cannot be
      // computed; the point keeps that floor, as the sampler sees it.
      if (!(negative < kLdvHuge)) ++outside;
      points.push_back({static_cast<int32_t>(p), point, -negative});
    }
  }
  tell();
  return 0;
}

}  // namespace limdep
