// Preparation of the series of an ARIMA fit or forecast: the transform of the dependent series
// and the inputs, and the fit-span set-up (differencing, input delays, trimming of missing
// values, magnitude checks and the validity masks the estimation and forecast passes read);
// also the classification of one series that the set-up uses before anything is fitted.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "tidemark/host/abi.h"

// The series handed to the drivers (and its transformed copy).
struct ArimaSeriesInput {
  int32_t length;     // N
  double* dependent;  // N values
  void* reserved[2];  // zero
  int32_t inputCount;
  double** inputs;  // one array of N values per input, in the order of the model's inputs
};

// The span of a fit or forecast, passed by value.
struct FitSpan {
  int32_t start;  // first position of the fit span
  int32_t end;    // one past its last position
  int32_t lead;   // positions wanted after the end
  int32_t reserved[2];
};

// What the preparation found usable.
struct UsableSpan {
  int32_t first;          // first position usable for fitting
  int32_t end;            // one past the last usable dependent value
  int32_t leadAvailable;  // positions after end that can be forecast
};

// Prepared series, all indexed by position in the original series. Masks: one byte per
// position, 1 = valid; null masks mean every position is valid.
struct ArimaSeriesSet {
  int32_t length;          // N
  double* dependent;       // transformed and differenced in place; N + lead + maxDelay values
  uint8_t* dependentMask;  // over [first, end) validity, 1 on [end, end + leadAvailable)
  uint8_t* combinedMask;   // over [first, end): the dependent and every input valid
  int32_t inputCount;
  double** inputs;       // each input transformed, differenced and delayed
  uint8_t** inputMasks;  // per input over [its start, end + leadAvailable); null when complete
  int32_t* inputStarts;  // first position at which each input is usable
};

// Transforms the dependent series and the inputs with their own transforms; for LOGIT the scale
// is first computed from the series (armLogitScale) and stored in the model's transform. In
// place (inPlace != 0) the series' own arrays are transformed and *transformed is a copy of
// *series; otherwise one pool block of N·(inputCount + 1) values (missing-filled) receives the
// transformed values and *transformed describes it. 0; -1 when a transform or a LOGIT scale
// fails, the length is not positive or the series has fewer inputs than the model;
// kArmStatusNoMemory. Values outside a transform's domain become missing without failing.
int32_t armTransformInputs(ArimaModel* model, const ArimaSeriesInput* series, int32_t inPlace,
                           HostPool* pool, ArimaSeriesInput* transformed);

// Prepares the fit span of the transformed series: trims missing values at both ends,
// differences the dependent and the inputs, delays the inputs, raises the first usable position
// by each input's filter order, limits the lead to what the inputs cover, replaces values
// beyond the magnitude limit 1.3407807929943e154 / n by missing values and builds the masks.
// 0, kArmStatusNoMemory, kArmStatusTooFewObservations (nothing usable, or differencing as long
// as the data) or kArmStatusInputMissingValues (an input with a transfer function has missing
// values up to the last forecast position). A span reaching past the series is cut at its end;
// a negative start or lead counts as 0.
int32_t armPrepareSeries(const ArimaModel* model, FitSpan span, const ArimaSeriesInput* transformed,
                         HostPool* pool, UsableSpan* usable, ArimaSeriesSet* set);

// Classification of one series before fitting, after its transform and differencing:
// 0 usable and complete; 1 constant or nothing left after differencing; 2 no valid value at all;
// 3 usable but with missing values; -1 when a LOGIT scale cannot be formed or count is not
// positive (the transform's own negative results are handed on). work holds count doubles;
// mask (count bytes) receives the validity and may be null. The transform is not changed.
int32_t armCheckSeries(const SeriesTransform* transform, const DifferenceList* differencing,
                       const double* values, int32_t count, double* work, uint8_t* mask);
