// The four operations that own an exponential smoothing state: create it for one series and
// one model (flags and summary of the series, season indexes from the interval library, start
// values of the model), fit its weights with their p-values, run the model's forecast pass over
// a series into a ForecastResult, and free it. They dispatch by model code to the model
// families; the smoothing model object, its selection and the engines that build on the
// smoothing library drive them.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"
#include "engines/esm/seasonal_smoothing.h"  // kEsmNoMemory
#include "engines/esm/weight_fit_records.h"  // kEsmInvalidArgument, kEsmNotPositive
#include "interval/time_interval.h"
#include "tidemark/host/abi.h"

// What a state is made from.
struct EsmStateSetup {
  HostPool* pool = nullptr;                // the state and every array of it come from it
  const double* series = nullptr;          // kept by reference, not copied
  int32_t count = 0;                       // n
  const TimeInterval* interval = nullptr;  // copied into the state; null: no interval
  double startDate = 0.0;                  // date of series[0]
  int32_t seasonLength = -1;               // seasonal models: negative derives it from the interval
  int32_t seasonStart = 0;                 // index of the extra week of a 53-week year
  int32_t modelCode = 0;                   // EsmModelCode
  int32_t startCount = 0;                  // below 1: start values from the whole series
};

// A new state with its start values into *out: 0; or a negative status with *out null: -999 for
// n < 1, no series, a model code that is not fittable, or a seasonal model whose season length
// is below 2 (given, or derived from an interval without a season); -100; -2 for fewer than two
// valid values; -7 for WINTERS with a value below TINY; a start-value routine's status.
int32_t esmCreateState(const EsmStateSetup& setup, EsmState** out);

// Fits the state's weights (the model's fit driver) and turns each t value into a two-sided
// p-value. The driver's status: 0, or the warning 90; -999 without a state or for an unknown
// model; -2 for fewer valid values than free weights; a negative status of the driver.
int32_t esmFitByCode(EsmState* state);

// A forecast pass over a series with the state's weights (missing ones taken from its
// estimates): the stored states after the fit's backcast when the series starts at the fit
// span's date, else the start values. A series the pass is run on.
struct EsmForecastRequest {
  const double* series = nullptr;
  int32_t count = 0;       // n
  double startDate = 0.0;  // date of series[0]
  int32_t seasonStart = 0;
  double alpha = 0.05;  // the limits are the 1 - alpha limits
  int32_t lead = 0;     // positions forecast after the series
};

// Runs the pass and, when it succeeds, fills every array `result` gives (null: none written)
// over n + lead positions. 0; -999 for a bad state or request; -100; -2 for fewer than two
// valid values; -7 for WINTERS with a value below TINY; the pass's status.
int32_t esmForecastByCode(EsmState* state, const EsmForecastRequest& request,
                          ForecastResult* result);

// Gives every array of the state and then the state back to its pool; null is ignored.
void esmFreeState(EsmState* state);
