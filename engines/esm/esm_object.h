// The exponential smoothing model object: a framework model object (framework/model_object.h)
// whose model data is an EsmObjectData record, with the smoothing operations in its table. A
// caller drives it through the table: add and fill the dependent, set options, add parameter
// specifications (word 17), prepare (12), estimate (13), forecast (14), then read result
// series (15, 16), attributes (4), the weight rows (18), the smoothed states (19) and the
// statistics of fit (25). Results stay valid until the next prepare, estimate, forecast or
// reset of the object.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"
#include "engines/esm/model_selection.h"
#include "framework/model_object.h"
#include "framework/model_options.h"
#include "framework/output_names.h"
#include "framework/variable_store.h"
#include "spec/esm_spec.h"
#include "tidemark/host/abi.h"

// Source module names of the object's trace lines and of the parse entry's.
inline constexpr const char* kEsmSourceObject = "vxsorrelobj";
inline constexpr const char* kEsmSourceParse = "vxsorrel";

// Attribute ids of words 3 and 4 (ids below 100 but 31 to 33 are the framework's options).
// Outputs: a double for 31 to 33, a pointer for 100 and 103, an int32 for 102 and 104, an
// EsmCountedText for 105 and 106.
enum EsmAttribute : int32_t {
  kEsmAttributeFitStatistic = 31,       // the statistic of fit over the fit span
  kEsmAttributeHoldoutStatistic = 32,   // over the holdout
  kEsmAttributeForecastStatistic = 33,  // over the forecasts beyond the data window
  kEsmAttributeState = 100,             // the EsmState of the chosen model (null before prepare)
  kEsmAttributeSelection = 102,         // the spec's selection statistic (also set)
  kEsmAttributeResult = 103,            // the ForecastResult
  kEsmAttributeFamily = 104,            // model family word of the spec's model, +4 for LOG
  kEsmAttributeLabel = 105,             // transform label and model label
  kEsmAttributeModelName = 106,         // the chosen model's name
};

// A counted text of attributes 105 and 106: a 16-bit length, then up to 256 UTF-16 units.
using EsmCountedText = MoSpecNameUnits;

// Run mode bits of prepare. Any bit set applies the caller's parameter specifications; with
// none (kEsmRunEstimate) the model is estimated from its own specification.
enum : int32_t {
  kEsmRunEstimate = 0,
  kEsmRunFixedParameters = 1,  // the given weights stay fixed: no estimate, forecast fits
  kEsmRunStoreEstimates = 2,   // estimate writes the estimates into the spec's values
};

// Span kinds of word 25.
enum : int32_t {
  kEsmSpanFit = 1,
  kEsmSpanHoldout = 2,
  kEsmSpanForecast = 3,
};

// Component codes of the iterator (word 19): selector 0 lists all three.
enum : int32_t {
  kEsmComponentLevel = 1,
  kEsmComponentTrend = 2,
  kEsmComponentSeason = 3,
};

// One item of the iterator (what its step hands out beside the variable-table row).
struct EsmIteratorItem {
  int32_t code;       // kEsmComponentLevel, kEsmComponentTrend or kEsmComponentSeason
  int32_t positions;  // values of the series
  int64_t first;      // object position of the series' first value
  const double* series;
};

// The pools of one object, by how long what they hold lives.
struct EsmObjectPools {
  HostPool* prepare;   // the series copies and the model state of the latest prepare
  HostPool* forecast;  // the result arrays of the latest forecast
};

