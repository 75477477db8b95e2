// The optimizer server's searches behind `vxpirt`. A point where the caller's evaluation fails
// is one the server cannot compute (an infinite objective), not a failure of the search: the
// server then shortens its step, as the quasi-Newton search of the service steps back from such
// a point.
#include "host/optimizer/optimizer_server_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/missing.h"
#include "runtime/time_limit.h"

namespace host {
namespace {

using optserver::Criteria;
using optserver::Outcome;
using optserver::Problem;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

bool given(double value) { return !rtIsMissing(value) && std::isfinite(value); }

// A failed evaluation reads as an objective that cannot be computed there.
int32_t uncomputableOnFailure(int32_t status, double* f) {
  if (status != 0) *f = kInfinity;
  return 0;
}

}  // namespace

std::chrono::steady_clock::time_point searchDeadline(const OptimizerOptions& options) {
  return rtDeadlineAfter(options.maxSeconds);
}

bool serverRunsTechnique(uint8_t techniqueCode) {
  switch (techniqueCode) {
    case kOptimizerCodeTrustRegion:
    case kOptimizerCodeNewtonRaphson:
    case kOptimizerCodeDoubleDogleg:
    case kOptimizerCodeQuasiNewton:
      return true;
    default:
      return false;
  }
}

Criteria serverCriteria(const OptimizerOptions& o) {
  Criteria c;
  // Unset or not positive: no limit (the service's quasi-Newton search reads them alike).
  c.maxIterations = given(o.maxIterations) && o.maxIterations > 0.0
                        ? static_cast<int32_t>(std::min(o.maxIterations, double(kNoLimit)))
                        : kNoLimit;
  c.maxFunctionCalls = o.maxFunctionCalls > 0 ? o.maxFunctionCalls : kNoLimit;
  // The options carry no criterion on the Newton decrement relative to the objective: it is
  // off, as it is in the limited-memory search, so that every technique stops by the criteria
  // the caller set. (At its default of 1e-8 it stopped a flat likelihood's variance
  // 5.6e-5 short of its maximum, where the gradient criterion of 1e-6 takes it to 1e-7.)
  c.relGradient = 0.0;
  if (given(o.gradientTolerance) && o.gradientTolerance > 0.0) c.absGradient = o.gradientTolerance;
  if (given(o.functionTolerance) && o.functionTolerance > 0.0) c.relFunction = o.functionTolerance;
  if (given(o.stepTolerance) && o.stepTolerance > 0.0) c.stepSize = o.stepTolerance;
  if (given(o.targetObjective)) c.absObjective = o.targetObjective;
  c.deadline = searchDeadline(o);
  return c;
}

int32_t serviceStatusOf(int32_t runStatus) {
  switch (runStatus) {
    case optserver::kRunNoSearch:
    case optserver::kRunAbsGradient:
    case optserver::kRunRelGradient:  // the Newton decrement: a gradient criterion
      return kOptimizerConvergedGradient;
    case optserver::kRunRelFunction:
    case optserver::kRunAbsObjective:
      return kOptimizerConvergedFunction;
    case optserver::kRunStepSize:
      return kOptimizerConvergedStep;
    case optserver::kRunLimit:
      return kOptimizerStoppedAtLimit;
    // No step lowers the objective and no criterion holds: the search stands where rounding
    // hides any further decrease (the service then checks whether that is the minimum).
    case optserver::kRunNoProgress:
      return kOptimizerRoundoff;
    case optserver::kRunStartNotComputable:
      return kOptimizerStartFailed;
    default:
      return kOptimizerFailed;
  }
}

int32_t serverSearch(const OptimizerOptions& options, const ServerSearchCalls& calls,
                     const std::vector<double>& stepUnits, std::vector<double>& x,
                     bool* haveEstimates) {
  *haveEstimates = false;
  const int32_t k = options.paramCount;
  Problem problem;
  problem.n = k;
  problem.lower.assign(options.lower, options.lower + k);
  problem.upper.assign(options.upper, options.upper + k);
  problem.objective = [&calls](const double* point, double* f) {
    return uncomputableOnFailure(calls.objective(point, f), f);
  };
  problem.gradient = [&calls](const double* point, double* f, double* g) {
    return uncomputableOnFailure(calls.gradient(point, f, g), f);
  };
  problem.onIteration = calls.iteration;
  problem.stepUnits = stepUnits;
  const int32_t technique = options.techniqueCode;
  if (!serverRunsTechnique(options.techniqueCode) ||
      !optserver::techniqueRefusal(technique, false).empty())
    return kOptimizerBadProblem;
  Outcome out = optserver::minimise(problem, technique, serverCriteria(options), x);
  const int32_t status = serviceStatusOf(out.status);
  if (out.status == optserver::kRunStartNotComputable ||
      out.status == optserver::kRunInternalFailure || out.x.size() != x.size())
    return status;
  x = std::move(out.x);
  *haveEstimates = true;
  return status;
}

}  // namespace host
