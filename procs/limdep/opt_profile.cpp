// Profile log likelihoods: the model's log likelihood at each grid value of a parameter while the
// other parameters stay at their estimates. Each point is a fit by the technique NONE from the
// estimates with the grid value in the parameter's slot, so the server evaluates the likelihood
// there through the kernels the fit used.
#include "procs/limdep/opt_profile.h"

#include <algorithm>
#include <cmath>

#include "procs/limdep/model_records.h"
#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_messages.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

constexpr int32_t kNoEstimateToProfile = 2185;  // (887, 2185) with the parameter's name
// (688, 3440) with the count of evaluations that could not be made and the count of all.
constexpr int32_t kProfileRefitsUnconverged = 3440;
// METHOD=NONE: the likelihood at the start, no search.
constexpr int32_t kTechniqueNone = 1;
// The lower end of a scale's grid when two standard errors reach 0 or below.
constexpr double kSmallestScale = 2.812644285236322e-102;

// The evaluations print nothing and tell their failures once for all: their tables and notes
// would bury the fit's own.
class QuietFits {
 public:
  explicit QuietFits(ProcedureContext& context)
      : context_(context),
        print_(context.printEnabled),
        detail_(context.optimizerDetailPrint),
        all_(context.optimizerTablesAll),
        status_(context.quietFitStatus),
        technique_(context.technique) {
    context.printEnabled = context.optimizerDetailPrint = context.optimizerTablesAll = false;
    context.quietFitStatus = true;
    context.technique = kTechniqueNone;
  }
  ~QuietFits() {
    context_.technique = technique_;
    context_.printEnabled = print_;
    context_.optimizerDetailPrint = detail_;
    context_.optimizerTablesAll = all_;
    context_.quietFitStatus = status_;
  }
  QuietFits(const QuietFits&) = delete;
  QuietFits& operator=(const QuietFits&) = delete;

 private:
  ProcedureContext& context_;
  bool print_, detail_, all_, status_;
  int32_t technique_;
};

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

int32_t ldvProfileLikelihood(ProcedureContext& context, OptimizerSession& session,
                             const OptimizerFitSetup& fit,
                             const std::vector<ProfileParameter>& parameters,
                             std::vector<ProfilePoint>& points) {
  points.clear();
  if (fit.values == nullptr) return 2;
  std::vector<double>& values = *fit.values;
  const std::vector<double> estimates = values;
  int32_t unconverged = 0, fits = 0;
  const auto tell = [&] {
    if (unconverged > 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kProfileRefitsUnconverged,
                 {std::to_string(unconverged), std::to_string(fits)});
  };
  const QuietFits quiet(context);
  for (size_t p = 0; p < parameters.size(); ++p) {
    const ProfileParameter& parameter = parameters[p];
    const std::vector<double> grid =
        ldvProfileGrid(parameter.kind, parameter.estimate, parameter.stdErr);
    if (grid.empty()) {
      ldvMessage(context, kProcWarning, kMlePlotMessageSet, kNoEstimateToProfile, {parameter.name});
      values = estimates;
      tell();
      return 1;
    }
    const auto slot = static_cast<size_t>(parameter.slot);
    if (slot >= values.size()) continue;
    for (const double point : grid) {
      // The kernels read the parameters from `values`: the estimates with the grid value.
      values = estimates;
      values[slot] = point;
      OptimizerFitSetup setup = fit;
      if (setup.lower.size() != values.size())
        setup.lower.assign(values.size(), -1.7976931348623157e308);
      if (setup.upper.size() != values.size())
        setup.upper.assign(values.size(), 1.7976931348623157e308);
      setup.lower[slot] = setup.upper[slot] = point;
      if (ldvDefineFit(context, session, setup) != 0) {
        values = estimates;
        return 2;
      }
      OptimizerFitResult result;
      const bool ran = ldvRunFit(context, session, setup, result) == 0;
      ++fits;
      // An evaluation the server could not make (a point outside the likelihood's domain) shows
      // as missing and is counted.
      if (!ran || !std::isfinite(result.logLikelihood)) ++unconverged;
      points.push_back(
          {static_cast<int32_t>(p), point,
           ran && std::isfinite(result.logLikelihood) ? result.logLikelihood : kRtMissing});
    }
  }
  values = estimates;
  tell();
  return 0;
}

}  // namespace limdep