// The engine data of a smoothing model object (its model data word).
struct EsmObjectData {
  HostLock* engineLock;   // null unless the creation settings asked for a lock
  EsmSpecRecord* spec;    // the object's own spec; set-up writes the resolved model into it
  EsmModel createdModel;  // the spec's table as created: every prepare and reset start from it
  EsmObjectPools pools;
  const double* normalWeights;  // the module's table (framework/engine_entries.h)
  uint8_t estimatesStored;      // estimate wrote the estimates into the spec (run mode bit 1)
  double* dependent;            // prepare's copy of the dependent's values up to the window end
  int64_t dependentCount;       // values of that copy (the window end)
  int64_t seriesCount;          // of them, the data window's (window end less the lead)
  double* transformed;          // the transformed copy, with a transform other than NONE
  const double* fitSeries;      // from the first used observation: into transformed or dependent
  double startDate;             // date (or position) of the first used observation
  int64_t usedCount;            // first to last valid value of the window
  int64_t fitCount;             // observations fitted
  int64_t leadCount;            // positions forecast after the fit span
  int64_t first;                // missing values before the first valid value
  int64_t trailing;             // missing values after the last valid value of the window
  int64_t holdoutStart;         // position (from first) where the holdout begins
  int64_t windowEnd;            // the window end at prepare: the length of the result series
  int32_t modelCode;            // model chosen by set-up
  int32_t transformCode;        // transform in use
  double transformParameter;
  int32_t transformOption;
  EsmState* state;        // model state of the chosen model
  ForecastResult result;  // arrays from position first on (into the result series)
  MoEstimateTable rows;   // the weight rows, built on first request after each prepare
  int32_t specModelCode;  // the spec's model and transform codes at creation
  int32_t specTransformCode;
};

// The engine data of a smoothing object (null for another object).
EsmObjectData* esmObjectData(ModelObject* object);

// Drops what the object derived from its data, from the given stage on: prepare drops the
// state, the weight rows, the fit and the results; estimate the fit and the results; forecast
// the results. Clears the flags that go with them.
enum class EsmStage { kPrepare, kFit, kForecast };
void esmDropResults(ModelObject* object, EsmStage from);

// Reporting an engine code: kept as the run status and reported under the dependent's name when
// the progress notification agrees (event 4 for -100, else 3), the messages counted.
void esmNoteEngineCode(ModelObject* object, int32_t code);

// The set-up of prepare: the dependent's span, the model (selection requests and AUTO resolved,
// the caller's parameter specifications applied), the fit series and the model state. 0, the
// warning 3 (holdout longer than the usable span, set to 0) or a negative status.
int32_t esmSetupModel(ModelObject* object);

// The estimation shared by estimate and the fixed-parameter forecast: fits the state and takes
// its estimates as the weights. 0, or the traced status -9.
int32_t esmRunEstimation(ModelObject* object, int32_t failureStatus, int32_t line);

// Attributes 31 to 33: one statistic, chosen by the object's statistic-of-fit code, into *out
// (missing when it cannot be computed). 0; -4 without results.
int32_t esmAttributeStatistic(ModelObject* object, int32_t id, double* out);

// Declares the model's one symbol, the dependent "Y". 0 or the framework's status.
int32_t esmDeclareDependent(ModelObject* object);

// The model name of a model code ("SIMPLE" ... "MULTSEASONAL"); empty for any other code.
const char16_t* esmModelName(int32_t modelCode);

// The object's dependent values as a data slot, for the statistics of fit.
MoDataSlot esmActualSlot(const EsmObjectData& data);

extern "C" {

// The table's smoothing words.
int32_t esmReset(ModelObject* object);
int32_t esmSetAttribute(ModelObject* object, int32_t id, const void* value);
int32_t esmGetAttribute(ModelObject* object, int32_t id, void* result);
int32_t esmPrepare(ModelObject* object, int32_t runMode);
int32_t esmEstimate(ModelObject* object);
int32_t esmForecast(ModelObject* object);
int32_t esmCopySeries(ModelObject* object, int32_t type, MoSeriesWindow* window);
int32_t esmSetValues(ModelObject* object, const ParameterSpec* spec);
int32_t esmParameterRows(ModelObject* object, MoEstimateTable* out);
int32_t esmOpenIterator(ModelObject* object, int32_t selector, MoResultCursor** out);
int32_t esmFitStatistics(ModelObject* object, int32_t spanKind, int32_t flags, FitStatistics* out);

// The destroy of a smoothing object: its engine data, spec and pools, then the framework's part.
int32_t esmDestroyObject(void* object, int64_t a, int64_t b, int64_t c);

}  // extern "C"

// Installs the smoothing words in the object's table.
void esmInstallOperations(ModelOperationTable* table);
