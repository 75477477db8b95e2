// The UCM model object's own get-option codes (word 4) beside the framework's: the records a
// caller reads after a fit or a forecast. Header-only. Codes 100-105 hand out the engine
// library's internal records and serve code linked with it; callers in other modules (the
// command line, the model manager) read the pinned records below (codes 110-113).
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

enum UcmOption : int32_t {
  // double: one statistic of fit (the object's statistic-of-fit code) over the fit span, the
  // holdout and the evaluation window; missing when the span is empty.
  kUcmOptionFitStatistic = 31,
  kUcmOptionHoldoutStatistic = 32,
  kUcmOptionEvaluationStatistic = 33,
  kUcmOptionDescription = 100,    // const UcmDescription*: prepare's copy, else the spec's
  kUcmOptionForecast = 101,       // const UcmForecast* (null before a forecast)
  kUcmOptionEstimates = 102,      // const UcmEstimates* (null before a fit): the parameters,
                                  // criteria and the components' significance tests
  kUcmOptionFitResult = 103,      // const UcmFitResult* (null before a fit): the residuals of
                                  // the fit span, likelihoods, criteria, counts and the search
  kUcmOptionSeriesSet = 104,      // const UcmSpan*: the series the engine is given (the fit span,
                                  // its design rows and the lead; zero before prepare)
  kUcmOptionScoreSnapshot = 105,  // const UcmScoreSnapshot*, built on first request after a
                                  // fit (-1 when it cannot be built, -4 before a fit)
  kUcmOptionModelKind = 106,      // int32 flags: 4 LOG, 2 seasonal, 0x20 trend (a slope or a
                                  // polynomial trend curve), 1 no season length to check against
  kUcmOptionSeasonsDetermined = 107,  // int32: 0 when a season of length 0 has no length to
                                      // take from the object, else 1
  kUcmOptionModelLabel = 108,         // fills the caller's UcmModelLabel (model_label.h); length 0
                                      // when the label cannot be built (the status is still 0)
  kUcmOptionSpanStart = 109,       // int64: series index of the forecast's first value; -1 before
  kUcmOptionComponentTests = 110,  // fills the caller's UcmComponentTestTable (count 0 before
                                   // a fit)
  kUcmOptionSignal = 111,  // fills the caller's UcmSeriesView with the smoothed signal (every
                           // component but the irregular) on the series' scale (count 0 before
                           // a forecast)
  kUcmOptionModelSummary = 112,  // fills the caller's UcmModelSummary: the run description's
                                 // series, inputs, dependent transform and trend components
  kUcmOptionScoreRecord = 113,   // fills the caller's UcmScoreRecord from the scoring snapshot,
                                 // built on first request after a fit (-1 when it cannot be
                                 // built, -4 before a fit)
  kUcmOptionLast = 113,          // codes above it are refused (-3)
};

extern "C" {

// The significance test of one component of a fitted model. A trigonometric season carries the
// tests of its harmonics (arrays of harmonicCount values, valid until the next fit; null
// harmonicNumbers: 1, 2, ... in order).
struct UcmComponentTestEntry {
  int32_t kind;              // the component-series kind (component_item.h)
  int32_t instance;          // 0-based among its kind
  int32_t degreesOfFreedom;  // 0 (with missing values) when the component was not tested
  int32_t harmonicCount;
  double chiSquare;
  double pValue;
  const int32_t* harmonicNumbers;
  const int32_t* harmonicDf;
  const double* harmonicStatistics;
  const double* harmonicPValues;
};

// The caller's rows for the component tests: the object fills up to `capacity` rows and sets
// `count` to the number of tests it has (more than capacity when rows did not fit).
struct UcmComponentTestTable {
  int32_t capacity;
  int32_t count;
  UcmComponentTestEntry* rows;
};

// A series the object holds, placed on the series' positions: values[t] and standardErrors[t]
// belong at position first + t (valid until the next forecast).
struct UcmSeriesView {
  int64_t first;
  int64_t count;
  const double* values;
  const double* standardErrors;
};

// Delay and differencing of one input: the input enters the model as its value `delay` periods
// earlier, differenced at each of the ndif lags of difList.
struct UcmXDif {
  int32_t delay;
  int32_t ndif;
  int32_t* difList;
};

// The records below begin with a size word: the caller sets it to sizeof the record it
// holds and the object refuses (-3) a record shorter than its own, so that fields added at the
// end later leave older callers working.

// What a caller outside the engine needs of the model as prepared (the spec's model before a
// prepare): its series (inputs + 1), its inputs, the dependent series' transform code, and
// which trend components it holds (flags 0 or 1).
struct UcmModelSummary {
  int32_t size;
  int32_t seriesCount;
  int32_t inputCount;
  int32_t dependentTransform;
  int32_t levelPresent;
  int32_t slopePresent;
};

// The transform of one series as the scoring snapshot copied it.
struct UcmScoreTransform {
  int32_t code;      // transform code
  int32_t option;    // back-transform code
  double parameter;  // the Box-Cox parameter
};

// A fitted model's scoring snapshot, from which a score document is written: the filter's
// state after the last data point (stateElements values, their packed covariance and, with
// augmented columns, the augmentation: stateBlockLength doubles), the component record as
// fitted (walked through the engine's score-layout tables), the transforms (dependent first,
// inputCount + 1), the inputs' differencing and the inputs' past raw values (tails[i] of
// tailLengths[i] values, null when an input needs none). Everything points into the object and
// stays valid until its next fit.
struct UcmScoreRecord {
  int32_t size;
  int32_t inputCount;
  int32_t stateElements;
  int32_t augmentedColumns;
  int32_t diffuseFlag;   // 1 when the diffuse part was not resolved inside the data
  int32_t diffuseCount;  // augmented columns still unresolved at the end
  int32_t observations;  // the observations the filter used
  int32_t timePoints;    // the model time of the first forecast
  int32_t stateBlockLength;
  int32_t reserved;
  const double* stateBlock;
  const struct uv_ucm* components;
  const UcmScoreTransform* transforms;
  const UcmXDif* differencing;
  const double* const* tails;
  const int32_t* tailLengths;
};

}  // extern "C"

TM_PIN_OFFSET(UcmComponentTestEntry, chiSquare, 16);
TM_PIN_OFFSET(UcmComponentTestEntry, harmonicNumbers, 32);
TM_PIN_SIZE(UcmComponentTestEntry, 64);
TM_PIN_OFFSET(UcmComponentTestTable, rows, 8);
TM_PIN_SIZE(UcmComponentTestTable, 16);
TM_PIN_SIZE(UcmSeriesView, 32);
TM_PIN_OFFSET(UcmXDif, difList, 8);
TM_PIN_SIZE(UcmXDif, 16);
TM_PIN_OFFSET(UcmModelSummary, slopePresent, 20);
TM_PIN_SIZE(UcmModelSummary, 24);
TM_PIN_OFFSET(UcmScoreTransform, parameter, 8);
TM_PIN_SIZE(UcmScoreTransform, 16);
TM_PIN_OFFSET(UcmScoreRecord, timePoints, 28);
TM_PIN_WORD(UcmScoreRecord, stateBlock, 5);
TM_PIN_WORD(UcmScoreRecord, components, 6);
TM_PIN_WORD(UcmScoreRecord, transforms, 7);
TM_PIN_WORD(UcmScoreRecord, differencing, 8);
TM_PIN_WORD(UcmScoreRecord, tails, 9);
TM_PIN_WORD(UcmScoreRecord, tailLengths, 10);
TM_PIN_SIZE(UcmScoreRecord, 88);
