// The ARIMA model object: a framework model object (framework/model_object.h) whose model data
// is an ArimaObjectData record, with the ARIMA operations in its table. A caller drives it
// through the table: declare and bind variables, set options, prepare (word 12), estimate (13),
// forecast (14), then read result series (15, 16), attributes (4), the estimate rows (18), the
// components (19) and the statistics of fit (25). Results stay valid until the next prepare,
// estimate, forecast or reset of the object.
#pragma once

#include <cstdint>

#include "engines/arima/arima_components.h"
#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_model.h"
#include "engines/arima/arima_spec.h"
#include "engines/arima/score_state.h"
#include "engines/arima/series_preparation.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "spec/arimax_spec.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Source module name of the object's trace lines, and of the parse entry's.
inline constexpr const char* kArmSourceObject = "vxgarnetobj";
inline constexpr const char* kArmSourceParse = "vxgarnet";

// Attribute ids of operation words 3 and 4 (ids below 100 but 31 to 33 are the framework's
// options). The outputs: a double for 31 to 33, a pointer for the record ids, an int32 for 105,
// 109 and 112, an ArimaModelLabel for 113.
enum ArimaAttribute : int32_t {
  kArmAttributeFitStatistic = 31,       // the statistic of fit over the fit span
  kArmAttributeHoldoutStatistic = 32,   // over the holdout
  kArmAttributeForecastStatistic = 33,  // over the forecasts beyond the data window
  kArmAttributeModel = 100,             // the estimation model (the spec's before prepare)
  kArmAttributeForecast = 101,          // ArimaForecastResult
  kArmAttributeFitResult = 102,         // ArimaFitResult
  kArmAttributeFittedModel = 103,       // ArimaModel with the estimates
  kArmAttributeOptions = 104,           // ArimaxEstimation
  kArmAttributeLagsValid = 105,         // 1 when every lag of the model is usable
  kArmAttributeSeries = 107,            // ArimaSeriesInput
  kArmAttributeComponents = 108,        // ArimaComponents, built on first request
  kArmAttributeIntegrate = 109,         // set: integrate the components to the series' level
  kArmAttributeFitSpan = 110,           // FitSpan
  kArmAttributeScoreState = 111,        // the score state, built on first request
  kArmAttributeSeasonality = 112,       // seasonality flag word
  kArmAttributeLabel = 113,             // ArimaModelLabel
};

// Run mode bits of prepare: bit 0 forecasts from the caller's values without estimating; bit 0
// or bit 1 applies the caller's parameter specifications.
enum : int32_t {
  kArmRunFixedParameters = 1,
  kArmRunApplyParameters = 2,
};

// Result series numbers of words 15 and 16.
enum ArimaResultSeries : int32_t {
  kArmSeriesPredicted = 0,
  kArmSeriesError = 1,  // actual minus predicted
  kArmSeriesStandardError = 2,
  kArmSeriesUpper = 3,
  kArmSeriesLower = 4,
};

// Span kinds of word 25 and its flag.
enum : int32_t {
  kArmSpanFit = 1,        // the fit span
  kArmSpanHoldout = 2,    // the holdout
  kArmSpanForecast = 3,   // the forecasts beyond the data window
  kArmSpanFromStart = 1,  // flag of kArmSpanFit: from position 0, not the first present value
};

// The pools of one object, by how long what they hold lives.
struct ArimaObjectPools {
  HostPool* spec;      // the object's specification: the object's lifetime
  HostPool* prepare;   // what prepare builds: the model copy, the series record
  HostPool* fit;       // the estimation's models and fit result, and what is computed from them
  HostPool* forecast;  // the forecast and the result series
  HostPool* work;      // scratch of one operation
};

// The engine data of an ARIMA model object (its model data word).
struct ArimaObjectData {
  HostLock* engineLock;  // null unless the creation settings asked for a lock
  ArimaSpec* spec;
  ArimaObjectPools pools;
  uint32_t pendingTrendCurves;  // declared by word 22, then cleared
  int32_t integrateComponents;  // attribute 109
  ArimaScoreState* scoreState;  // attribute 111, built on first request
  ArimaComponents* components;  // attribute 108 and the cursor, built on first request
  int64_t usableEnd;            // window length capped by the data, less trailing missing values
  int64_t fitLength;            // usable end less the holdout
  int64_t leadingMissing;
  int64_t trailingMissing;
  int64_t afterFit;          // window end less the fit length
  int32_t droppedInputs;     // inputs prepare set aside for want of usable data
  ArimaModel* model;         // the estimation model: the spec's, or modelCopy
  ArimaModel* modelCopy;     // the copy prepare built when inputs had to be rearranged
  FitSpan fitSpan;           // 0, series length, after fit
  ArimaSeriesInput series;   // padded with missing values to the series length
  ArimaxEstimation options;  // the spec's options (noEst as prepare set it)
  ArimaModel* startModel;    // the estimation's starting values
  ArimaModel* fittedModel;   // the estimates; what forecasts start from
  ArimaFitResult* fitResult;
  ArimaForecastResult* forecast;
  int64_t resultLength;       // positions of the result series (at least the window end)
  MoEstimateTable estimates;  // the estimate rows, built on first request
};

