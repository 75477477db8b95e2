// The unobserved components model object: a framework model object (framework/model_object.h)
// whose model data is a UcmObjectData record, with the UCM operations in its table. A caller
// adds the dependent (and the inputs the spec's symbols name), sets the window, lead, holdout
// and significance, then prepares, fits and forecasts, and reads the result series, the
// parameter rows and the statistics of fit. The results stay valid until the next prepare,
// fit, forecast or reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engines/ucm/component_item.h"
#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/known_coefficients.h"
#include "engines/ucm/score_snapshot.h"
#include "engines/ucm/ucm_description.h"
#include "engines/ucm/ucm_status.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "spec/ucm_spec.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/optimizer_abi.h"

inline constexpr const char* kUcmSourceObject = "vxhollinobj";
inline constexpr const char* kUcmSourceParse = "vxhollin";

// Run mode bits of prepare: either bit applies the caller's given parameter values; with the
// first the values stay fixed (no fit: the forecast runs the filter at them). The bit
// kUcmRunPredictionsOnly (ucm_options.h) leaves the smoother out of the forecast.
enum : int32_t {
  kUcmRunFixedParameters = 1,
  kUcmRunApplyParameters = 2,
};

// The pools of one object, by how long what they hold lives.
struct UcmObjectPools {
  HostPool* spec;      // the object's description, for its life
  HostPool* prepare;   // the series copies and the spans of the latest prepare
  HostPool* fit;       // the models and estimates of the latest fit
  HostPool* forecast;  // the forecast arrays
};

// The summary of a fit (option 103): the one-step residuals of the fit span at the estimates
// with their prediction variances (on the model's scale; missing and 0 inside the diffuse
// phase), the likelihoods and criteria, the counts, and the search that gave the estimates.
// Built on its first request: the residuals take a filter pass of their own at the estimates,
// which a caller that reads the forecast's predictions does not need.
struct UcmFitResult {
  int32_t n;                    // the fit span
  int32_t diffuseEnd;           // last time point of the diffuse phase (-1: none)
  uint8_t allObserved;          // no observation of the fit span is missing
  double* residuals;            // n
  double* variances;            // n
  double diffuseLogLikelihood;  // of the observations up to the collapse of the diffuse part
  double logLikelihood;
  double residualQuadratic;  // the prediction errors' quadratic form, diffuse effects out
  double aic;
  double bic;
  int32_t diffuseCount;
  int32_t observations;  // used
  int32_t effective;     // used less the diffuse elements
  int32_t statusWord;    // 352 when effective is negative, else 0
  UcmOptimizerRun run;
};

struct UcmObjectData {
  HostLock* engineLock;
  UcmSpecRecord* spec;             // the header (label, symbols) of the object's specification
  UcmDescription* description;     // the model as specified
  UcmDescription* runDescription;  // prepare's copy, with the caller's given values applied
  UcmObjectPools pools;
  OptimizerService* optimizerService;
  OptimizerObject* optimizer;
  // Prepare: the dependent over the window, its transformed copy, the design rows of the
  // inputs, and the spans for the fit and for the forecast.
  double* dependent;
  int64_t windowEnd;
  int64_t first;     // missing values before the first one
  int64_t fitCount;  // values of the fit span
  double* transformed;
  double* designRows;
  int32_t inputCount;
  const double** rawInputs;  // per input its values over the window, as the caller gave them
  int32_t droppedInputs;     // inputs prepare left out (constant, or without values)
  UcmSpan fitSpan;
  UcmSpan forecastSpan;
  // Fit and forecast.
  UcmEstimates estimates;
  UcmFitResult fitResult;  // built on first request after a fit (fitResultBuilt)
  uint8_t fitResultBuilt;
  UcmInputCoefficient* inputCoefficients;  // the fit's plain inputs with their states
  int32_t inputCoefficientCount;
  uint8_t estimated;
  UcmScoreSnapshot* snapshot;  // built on first request after a fit
  UcmForecast forecast;
  // The one-step predictions of the fit span on the dependent's scale with the fixed
  // regression coefficients known at their estimates (over the window, missing outside the fit
  // span and before fitSkip of its points): the fit span's statistics are measured on them.
  // Null for a model without inputs, whose forecast predictions are the same.
  double* fitPredicted;
  int32_t fitSkip;
  double* results[5];  // predicted, error, standard error, upper, lower over the window
  MoEstimateTable rows;
};

