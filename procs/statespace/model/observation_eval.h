// The observation side of the state space model for one BY group: the compiled program runs once
// per observation and its current values become, for every observation and MODEL equation, the
// response, the loadings on the state vector and on the regression columns, a fixed offset and
// the observation variance, in the arrays the filter reads.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/start_series.h"

namespace ssm {

struct SspContext;
struct SspCompDecl;
struct SspTrendDecl;

// The observation side as the filter reads it. "Values" are observations times MODELs, value
// k = t * n + i for observation t and MODEL i.
struct SspObservationRecord {
  SspTimePattern* timePattern;
  int32_t stateDim;   // m
  int32_t augDim;     // d
  double* responses;  // values
  int32_t responsesReady;
  double* variances;           // one per value
  double* offsets;             // one per value
  double* regressionLoadings;  // d per value; null without regression columns
  // The regression columns with those that reach the value through states of a fixed
  // transition (carried_regression.h): carriedWidth per value; null without such a state
  // regression or state input, or outside the plain evaluator.
  double* carriedRows;
  int32_t carriedWidth;
  int32_t loadingsReady;
  double* stateLoadings;         // m per value
  int32_t parmCount;             // totalParmCount when a parameter enters the loadings, else 0
  double** derivLoadings;        // per parameter: m doubles per value (null when not loaded)
  double** derivLoadingsSecond;  // the second half of the derivative pointers
  double** derivWork;            // five work arrays per parameter
};

// The input side record of the filter: the W columns of the initial state.
struct SspInputRecord {
  SspTimePattern* timePattern;
  int32_t stateDim;
  int32_t augDim;
  double* loadedAugMatrix;  // m rows of d values
  double* stateInput;
};

// The filter records this evaluation fills, and how it learns the number of COMP coefficients
// that a PARMS parameter enters (from its derivative block).
struct SspFilterRecords {
  SspTimePattern* timePattern = nullptr;
  SspObservationRecord* observation = nullptr;
  SspInputRecord* input = nullptr;
  int32_t (*parmCompCoefCount)(const SspContext& context, int32_t parm) = nullptr;
};

// Results of the evaluation besides 0, the start-indicator results and a program run status.
inline constexpr int32_t kSspEvalDataError = 1;  // a variance or a loading value refused
inline constexpr int32_t kSspEvalFailed = -1;    // out of memory or an inconsistent model

// Runs the program for every observation of the loaded BY group and fills the observation side.
int32_t sspEvalProgramPerObs(SspContext& context, const SspFilterRecords& records);
// The evaluator of models without DEPLAG, DISTRIBUTE or ACCUMULATE.
int32_t sspEvalObsPlain(SspContext& context, const SspFilterRecords& records,
                        const SspCompilerRef& compiler);

// The evaluator of models with a distributed or accumulated response and no DEPLAG.
int32_t sspEvalObsFlow(SspContext& context, const SspFilterRecords& records,
                       const SspCompilerRef& compiler);
// The evaluator of models with DEPLAG declarations.
int32_t sspEvalObsDeplag(SspContext& context, const SspFilterRecords& records,
                         const SspCompilerRef& compiler);

// A TREND's loading from its first state index (CROSS= values, or 1.0 each); missing values are
// copied as they are.
void sspFillElementRow(const SspTrendDecl& trend, double* row);
// A COMP's loading: at the block's first state index in the state row, at its first
// augmentation column in the regression row for a block without state elements, at the trend's
// first state index for a COMP of a TREND (comp_loading.h); the rows hold m and k values.
void sspCopyItemValues(const SspContext& context, const SspCompDecl& comp, double* stateRow,
                       int32_t m, double* regressionRow, int32_t k);
// Puts loaded observation `observation`'s values (its ID value, and its row of the text block
// into the program's byte buffer) where the program reads them; nothing for an observation
// outside the loaded group. Every run of the program for an observation goes through it.
void sspPlaceObservation(SspContext& context, int32_t observation);
// Copies row `observation` of the group's text block into the program's byte buffer (the
// character variables the program reads); nothing without them or outside the group.
void sspPlaceObservationText(SspContext& context, int32_t observation);

}  // namespace ssm
