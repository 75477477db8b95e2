// The one way into ARIMA estimation: one model on one series, end to end. The driver copies the
// model, transforms and prepares the fit span, refuses spans with too few usable observations,
// computes the starting values and runs the iterative fit. The model object's estimate and the
// diagnosis engine's order search both call it.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/series_preparation.h"
#include "spec/arimax_spec.h"
#include "tidemark/host/abi.h"

// Fewest usable observations an estimation accepts, whatever the parameter count.
inline constexpr int32_t kArmFewestUsableObservations = 7;

// What one estimation reads. The model receives the LOGIT scale computed from the series (its
// copies keep the specification's parameter); nothing else of it is changed.
struct ArimaEstimationRequest {
  ArimaModel* model = nullptr;
  const ArimaSeriesInput* series = nullptr;  // untransformed dependent and inputs
  FitSpan span{};
  const ArimaxEstimation* options = nullptr;  // read only; the fit gets a copy
  HostPool* resultPool = nullptr;             // the three outputs
  HostPool* workPool = nullptr;               // transformed series and work arrays
};

// What it hands out, set in the order fitted, start, fit. After a failure the outputs already
// set stay set; their memory is the result pool's.
struct ArimaEstimationOutputs {
  ArimaModel* startModel = nullptr;   // the starting values, saved before the fit
  ArimaModel* fittedModel = nullptr;  // the estimates
  ArimaFitResult* fitResult = nullptr;
};

// Estimates the model. Returns 0 or a status of the fit, whose warnings travel in the fit
// result's flags; or kArmStatusNoMemory; kArmStatusTransformFailed (the transform refused the
// series); kArmStatusTooFewObservations (no usable span, k + 1 >= U or U < 7, where U counts
// the usable positions at which the dependent and every input are present); a status of the
// preparation (kArmStatusInputMissingValues), of the starting values (2102, 2104, 2501, 2503)
// or of the fit (kArmStatusFilterFailed, ...). A bad request (no model, dependent part, series
// or options, or null pools) is kArmStatusNoMemory.
int32_t armEstimateModel(const ArimaEstimationRequest& request, ArimaEstimationOutputs* outputs);
