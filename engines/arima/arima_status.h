// Status codes of the ARIMA library routines (model copies, series preparation, estimation and
// forecasting). The model object maps them to its own statuses and catalogue messages.
#pragma once

#include <cstdint>

enum : int32_t {
  kArmStatusOk = 0,
  kArmStatusNoMemory = 1101,            // a pool allocation failed
  kArmStatusTooFewObservations = 2101,  // nothing usable is left after trimming and differencing
  kArmStatusInputMissingValues = 2105,  // an input with a transfer function has missing values
  kArmStatusTransformFailed = 2106,     // a transform refused its input
  kArmStatusFilterFailed = 2502,        // a filter or recursion left the range of doubles
  kArmStatusInputFilterFailed = 2504,   // an input could not be filtered into its contribution
};
