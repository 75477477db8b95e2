// An estimation with its TEST statements: a restricted fit per test that asks for the likelihood
// ratio or the Lagrange multiplier, the main fit with its covariance, and the statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/opt_handoff.h"
#include "procs/limdep/opt_test_statistics.h"

namespace limdep {

// The fit (its constraints without a current test) and the tests of the step's store.
struct EstimationRequest {
  OptimizerFitSetup fit;                         // fit.constraints over `restrictions`
  PreparedRestrictions* restrictions = nullptr;  // its currentTest is set per restricted fit
  const RestrictionActivity* activity = nullptr;
  std::vector<const TestRecord*> tests;
  // The kernels' penalty record of their last evaluation, which the server leaves at the
  // solution: bit 0 a scale held at its floor, bit 1 a penalty of the second kind, and the
  // penalties' sum in the objective. Null when the kernels keep none.
  const int32_t* penaltyFlags = nullptr;
  const double* penaltySum = nullptr;
};

struct TestOutcome {
  bool failed = false;
  TestStatistics statistics{};
};

struct EstimationResult {
  OptimizerFitResult fit;
  std::vector<TestOutcome> tests;
};

// 0 done (also when the main fit did not converge); nonzero ends the group's work: a set-up that
// failed, a run that ended the estimation, or a failed covariance request.
int32_t ldvEstimate(ProcedureContext& context, OptimizerSession& session,
                    EstimationRequest& request, EstimationResult& result);

}  // namespace limdep
