// What the stored-model path's item values read and write: the TREND, COMP, EVAL, irregular and
// response records with their value arrays, the time layout of the response values, the
// observation and regression rows, and the hooks that run the program and
// read a symbol's value while coefficient rows are formed. The run's layout and result
// allocation fill it; the filter and smoother callbacks of the final and scoring runs store
// into it.
#pragma once

#include <cstdint>

#include "procs/statespace/likelihood/item_row_values.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/model/trend_loading.h"

namespace ssm {

// A TREND item: how its coefficients are placed in a state row and its value arrays.
struct SspRunTrendRows {
  int32_t active = 0;
  // Where its coefficients go in a state row (model/trend_loading.h).
  SspTrendLoadingShape loading;
  int32_t subBlocks = 0;   // copies of the trend block (one coefficient each)
  int32_t fromSymbols = 0;
  SspExeSymbol* const* symbols = nullptr;  // one per sub-block when fromSymbols
  int32_t len = 0;
  int32_t regressionCount = 0;
  int32_t firstState = 0;
  int32_t firstRegression = 0;
  double* filteredValue = nullptr;  // per response value
  double* filteredVariance = nullptr;
  double* smoothedValue = nullptr;
  double* smoothedVariance = nullptr;
};

// A STATE item as a COMP item sees it.
struct SspRunStateRef {
  int32_t len = 0;
  int32_t firstState = 0;
  int32_t firstRegression = 0;
  int32_t inRegression = 0;  // its elements are augmented (regression) columns
};

// A COMP item: the item it refers to and its coefficients.
struct SspRunCompRows {
  int32_t item = -1;
  int32_t isTrend = 0;  // else a STATE item
  const double* fixedCoefficients = nullptr;
  SspExeSymbol* const* symbols = nullptr;
  int32_t symbolCount = 0;
  double* filteredValue = nullptr;  // per response value
  double* filteredVariance = nullptr;
  double* smoothedValue = nullptr;
  double* smoothedVariance = nullptr;
};

// An irregular item; arrays only when it is used, held in the state and its output requested.
struct SspRunIrregRows {
  int32_t inState = 0;
  int32_t stateIndex = -1;
  double* smoothedValue = nullptr;  // per time point
  double* smoothedVariance = nullptr;
};

// A response with its state element (DISTRIBUTEd responses) and its smoothed arrays.
struct SspRunResponseRows {
  int32_t inState = 0;
  int32_t stateIndex = -1;
  double* smoothedValue = nullptr;  // per time point
  double* smoothedVariance = nullptr;
};

// An EVAL item: its regression terms (read from the design rows), COMP and TREND terms as the
// rule of both paths takes them (likelihood/item_row_values.h), and its value arrays.
struct SspRunEvalRows {
  SspEvalItemTerms terms;
  double* filteredValue = nullptr;  // per response value
  double* filteredVariance = nullptr;
  double* smoothedValue = nullptr;
  double* smoothedVariance = nullptr;
};

// The program as coefficient rows need it: a run for one data observation (first-observation
// flag when it is 0) with the time value, and a symbol's current value. `runAt` returns the
// run's status and sets the problem count it reported.
struct SspItemProgramHooks {
  void* user = nullptr;
  int32_t (*runAt)(void* user, int32_t observation, double timeValue,
                   int32_t* problemCount) = nullptr;
  double (*symbolValue)(void* user, const SspExeSymbol* symbol) = nullptr;
};

struct SspRunItemModel {
  int32_t stateDim = 0;   // m
  int32_t augDim = 0;     // k
  int32_t responseCount = 0;
  // The response values of time t are offsets[t] .. offsets[t + 1] - 1 (timeCount + 1 entries).
  int32_t timeCount = 0;
  const int64_t* offsets = nullptr;
  // Observation rows (m per response value; one set for all times unless rowsVary) and the
  // regression design rows (k per response value, null without augmented columns).
  const double* observationRows = nullptr;
  int32_t rowsVary = 0;
  const double* designRows = nullptr;
  // The time ID: the data observation of each time point and the ID values per observation.
  int32_t hasId = 0;
  const int32_t* timeObservation = nullptr;
  const double* idValues = nullptr;

  int32_t trendCount = 0;
  SspRunTrendRows* trends = nullptr;
  int32_t stateCount = 0;
  const SspRunStateRef* states = nullptr;
  int32_t compCount = 0;
  SspRunCompRows* comps = nullptr;
  int32_t irregCount = 0;
  SspRunIrregRows* irregs = nullptr;
  SspRunResponseRows* responses = nullptr;  // responseCount of them
  int32_t responsesInState = 0;
  int32_t evalCount = 0;
  SspRunEvalRows* evals = nullptr;

  double* smoothedSignal = nullptr;  // per response value
  double* smoothedSignalVariance = nullptr;

  SspItemProgramHooks program;
  int32_t programStatus = 0;  // the status of the last failing program run
};

}  // namespace ssm
