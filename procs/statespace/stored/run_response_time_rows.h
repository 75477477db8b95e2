// The per-time response values that the rows of responses kept in the state read: for every
// time row and response its loading on the signal states, its regression values and its
// switch value (the share of the previous value a response state drops). The element
// evaluation of a stored-model run fills these arrays per time row; the system build reads
// the row of the next time point.
#pragma once

#include <cstdint>

namespace ssm {

struct SspResponseTimeRows {
  int32_t timeCount = 0;      // time points of the BY group; no row past the last is read
  int32_t responseCount = 0;  // R
  int32_t signalStates = 0;   // t0
  // Row u, response i: t0 loadings at (u R + i) t0.
  const double* loadings = nullptr;
  // Row u, response i: regressionWidth values at (u R + i) regressionWidth; null without any.
  int32_t regressionWidth = 0;
  const double* regression = nullptr;
  // Per response one value per time row; a null array (or a null table) counts as 0.
  const double* const* switches = nullptr;
};

}  // namespace ssm