// The engine data of an ARIMA object (null for another object).
ArimaObjectData* armObjectData(ModelObject* object);

// Drops what the object derived from its data, from the given stage on: prepare drops
// everything, estimate the fit and forecast, forecast the forecast. Empties their pools and
// clears their flags and cached attributes.
enum class ArimaStage { kPrepare, kFit, kForecast };
void armDropResults(ModelObject* object, ArimaStage from);

// Stores a library code in the object's run status and reports it through the object's sink
// when the progress notification agrees, counting the message. Gives the code's object status.
int32_t armNoteLibraryCode(ModelObject* object, int32_t code);

// Declares the spec's symbols (the first as the dependent, the others with their spec roles or
// as inputs) and makes its trend-curve bits pending. 0 or a symbol status.
int32_t armDeclareSpecSymbols(ModelObject* object);

// The set-up of prepare: binds the symbols, builds the estimation model, checks the data,
// applies fixed parameters and lays out the series record and the fit span. 0, the warning 3
// (holdout longer than the usable span, set to 0) or a negative status.
int32_t armSetupFromSpec(ModelObject* object);

// Applies the caller's parameter specifications to the estimation model. 0; -1 with code 1101;
// -7 with code 1102 (a coefficient left missing) or 1103 (a coefficient without specification),
// the model restored. The code goes to *code.
int32_t armMatchParameters(ModelObject* object, int32_t* code);

// The estimation shared by estimate and the fixed-parameter forecast: runs the driver and keeps
// its outputs when the status is not an error.
int32_t armRunEstimation(ModelObject* object);

// Builds the components (attribute 108 and the cursor) once per fit: positions before the first
// usable one are missing in every series but the mean. 0, -4 without a fitted model, or -1.
int32_t armEnsureComponents(ModelObject* object);

// Attributes 31 to 33: one statistic of fit, chosen by the object's selection statistic, over
// the fit span, the holdout or the forecasts beyond the window, into *out (missing when it
// cannot be computed). 0; -4 without results.
int32_t armAttributeStatistic(ModelObject* object, int32_t id, double* out);

// Attribute 111: the score state of the fitted model, built on first request, into *result (a
// pointer; null on failure). 0; -4 without a fitted model; the object status of the library
// code when the state cannot be built (-1 out of memory, else -9).
int32_t armScoreStateAttribute(ModelObject* object, void* result);

extern "C" {

// The table's ARIMA words.
int32_t armReset(ModelObject* object);
int32_t armSetAttribute(ModelObject* object, int32_t id, const void* value);
int32_t armGetAttribute(ModelObject* object, int32_t id, void* result);
int32_t armPrepare(ModelObject* object, int32_t runMode);
int32_t armEstimate(ModelObject* object);
int32_t armForecast(ModelObject* object);
// Word 16: a window of a result series, cut to the series as the forecast made them (the
// dependent end may have grown since), then to the dependent end.
int32_t armCopySeries(ModelObject* object, int32_t type, MoSeriesWindow* window);
int32_t armParameterRows(ModelObject* object, MoEstimateTable* out);
int32_t armOpenIterator(ModelObject* object, int32_t selector, MoResultCursor** out);
int32_t armForEachSymbol(ModelObject* object, MoSymbolVisitor visitor, void* argument);
int32_t armFitStatistics(ModelObject* object, int32_t spanKind, int32_t flags, FitStatistics* out);

}  // extern "C"

// One item of the component cursor (what its step hands out beside the variable-table row).
struct ArimaComponentItem {
  int32_t code;        // 1 mean, 2 ARMA, 3 differencing, 4 an input
  int32_t inputIndex;  // the input's number for code 4, else -1
  int32_t positions;   // values of the series
  const double* series;
};

// Installs the ARIMA words in the object's table.
void armInstallOperations(ModelOperationTable* table);
