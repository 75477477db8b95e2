// Bringing the predictions of a model fitted on a transformed series back to the series' own
// scale: point by point, or as the back-transformed median or bias-corrected mean of each
// prediction with its standard error. The model object and the model selection share it.
#pragma once

#include <cstdint>

#include "engines/arima/series_transform.h"

enum class EsmInverse { kPoint, kMean, kMedian };

// Back-transforms `count` predictions (and their standard errors, which may be null for the
// point inverse) in place. `table` is a filled normal-weight table of kArmStandardWeightCount + 1
// entries, or null (the mean and median inverses then fill one of their own). 0, 1 when a point
// could not be completed (its value is missing), or -1 when the inverse refused the call.
int32_t esmInversePredictions(const SeriesTransform& transform, EsmInverse inverse,
                              const double* table, double* predicted, double* stdError,
                              int32_t count);
