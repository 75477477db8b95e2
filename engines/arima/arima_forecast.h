// ARIMA forecasting: one-step predictions over the usable span, multi-step forecasts past it,
// their standard errors, confidence limits and errors, all in the scale of the untransformed
// series. The driver prepares the series and the inputs' contributions; the core runs the ARMA
// recursion of the fit method on the noise series and integrates the differencing back.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/series_preparation.h"
#include "tidemark/host/abi.h"

// What a forecast hands out. The six series are one block of 6 (dataEnd + lead) doubles laid
// out as actual, predicted, standard error, lower limit, upper limit, error.
struct ArimaForecastResult {
  int32_t
      firstPosition;  // f: the first usable position; every series but actual is missing before it
  int32_t dataEnd;    // u: one past the last position with a present transformed value
  int32_t lead;       // m: forecast positions past dataEnd
  double* actual;     // the first dataEnd values are the dependent values, the rest 0
  double* predicted;
  double* standardError;
  double* error;  // actual minus predicted
  double alpha;   // the confidence alpha as the caller passed it
  double* lower;
  double* upper;
  // The leads, from the first on, whose forecast and standard error both came back through the
  // inverse transform wherever they existed on the transformed scale: `lead` unless the
  // log-normal mean (or another inverse) grew beyond what the inverse can represent.
  int32_t transformedLead;
};

// The work arrays of one core run, all indexed by position and long enough for the span, the
// lead and the largest lags. X holds the input contributions (0 without inputs); noise holds the
// noise series and later the psi weights; W holds the integration and is also the exact
// recursions' workspace (at least armExactRecursionWorkDoubles doubles).
struct ArimaForecastArrays {
  double* P;  // predictions (out)
  double* V;  // variance ratios, then variances (out)
  double* X;
  double* noise;
  double* W;
};

// Room for the lag lists the core builds: the AR and MA products (ssnExpandedTermBound terms
// each) and the expanded differencing polynomial (2 x total order + 1 terms at least).
struct ArimaForecastPolynomials {
  LagFactor ar;
  LagFactor ma;
  LagFactor differencing;
};

// The work of one core run from the pool (zero-filled): P, V, X and the noise over every
// position the run reaches (up to the span end or t + n, and n more, n the available lead), W
// as long and at least as long as the exact recursions' workspace, and the lag lists. 0 or
// kArmStatusNoMemory.
int32_t armAllocateForecastWork(const ArimaDependentPart& dependent, int32_t spanEnd,
                                UsableSpan usable, HostPool* pool, ArimaForecastArrays* arrays,
                                ArimaForecastPolynomials* polynomials);

// The forecasting core. y is the transformed, undifferenced dependent series (spanEnd values
// readable), z the prepared (differenced) series, f the first usable position, count = t - f
// the fit positions and lead = n. Fills P and V at f .. t + n - 1 with the one-step predictions
// and forecasts of y and their variances (scaled by the error variance). mask is the combined
// validity mask of the prepared set (or null) and is rewritten over the fit positions. Method 0
// runs the conditional recursion, any other method the exact one. When the exact recursion
// fails (no stationary variance), P and V are missing on every position it would have written.
void armForecastCore(const ArimaDependentPart& dependent, const double* y, int32_t spanEnd,
                     const double* z, int32_t f, int32_t count, int32_t lead,
                     const ArimaForecastArrays& arrays, ArimaForecastPolynomials& polynomials,
                     uint8_t* mask, int32_t method);

// The forecast driver: transforms and prepares the series, filters the inputs through their
// transfer functions, runs the core, builds the standard errors and the limits at the given
// alpha (alpha outside [1e-7, 0.9999999] means 0.05; then clamped to [1e-6, 0.999999]) and
// inverse-transforms. Returns 0 with *result set, kArmStatusNoMemory,
// kArmStatusTransformFailed, kArmStatusInputFilterFailed or a status of armPrepareSeries. The
// model is not const because the LOGIT scale is computed from the series and stored in it.
int32_t armForecastModel(ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                         int32_t method, double alpha, HostPool* resultPool, HostPool* workPool,
                         ArimaForecastResult** result);
