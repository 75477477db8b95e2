// The in-memory ARIMA model that every ARIMA operation reads (a dependent part with transform,
// differencing, mean and ARMA factors, plus transfer-function inputs), the record that a fit
// fills (ArimaFitResult), and the operations that copy a model into a pool and lay out a fit
// result for it. Every record lives in a host pool given by the caller; nothing here frees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engines/arima/lag_polynomial.h"
#include "engines/arima/series_transform.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Differencing of a series: the product of (1 - B^lag) over its positive lags; inputs also
// enter delayed, as B^delay x (the dependent's delay is not used).
struct DifferenceList {
  int32_t delay;
  int32_t lagCount;
  int32_t* lags;
};

struct ArimaDependentPart {
  SeriesTransform transform;     // for LOGIT the engine stores the scale computed from the series
  DifferenceList* differencing;  // null when not differenced
  uint8_t parmSet;               // the table's "parmSet" was non-zero
  uint8_t muGiven;               // "mu" was given
  uint8_t arGiven;               // some AR coefficient was given
  uint8_t maGiven;               // some MA coefficient was given
  uint8_t noIntercept;           // the model has no mean term
  double mu;                     // the mean; missing when not given
  double constValue;
  double errorVariance;  // innovation variance
  int32_t arFactorCount;
  LagFactor* arFactors;
  int32_t maFactorCount;
  LagFactor* maFactors;
};

struct ArimaInputPart {
  SeriesTransform transform;
  DifferenceList* differencing;  // differencing and delay of the input, or null
  uint8_t flags[4];  // from the specification reader; flags[1]: "numeratorPolyConstant" given
  double scale;      // coefficient of the lag-0 numerator term; missing when not given
  int32_t numFactorCount;
  LagFactor* numFactors;
  int32_t denFactorCount;
  LagFactor* denFactors;
};

struct ArimaModel {
  ArimaDependentPart* dependent;
  int32_t inputCount;
  ArimaInputPart* inputs;  // inputCount records
  void* auxiliary;         // the specification reader's own reference; copies leave it null
};

// One factor of a fit: its terms with their estimates, standard errors and parameter indexes.
// All factors of one list share one block of 8 bytes per term (lags, indexes) and one of 16
// bytes per term (coefficients, standard errors).
struct FactorEstimate {
  int32_t termCount;
  int32_t* lags;
  double* coefficients;
  double* standardErrors;
  int32_t* parameterIndexes;
};

struct ArimaDependentEstimate {
  SeriesTransform transform;
  DifferenceList* differencing;
  uint8_t noIntercept;
  double mu;
  int32_t muIndex;
  double muStandardError;
  double constValue;
  double errorVariance;
  int32_t arFactorCount;
  FactorEstimate* arFactors;
  int32_t maFactorCount;
  FactorEstimate* maFactors;
};

struct ArimaInputEstimate {
  SeriesTransform transform;
  DifferenceList* differencing;
  double scale;
  int32_t scaleIndex;
  double scaleStandardError;
  int32_t numFactorCount;
  FactorEstimate* numFactors;
  int32_t denFactorCount;
  FactorEstimate* denFactors;
};

struct ArimaEstimates {
  uint32_t warningFlags;  // unstable, no convergence, singular, damping limit (set by the fit)
  ArimaDependentEstimate dependent;
  int32_t inputCount;
  ArimaInputEstimate* inputs;
  int32_t parameterCount;  // k
  // One block of 4k + k(k+1)/2 doubles: estimates, standard errors, t values, p-values (k
  // each), then the packed lower triangle of the covariance row by row. The four pointers
  // below point into it.
  double* block;
  double* estimates;
  double* standardErrors;
  double* tValues;
  double* pValues;
  double* covariance;
  uint8_t* pivotSwept;  // k + 1 bytes: 1 where the fit could sweep the parameter's pivot
};

struct ArimaFitSummary {
  int32_t positions;     // n
  int32_t observations;  // N, the valid observations
  double* residuals;     // `positions` doubles
  double logLikelihood;
  double sumOfSquares;
  double aic;
  double sbc;
};

struct ArimaFitResult {
  ArimaEstimates* estimates;
  ArimaFitSummary* summary;
};

TM_PIN_SIZE(LagFactor, 24);
TM_PIN_SIZE(DifferenceList, 16);
TM_PIN_OFFSET(ArimaDependentPart, differencing, 24);
TM_PIN_OFFSET(ArimaDependentPart, noIntercept, 36);
TM_PIN_OFFSET(ArimaDependentPart, mu, 40);
TM_PIN_OFFSET(ArimaDependentPart, arFactorCount, 64);
TM_PIN_OFFSET(ArimaDependentPart, maFactors, 88);
TM_PIN_OFFSET(ArimaInputPart, flags, 32);
TM_PIN_OFFSET(ArimaInputPart, scale, 40);
TM_PIN_OFFSET(ArimaInputPart, denFactors, 72);
TM_PIN_OFFSET(ArimaModel, inputCount, 8);
TM_PIN_OFFSET(ArimaModel, auxiliary, 24);

// Deep copy of a model into the pool (transform, flags, values, differencing lists, factor
// lists: per list one array of records, one of all lags and one of all coefficients; the input
// parts likewise); the copy's auxiliary is null. A null model gives 0 and leaves *copy alone.
// 0, or kArmStatusNoMemory when an allocation fails (what was allocated stays in the pool).
int32_t armCopyModel(HostPool* pool, const ArimaModel* model, ArimaModel** copy);

// Deep copy of a differencing list (a null source gives a null copy) and of a factor list (one
// array of records, one of all lags and one of all coefficients; none for a count below 1 or a
// null source). 0, or kArmStatusNoMemory when an allocation fails.
int32_t armCopyDifferenceList(HostPool* pool, const DifferenceList* source,
                              DifferenceList** target);
int32_t armCopyFactorList(HostPool* pool, int32_t count, const LagFactor* source,
                          int32_t* targetCount, LagFactor** target);
// Deep copy of an input part (transform, flags, scale, differencing, NUM and DEN factors) into
// *to. 0, or kArmStatusNoMemory.
int32_t armCopyInputPart(HostPool* pool, const ArimaInputPart& from, ArimaInputPart* to);

// Lays out the fit result of a model: transforms and differencing copied, one FactorEstimate
// per AR, MA, NUM and DEN factor with the model's term counts (lags and values zero until the
// fit fills them), the estimates block for parameterCount parameters, its k + 1 status bytes
// and `positions` residuals. 0 or kArmStatusNoMemory (also for negative counts).
int32_t armCreateFitResult(HostPool* pool, const ArimaModel* model, int32_t positions,
                           int32_t parameterCount, ArimaFitResult** result);

// Total order of a differencing list (the sum of its positive lags) and, in *positiveLags, how
// many lags are positive; 0 for no list.
int32_t armDifferencingOrder(const DifferenceList* list, int32_t* positiveLags);

// Room for a lag list of `terms` terms from the pool (termCount 0); false when an allocation
// fails.
bool armAllocateLagList(HostPool* pool, int64_t terms, LagFactor* list);
