// Declaration records of the MODEL, EVAL and OUTPUT statements. The data set and item store
// records of the procedure statement are in frame/step_records.h; the component records (STATE,
// TREND, COMP, IRREG, DEPLAG) are declared with their own code.
// Every record is zero-filled when allocated: a field nobody sets reads 0 or null.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/frame/step_records.h"
#include "tidemark/host/procedure_abi.h"

namespace ssm {

struct SspContext;

// One MODEL statement. Fields marked "assembly" are filled by the model assembly; the MODEL
// handler leaves them 0.
struct SspModelDecl {
  HostProgramSymbol* response;  // left of "="
  int32_t compTermCount;        // assembly: the COMP declarations among the terms
  int32_t* compTerms;
  int32_t trendTermCount;  // assembly
  int32_t* trendTerms;
  int32_t irregTermCount;  // assembly: 0 or 1
  int32_t irregTerm;
  SspSymbolList terms;                // every name right of "=", in statement order
  int32_t firstAugColumn;             // assembly
  SspSymbolList regressionVariables;  // the terms that are not component names, in term order
  int32_t columnAfterLagStates;       // assembly
  int32_t printFilter;                // PRINT=FILTER (or FORECASTS)
  int32_t printSmooth;
  int32_t printAo;
  int32_t distribute;  // DISTRIBUTE: the response is carried in the state (state form)
  int32_t accumulate;  // ACCUMULATE: the response is carried in the state (lag form)
  HostProgramSymbol* startVariable;  // BEGIN= (START=) of DISTRIBUTE or ACCUMULATE
  int32_t responseStateIndex;        // assembly: state form
  int32_t responseLagStateIndex;     // assembly: lag form
  // Per BY group (observation evaluation): the START values of a flow MODEL, one per
  // observation.
  double* startValues;
  // Smoothing pass, DISTRIBUTE: the smoothed aggregate held in the response's own state element
  // and its variance, one entry per time point (BY-group pool).
  double* aggregateValue;
  double* aggregateVar;
};

// One EVAL (EVALUATE, COMPUTE) statement: a signed linear combination of model terms.
struct SspEvalDecl {
  HostProgramSymbol* name;
  int32_t regressionOnly;  // every term is a regression variable
  int32_t termCount;
  double* coefficients;  // termCount signed coefficients, in term order
  SspSymbolList terms;
  int32_t regressionTermCount;
  SspSymbolList regressionTerms;
  double* regressionCoefficients;
  int32_t* modelIndex;  // the MODEL whose regression variables hold the term
  int32_t* position;    // 0-based position among that MODEL's regression variables
  int32_t* column;      // resolution: the term's augmentation column
  int32_t compTermCount;
  SspSymbolList compTerms;
  double* compCoefficients;
  int32_t* compWidth;  // resolution (five arrays)
  int32_t* compDiffuseCount;
  int32_t* compFirstState;
  int32_t* compFirstColumn;
  int32_t* compIndex;
  int32_t trendTermCount;
  SspSymbolList trendTerms;
  double* trendCoefficients;
  int32_t* trendWidth;  // resolution (five arrays)
  int32_t* trendDiffuseCount;
  int32_t* trendFirstState;
  int32_t* trendFirstColumn;
  int32_t* trendIndex;
  int32_t irregTermCount;  // only in the refused case
  int32_t printSmooth;
  int32_t printFilter;
  // The combination's filtered and smoothed values and variances per observation value
  // (smoothing pass, BY-group pool).
  double* filtValue;
  double* filtVar;
  double* smoothValue;
  double* smoothVar;
};

// The OUTPUT statement (at most one).
struct SspOutputDecl {
  SspDataSetSpec out;        // OUT= (OUTFOR=)
  void* writerArea;          // the OUT= writer's work area
  double alpha;              // ALPHA= of the confidence limits (0.05 by default)
  int32_t programVariables;  // PDV (OUTPDV$)
};

// Where the state vector layout placed a COMP or TREND declaration: whether a MODEL uses it,
// and for a COMP whether it refers to a TREND and whether its STATE or TREND is used; the width
// and diffuse count of the block, and the block's first state index and first augmentation
// column.
struct SspPlacement {
  int32_t used;
  int32_t refersToTrend;
  int32_t blockUsed;
  int32_t width;
  int32_t diffuseCount;
  int32_t firstState;
  int32_t firstColumn;
};

}  // namespace ssm
