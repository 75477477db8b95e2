// The observation side of a stored-model or scoring run for the current BY group: the copy of
// the responses with their induced missing values, one state loading row, regression row,
// variance and fixed offset per observation row (time point times response), the loading rows
// of the responses carried in the state, and the START series of the flow and DEPLAG forms.
// The element evaluation fills it from the BY group's pool once per group; the per-time program
// evaluation rewrites its rows when the program's values change with the parameters; the filter
// reads it through `filterObs`.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

// The per-parameter derivatives of the rows (run_obs_derivs.h).
struct SspRunObsDerivs;

struct SspRunObservations {
  int32_t stateDim = 0;       // a
  int32_t augDim = 0;         // b
  int32_t responseCount = 0;  // R
  int32_t timeCount = 0;      // data rows n; observation row r = t * R + i
  double* responses = nullptr;       // n * R
  double* stateRows = nullptr;       // a per observation row
  double* regressionRows = nullptr;  // b per observation row; null without regression columns
  // The regression columns with those that reach the row through states of a fixed transition
  // (carried_regression.h): carriedWidth per observation row; null without such a state
  // regression or state input, or outside the plain form.
  double* carriedRows = nullptr;
  int32_t carriedWidth = 0;
  double* variances = nullptr;       // one per observation row
  double* offsets = nullptr;         // one per observation row
  // The rows of the responses carried in the state (flow and DEPLAG forms): signalWidth values
  // on the signal states and signalRegWidth on the regression variables, per observation row.
  int32_t signalWidth = 0;
  double* signalRows = nullptr;
  int32_t signalRegWidth = 0;
  double* signalRegRows = nullptr;
  double** startValues = nullptr;  // per response: n START values, or null
  double* work = nullptr;          // scratch of the evaluation and of the system writers
  int64_t workDoubles = 0;
  FilterObsData filterObs{};       // what the filter's data record points to
  // The state regression matrix W (the layout's cross block) the filter adds to the diffuse
  // columns at every transition; the data record points here when the model has one.
  FilterSystemData filterSystem{};
  SspRunObsDerivs* derivs = nullptr;  // null when no parameter moves the observation side
};

}  // namespace ssm
