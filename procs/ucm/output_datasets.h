// The component variables of the OUT= data set: after the forecast columns, the smoothed
// series, then for every component its filtered value and variance (F_, VF_) and, with
// smoothing, its smoothed value and variance (S_, VS_), then the smoothed sums of components.
// Names follow the model's components: one season is SEASON, several SEASON1, SEASON2, ...;
// a random regressor X gives Coeff_X, the k-th coefficient of a spline regressor Coeffk_X; a
// spline regressor X that asks to store its effect gives X_SplEffect and X_SplEffectVar (with
// smoothing, after the coefficients).
#pragma once

#include <string>
#include <vector>

#include "procs/ucm/ucm_results.h"

namespace ucm {

struct UcpOutVariable {
  std::string name;
  int32_t code = 0;      // the component's series code (output_model.h), 0 for the sums
  int32_t instance = 0;  // among the components of its kind
  bool smoothed = false, variance = false;
  int32_t coefficient = 0;  // regression coefficients: the coefficient within the term
};

// The variables in order, from the statements' components.
std::vector<UcpOutVariable> ucpOutComponentVariables(const UcpContext& context);

// Their values at position t of the forecast span and lead (missing where the results have no
// such series, or there are no results). `actual` is the dependent value at t (missing in the
// lead).
void ucpOutComponentValues(const std::vector<UcpOutVariable>& variables,
                           const UcpGroupResults* results, int32_t t, double actual,
                           std::vector<double>& out);

}  // namespace ucm
