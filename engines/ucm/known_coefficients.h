// The one-step predictions of a fitted model over its fit span with its fixed regression
// coefficients known at their estimates (their generalized least squares estimates, the final
// filtered state). Only the other states' diffuse start withholds predictions, so a regressor
// that is zero for years does not withhold them all that time: the statistics of fit of every
// path (model object, procedure, diagnosis) are measured over these predictions.
#pragma once

#include <cstdint>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/ucm_description.h"
#include "spec/ucm_spec.h"
#include "tidemark/host/abi.h"

struct UcmKnownCoefficientFit {
  int32_t count = 0;              // points of the fit span
  int32_t skipCount = 0;          // points before the first prediction
  int32_t knownCount = 0;         // fixed regression coefficients taken as known
  double* predictions = nullptr;  // count, on the model's scale; missing before skipCount
  double* variances = nullptr;    // their prediction variances (missing where they are)
};

// The pass over `span` (the span the estimates were fitted on) at `estimates`. 0,
// kUcmNoMemory, kUcmBadDescription when the estimates carry no final state of the model, or a
// build or filter status.
int32_t ucmKnownCoefficientFit(const UcmSpan& span, const UcmEstimates& estimates, HostPool* pool,
                               UcmKnownCoefficientFit* out);

// The same predictions on the dependent's own scale (the mean, or with option 3 the median, of
// the back-transformed prediction), for the statistics of fit against the caller's series; the
// variances stay on the model's scale.
int32_t ucmKnownCoefficientPredictions(const UcmSpan& span, const UcmEstimates& estimates,
                                       const SpecTransform* transform, HostPool* pool,
                                       UcmKnownCoefficientFit* out);
