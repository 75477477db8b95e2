// The observation side of a BY group handed to the filter: the arrays both run paths'
// evaluations fill, one entry (or row) per value, values varying with the time point.
#pragma once

#include "statespace/filter_records.h"

namespace ssm {

struct SspObservationArrays {
  const double* responses = nullptr;
  const double* variances = nullptr;       // the observation noise variance of each value
  const double* offsets = nullptr;         // the fixed offset of each value
  const double* regressionRows = nullptr;  // null without regression columns
  const double* stateRows = nullptr;       // the state loading row of each value
};

// Points the filter's observation record at the arrays; its derivative items stay as they are.
inline void sspPointFilterObservations(const SspObservationArrays& arrays, FilterObsData& obs) {
  obs.y = arrays.responses;
  obs.noiseVaries = 1;
  obs.noiseVariances = arrays.variances;
  obs.offsets = arrays.offsets;
  obs.regressors = arrays.regressionRows;
  obs.rowsVary = 1;
  obs.rows = arrays.stateRows;
}

}  // namespace ssm
