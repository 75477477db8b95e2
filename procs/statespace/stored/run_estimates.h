// What the optimizer run of a stored-model BY group leaves for the tables: the Hessian of the
// objective at the solution and the room the covariance of the estimates is formed in, the
// convergence verdict with the optimizer's counts and time, and the four gradient checks (start
// point and solution, forward and central differences). The optimizer run fills it; the
// parameter estimate, fit, convergence and gradient check tables read it.
#pragma once

#include <cstdint>

#include "procs/statespace/optimization/gradient_check.h"

namespace ssm {

struct SspRunEstimates {
  // Hessian of minus the log likelihood at the estimates by the estimation's coordinates (the
  // parameters divided by parmUnits), bound parameters held: packed lower triangle, n(n+1)/2.
  const double* parmHessian = nullptr;
  // The factors d of the estimation's coordinates (parameter_scaling.h); null when it ran in the
  // parameters' own units.
  const double* parmUnits = nullptr;
  // Receives the covariance of the estimates (packed), followed by `workDoubles` doubles of work
  // area; null: the parameter tables form it in storage of their own.
  double* parmCovariance = nullptr;
  int64_t workDoubles = 0;
  char* pivotFlags = nullptr;  // n characters for the generalized inverse; may be null

  int32_t technique = 0;
  int32_t optIterations = 0;
  int32_t optFunctionCalls = 0;
  int32_t optStatus = 0;  // 0 converged, 1 a limit reached, 2 stopped, 3 failed; others as given
  double lastObjective = 0;
  double optSeconds = 0;

  SspGradCheckResult checks[4];  // by SspGradCheckSlot
};

}  // namespace ssm
