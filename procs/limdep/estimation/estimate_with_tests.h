// An estimation with its TEST statements: a restricted fit per test that asks for the likelihood
// ratio or the Lagrange multiplier, the main fit with its covariance, and the statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/estimation/fit_handoff.h"
#include "procs/limdep/estimation/test_statistics.h"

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

// The standard errors of the Lagrange multipliers of the fit's active bounds and linear
// constraints (in the multipliers' order), from the server's state at the solution: the square
// roots of the diagonal of (A V A')^-1, A the active rows and V the inverse Hessian (the inverse
// outer product under COVEST=OP), the covariance of the Lagrange-multiplier statistic; under
// the sandwich, (A V A')^-1 (A S A') (A V A')^-1 with S the sandwich covariance. Missing where
// they cannot be had. Call after the covariance has been read (it fills the active statuses).
std::vector<double> ldvMultiplierStdErrors(ProcedureContext& context, OptimizerSession& session,
                                           const OptimizerFitResult& fit, int32_t n);

// 0 done (also when the main fit did not converge, and when its covariance could not be had: then
// after message 3950, with the covariance empty); nonzero ends the group's work: a set-up that
// failed or a run that ended the estimation.
int32_t ldvEstimate(ProcedureContext& context, OptimizerSession& session,
                    EstimationRequest& request, EstimationResult& result);

}  // namespace limdep