UcmObjectData* ucmObjectData(ModelObject* object);

// Declares the spec's symbols: the dependent first, then its inputs.
int32_t ucmDeclareSpecSymbols(ModelObject* object);

void ucmInstallOperations(ModelOperationTable* table);

// "BASE" when its family has one member, else "BASE_i" with i = index + 1: the names of the
// parameter rows and of the given values.
std::u16string ucmMemberName(std::u16string_view base, int32_t members, int32_t index);

// The body of prepare (object_prepare.cpp): 0, 3 when a holdout longer than the data was
// dropped, or a failure.
int32_t ucmPrepareModel(ModelObject* object, UcmObjectData* data);

// The parameters of a description as the object counts them: one per season, block season and
// input, three per cycle, one for each of irregular, level and slope, two for the
// autoregression, one per dependent-lag term.
int32_t ucmModelParameterCount(const uv_ucm& u);

// Applies the caller's given parameter values (word 17) to the description in use, component
// by component in the model's order (IRREGULAR, LEVEL, SLOPE, AUTOREG, DEPLAG, SEASON or
// SEASON_i, BLOCKSEASON or BLOCKSEASON_i, CYCLE or CYCLE_i). With run mode bit 0 the values are
// held fixed, otherwise they start the estimation. 0; -1; -15 (traced) when a value the model
// needs is absent, missing or out of its range.
int32_t ucmNameParameters(ModelObject* object, UcmDescription& description);

// The spans of the statistics of fit (word 25, and options 31 to 33 in the same order).
enum : int32_t { kUcmSpanFit = 1, kUcmSpanHoldout = 2, kUcmSpanEvaluation = 3 };

// One statistic of fit, chosen by the object's statistic-of-fit code, over a span into *out
// (missing when the span is empty). 0, or -4 before a forecast.
int32_t ucmSpanStatistic(ModelObject* object, int32_t span, double* out);

// The object's status for an engine code: 0, -1 for no memory, else -9; the general failures
// (-10000000, -1, -3, -4) become code 2600 in place.
int32_t ucmMapEngineStatus(int32_t* code);

// Reports an engine code under the dependent's name (severity 4, or 3 for the warnings).
int32_t ucmReportStatus(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length);

// Engine codes of the object beside those of the library.
enum : int32_t {
  kUcmCodeNotConverged = 354,          // the optimizer stopped at its iteration limit (a warning)
  kUcmCodeNotConvergedRounding = 355,  // no further progress in floating point (a warning)
  kUcmCodeNotConvergedFailed = 356,    // its line search failed (a warning)
  kUcmCodeNoData = kUcmNoUsableValues,
  kUcmCodeTransformFailed = kUcmOutsideTransform,
};

extern "C" {
int32_t ucmReset(ModelObject* object);
// Word 4: the framework's codes, then the engine's (ucm_options.h); -3 above them.
int32_t ucmGetOption(ModelObject* object, int32_t code, void* result);
int32_t ucmPrepare(ModelObject* object, int32_t runMode);
int32_t ucmFit(ModelObject* object);
int32_t ucmForecastOp(ModelObject* object);
int32_t ucmCopySeries(ModelObject* object, int32_t type, MoSeriesWindow* window);
int32_t ucmParameterRows(ModelObject* object, MoEstimateTable* out);
// Word 17: a given parameter value, checked against its kind (-15 when it may not stand).
int32_t ucmSetValues(ModelObject* object, const ParameterSpec* spec);
int32_t ucmFitStatistics(ModelObject* object, int32_t spanKind, int32_t flags, FitStatistics* out);
// Opens the component cursor over the latest forecast (selector 0: every component and the
// signal; else the components of that kind). -4 before a forecast; -5 while one is open.
int32_t ucmOpenComponentCursor(ModelObject* object, int32_t selector, MoResultCursor** out);
int32_t ucmDestroyObject(void* object, int64_t a, int64_t b, int64_t c);
}
