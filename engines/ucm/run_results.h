// The result record of one UCM fit or output run: parameter estimates with their initial
// values and standard errors, significance tests of the components' final states, per-time
// component series over data and lead, likelihoods, information criteria, statistics of fit
// and the parameter covariance. The fit and forecast drivers fill it; the UC procedure and its
// computation extension read the same layout. It is sized and laid out once from the
// component description, all from one pool.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

struct UcmStateSpace;

struct ParamEstimate {
  uint8_t estimated;  // the parameter was free
  double initial;
  double estimate;
  double standardError;  // missing when fixed or its variance is not positive
};

struct ComponentTest {
  double statistic;          // chi-square
  int32_t degreesOfFreedom;  // 0 (with missing values) when the component was not tested
  double pValue;
};

// The five per-time arrays of a component, n + L values each.
struct UcmComponentSeries {
  double* filtered;
  double* filteredVariance;
  double* third;
  double* smoothed;
  double* smoothedVariance;
};

struct UcmArmaGroupResults {
  int32_t count;
  uint8_t estimated;
  double* estimates;
  double* variances;
  double* initial;
};

struct UcmIrregularResults {
  uint8_t present;
  int32_t n;
  int32_t L;
  ComponentTest test;
  ParamEstimate variance;
  UcmArmaGroupResults arma[4];  // AR, seasonal AR, MA, seasonal MA
  UcmComponentSeries series;
};

struct UcmWalkResults {
  uint8_t present;
  int32_t n;
  int32_t L;
  double finalEstimate;
  double finalVariance;
  ComponentTest test;
  ParamEstimate variance;
  UcmComponentSeries series;
};

struct UcmAutoregResults {
  uint8_t present;
  int32_t n;
  int32_t L;
  uint8_t stationaryForm;
  ComponentTest test;
  uint8_t dampingEstimated;
  uint8_t varianceEstimated;
  ParamEstimate damping;
  ParamEstimate variance;
  UcmComponentSeries series;
};

struct UcmSeasonResults {
  int32_t seasonIndex;
  int32_t n;
  int32_t L;
  int32_t length;
  uint8_t type;
  int32_t harmonicCount;  // chosen-harmonic seasons only
  int32_t* harmonics;
  double* harmonicStatistics;  // length values each
  double* harmonicPValues;
  int32_t* harmonicDf;
  ComponentTest test;
  ParamEstimate variance;
  UcmComponentSeries series;
};

// Block seasons, and spline seasons (offset only).
struct UcmBlockSeasonResults {
  ComponentTest test;
  int32_t blocks;
  int32_t blockSize;
  int32_t offset;
  uint8_t type;
  ParamEstimate variance;
  UcmComponentSeries series;
};

struct UcmCycleResults {
  int32_t n;
  int32_t L;
  uint8_t dampingEstimated;
  uint8_t frequencyEstimated;
  uint8_t varianceEstimated;
  uint8_t stationaryForm;
  double amplitude;
  ComponentTest test;
  double amplitudePercent;
  ParamEstimate damping;
  ParamEstimate frequency;
  ParamEstimate period;
  ParamEstimate variance;
  UcmComponentSeries series;
};

struct UcmDepLagResults {
  uint8_t present;
  uint8_t estimated;
  int32_t count;  // m, the lag coefficients
  double* initial;
  double* estimates;
  double* standardErrors;
};

struct UcmInputResults {
  uint8_t random;
  uint8_t spline;
  ComponentTest test;
  ParamEstimate variance;
  int32_t coefficientCount;
  double** estimate;  // per coefficient, a per-time array
  double** estimateVariance;
  double** secondEstimate;
  double** secondVariance;
  double* effect;
  double* effectVariance;
};

struct UcmRunResults {
  int32_t n;
  int32_t L;
  int32_t diffuseEnd;
  double* predicted;
  double* residual;
  double* predictionVariance;
  double* fourth;
  double* smoothed;
  double* smoothedVariance;
  UcmIrregularResults irregular;
  UcmWalkResults level;
  UcmWalkResults slope;
  UcmAutoregResults autoreg;
  int32_t seasonCount;  // nseason + ntrseason
  int32_t chosenHarmonicSeasonCount;
  UcmSeasonResults* seasons;
  int32_t blockSeasonCount;
  UcmBlockSeasonResults* blockSeasons;
  int32_t splineSeasonCount;
  UcmBlockSeasonResults* splineSeasons;
  int32_t cycleCount;
  UcmCycleResults* cycles;
  int32_t transferInputCount;
  void* transferInputs;
  int32_t transferOption;
  UcmDepLagResults depLags;
  UcmComponentSeries decomposition[4];  // trend, then the three aggregates
  uint8_t allObserved;
  int32_t spanLength;
  int32_t summaryDiffuseEnd;
  double logLikelihoodPlain;
  double reserved;
  double logLikelihood;
  double residualQuadratic;
  double criteria[5];  // AIC, BIC, AICC, HQIC, CAIC
  int32_t totalsWord;
  int32_t diffuseCount;
  int32_t absorbedCount;
  int32_t observationsUsed;
  int32_t effectiveObservations;
  int32_t negativeQuadratic;
  int32_t regressionCapacity;  // R
  int32_t regressionCount;
  double* regressionEstimates;
  double* regressionVariances;
  int32_t regressionFlagCount;
  int32_t* regressionFlags;
  int32_t optimizerWord;
  int32_t paramCount;  // the capacity c, then the estimated parameters
  int32_t stateWord;
  int32_t rankDeficiency;
  double* coordinates;
  double* variances;
  double* covariance;
  int32_t fitPairs;
  int32_t fitDegrees;
  double statistics[10];  // SSE, MSE, RMSE, MAPE, MAE, RSQUARE, ADJ_RSQ, A_ADJ_RSQ, RW_RSQ, MAXPE
  double* summaryPredictions;  // n each
  double* summaryResiduals;
  double* summaryVariances;
  double* finalState;  // R, with the final-state option
  double* finalStateCovariance;
  double* further[3];  // n each, with the final-state option
  double maxGradient;
  int32_t iterations;
  int32_t functionCalls;
  int32_t optimizerStatus;
  uint8_t convergence;
  double secondLogLikelihood;
  int64_t secondTotals[2];
  double secondCriteria[5];
  int32_t inputColumns;
  int32_t randomInputs;
  int32_t* randomGroupSizes;
  int32_t randomGroupCount;
  int32_t inputCount;
  UcmInputResults* inputs;
  uint8_t noDiffuse;
  double profiledScale;
  HostPool* pool;
  UcmStateSpace* stateSpace;
};

// The record for a data length n and a lead L, or null when an allocation fails.
UcmRunResults* ucmAllocWorkModel(HostPool* pool, const uv_ucm& description, int32_t n, int32_t L);

// The capacity c of the parameter vectors: the description's free parameters plus the inputs.
int32_t ucmResultParameterCapacity(const uv_ucm& description);

// The regression capacity R: per input itself and its degree plus knot count plus 1, per
// spline season its degree plus knot count plus 1.
int32_t ucmRegressionCapacity(const uv_ucm& description);
