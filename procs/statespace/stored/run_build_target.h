// What one build of a stored-model run's system matrices writes into and how it was called:
// the matrices of the run's layout (T with its transposed copy, Q, P*, the state input and the
// state-by-regression cross block) and the build's time point, spacing and mode. The system
// builder fills one target per run from its layout and hands it, with the step of each build,
// to the builders of the trend entries and of the response rows.
#pragma once

#include <cstdint>

struct SparseRows;

namespace ssm {

struct SspRunBuildTarget {
  SparseRows* transition = nullptr;   // T, the layout's pattern
  SparseRows* transitionT = nullptr;  // T', the transpose of that pattern
  double* disturbanceCov = nullptr;   // Q, packed, order stateDim
  double* initialCov = nullptr;       // P*, packed, order stateDim
  double* stateInput = nullptr;       // stateDim values; null without a state input
  double* crossBlock = nullptr;       // stateDim x crossColumns, row-major; null without one
  int32_t crossColumns = 0;           // D, the cross block's row stride
  int32_t stateDim = 0;
  const double* parmValues = nullptr;  // the run's parameter vector (named ones first)
  // The filter carries derivative records: an ARIMA-type trend refreshes its state moments
  // with its blocks.
  int32_t armaMoments = 0;
};

struct SspRunBuildStep {
  int32_t t = 0;   // the time row of a time-point build; 0 in the initial build
  double h = 0.0;  // the spacing from time point t to the next
  int32_t initialBuild = 1;
  int32_t withTransposed = 0;  // keep T' in step with T
};

}  // namespace ssm
