// The restricted least-squares weights (ERLS, NRLS, NERLS) through a nonlinear optimizer: the
// primal active-set method with Newton steps (Nocedal and Wright, Numerical Optimization, 2nd
// ed., section 16.5) on f(w) = 1/2 sum_t (y_t - f_t'w)^2, with the sum restriction as an
// equality and the nonnegativity as bounds. The Hessian is the exact one (F'F) or, as the
// optimizer's option asks, central differences of the analytic gradient; on this quadratic
// both reach the same optimum (to rounding), the exact one in fewer steps.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/combine/combination_methods.h"

namespace combine {

enum : int32_t { kHessianExact = 0, kHessianFiniteDifferences = 1 };

struct RestrictedProblem {
  bool sumToOne = false;
  bool nonNegative = false;
  int32_t hessian = kHessianExact;
};

// The weights of the columns `cols` in `coef` (in that order); false when a Newton system is
// singular or the method does not settle.
bool restrictedLeastSquares(const FitSpan& span, const std::vector<int32_t>& cols,
                            const RestrictedProblem& problem, std::vector<double>& coef);

}  // namespace combine
