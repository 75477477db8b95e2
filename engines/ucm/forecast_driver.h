// Forecasts and component estimates of a UCM at given parameter values: one filter pass over
// the data and the lead gives the one-step predictions, the forecasts and their variances; the
// smoother gives the smoothed components over the data (beyond it the predicted ones). Limits
// and values are then taken back through the dependent series' transform.
#pragma once

#include <cstdint>

#include "engines/ucm/component_item.h"
#include "engines/ucm/decomposition_series.h"
#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_description.h"

// One component over the n + L time points: filtered (predicted) and smoothed estimates with
// their variances, on the scale of the transformed series; and the smoothed estimate with its
// standard error on the series' own scale (taken back through the transform as the forecasts
// are, the mean or the median; the slope, a change per step, stays on the transformed scale),
// and the filtered one likewise. A component's standard error is 0 where its variance is not
// positive (a component known exactly).
struct UcmComponentSeriesOut {
  int32_t kind;
  int32_t instance;
  double* filtered;
  double* filteredVariance;
  double* smoothed;
  double* smoothedVariance;
  double* original;
  double* originalStandardError;
  double* originalFiltered;  // the filtered estimate on the series' own scale, the same way
  double* originalFilteredStandardError;
};

struct UcmForecast {
  int32_t n;           // data points
  int32_t lead;        // forecast points after them
  int32_t diffuseEnd;  // last time point of the diffuse phase (-1: none)
  // n + L values each; actual values and errors over the data only (missing in the lead).
  double* actual;
  double* predicted;
  double* predictionVariance;  // transformed scale
  double* standardError;
  double* lower;
  double* upper;
  double* error;
  // The smoothed signal (every component but the irregular) and its variance, transformed
  // scale; equal to the forecast in the lead.
  double* smoothedSignal;
  double* smoothedSignalVariance;
  double* originalSignal;  // the smoothed signal and its standard error on the series' scale
  double* originalSignalStandardError;
  int32_t componentCount;
  UcmComponentSeriesOut* components;
  double alpha;
  // The trend, with the regression effects, with the cycles, and all but the irregular
  // (transformed scale); null arrays for a sum the model does not give.
  UcmDecompositionSeries decomposition[kUcmDecompositionSums];
};

// Forecasts over span (the extended span: its data and `span.lead` lead rows; values on the
// transformed scale) from the values of `description`, with (1 - alpha) limits. The
// dependent series' transform of `description` takes predictions, limits and the actual values
// back (MEDIAN: the back-transformed median, otherwise the mean); alpha outside [1e-7,
// 0.9999999] becomes 0.05. With the description's noSmooth the smoother does not run: the
// smoothed series are the filtered ones. Returns 0, kUcmNoMemory, a build status, the filter's or
// smoother's status, or -2101 when the inverse transform fails.
int32_t ucmEngineForecast(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                          double alpha, UcmForecast* out);

// The multiplier z of (1 - alpha) limits after alpha is brought into range.
double ucmLimitMultiplier(double alpha);

inline constexpr int32_t kUcmInverseTransformFailed = -2101;

// Estimates with their standard errors (count of each, in place) back through the transform:
// the mean or, with option 3, the median of the back-transformed normal where an estimate has
// a standard error; the plain inverse where it has none (a component known exactly, or still
// diffuse), its error staying missing; a missing estimate stays missing. `table` holds the
// normal weights the LOGIT and Box-Cox integrations use. 0 or kUcmInverseTransformFailed.
int32_t ucmInverseWithErrors(const SpecTransform& transform, double* table, int32_t count,
                             double* values, double* errors);

// One-step predictions (count, in place) with their prediction variances back through the
// dependent's transform as the forecasts go back (nothing to do without one). 0, kUcmNoMemory
// or kUcmInverseTransformFailed.
int32_t ucmPredictionsOnSeriesScale(const SpecTransform* transform, HostPool* pool, int32_t count,
                                    double* predicted, const double* variances);
