// A set of parameter values applied to the model by name: each entry's value goes into the
// parameter record of that name in the list its kind names (in every equation for the
// per-equation kinds), so that predictions can be evaluated at chosen values such as the final
// estimates after other code has moved the working values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/model/model_records.h"

namespace limdep {

// One entry per model parameter, in the order of the model's parameter list.
struct ParameterValueEntry {
  double estimate = 0;
  int32_t kind = 0;  // the parameter kind (10 to 16); others are skipped
  std::string name;
};

// Stores each entry's estimate into the value (and the active slot) of the first parameter of
// that name in each list that its kind selects: 10 the regressors, 11 and 14 the scale list, 13
// the thresholds, 15 the Box-Cox powers, 16 the frontier parameters, each in every equation;
// 12 the model's correlations (once). An entry whose model parameter is dropped is skipped.
void ldvApplyParameterValues(ModelSetup& setup, const std::vector<ParameterValueEntry>& entries);

}  // namespace limdep
