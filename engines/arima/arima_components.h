// The decomposition of a fitted ARIMA model's one-step predictions and forecasts into the mean,
// the effect of each input, the ARMA (noise) part and the part the differencing carries over
// from earlier values; optionally integrated to the level of a differenced series. The model
// object computes it once on request and keeps the record in its result pool.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/series_preparation.h"
#include "tidemark/host/abi.h"

// All series hold end + lead doubles indexed by position of the series handed to the fit, and
// share one block of (end + lead) x (inputCount + 3) doubles from the result pool.
struct ArimaComponents {
  int32_t first;  // first usable position of the span
  int32_t end;    // one past the last usable dependent value
  int32_t lead;   // forecast positions after end
  double mean;    // the model's mean; 0 without an intercept
  double* meanSeries;
  double* armaSeries;          // noise predictions on first .. end-1, its forecasts after
  double* differencingSeries;  // what the differencing carries over; 0 when not differenced
  double** inputSeries;        // inputCount arrays: each input's transfer-function output
  int32_t inputCount;
};

// Builds the decomposition of the fitted model's predictions over `span` (method 0 CLS, 1 ML,
// 2 ULS). With `integrate` nonzero and a differenced dependent, every component is integrated
// to the level of the series and differencingSeries stays 0. A transformed dependent has each
// component inverse-transformed on its own at the end (they then no longer add up). Returns 0
// with *components set; kArmStatusNoMemory; kArmStatusTransformFailed; a status of
// armPrepareSeries; kArmStatusInputFilterFailed (an input's first usable value is missing or a
// filter failed); a status of armLevelInputEffects. Nothing is handed out on failure.
int32_t armComponents(const ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                      int32_t method, int32_t integrate, HostPool* resultPool, HostPool* workPool,
                      ArimaComponents** components);

// Recomputes the input effects on the level of a differenced dependent: each input's
// differencing lags shared with the dependent cancel, and the lags only the dependent has
// become one more (integrating) denominator factor of the input, whose filter then starts from
// 0. Works on a copy of the model. `transformed` is the transformed series, `inputSeries` the
// model's inputCount arrays of `length` positions each; positions offset + s .. of each input
// (s its first usable position) are rewritten, never past `length`. 0; -1 when the dependent
// is not differenced; kArmStatusNoMemory; a status of armPrepareSeries on the changed copy
// (e.g. 2105 for a gappy input that gained the integrating factor); kArmStatusInputFilterFailed.
int32_t armLevelInputEffects(const ArimaModel* model, HostPool* pool,
                             const ArimaSeriesInput* transformed, FitSpan span, int32_t offset,
                             double** inputSeries, int32_t length);
