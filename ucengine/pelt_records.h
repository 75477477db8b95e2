// The records that cross between the unobserved components procedure and its computation
// extension vxpelt: the run's option block, the series record of one BY group, the results the
// instance leaves for the procedure (estimates, fit record, components, forecasts) and the
// bootstrap result. Plain C layouts; offsets that travel between processes are pinned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/layout_pins.h"
#include "ucengine/regression_records.h"

struct uv_ucm;
struct WorkModel;

extern "C" {

// Attention callback of a run: non-zero asks the running job to stop.
typedef int32_t (*UvcAttentionCallback)(void* context, int64_t zero);

// The run's option block (the procedure fills it once per step; init keeps it by pointer).
struct UvcRunOptions {
  int32_t reserved0;
  int32_t pollInterval;   // ms between attention polls (0: the runner's default)
  void* attentionSource;  // an attention event source (null: poll the callback)
  int32_t threadCount;    // worker threads asked for (0: the runner's default)
  int32_t reserved20;
  UvcAttentionCallback attention;
  void* attentionContext;
  uint64_t gridHandle;  // non-zero on a grid run
  int32_t reserved48[2];
  int32_t nfilt;  // filter buffer count
  int32_t forecastFlag;
  int32_t optimizerOptionsGiven;
  int32_t tableFlag;  // iteration tables are wanted
  uint8_t optimizerOptions[768];
  int32_t reserved840;
  int32_t seed;          // bootstrap base seed (set when replications > 1)
  int32_t replications;  // bootstrap replications (set when replications > 1)
  int32_t glsResiduals;  // the estimation also leaves the GLS residuals
};

// One BY group's series as the instance reads it. Regressor rows hold regressorCount values,
// lag-column rows lagColumnCount values; the forecast span's rows continue over the lead.
struct UvcSeriesData {
  int32_t usedCount, usedNonMissing, lead, regressorCount, lagColumnCount, zero;
  const double* usedSeries;
  const double* usedRegressors;
  const double* usedLagColumns;
  int32_t estimationCount, estimationNonMissing;
  const double* estimationSeries;
  const double* estimationRegressors;
  const double* estimationLagColumns;
  int32_t forecastCount, forecastNonMissing;
  const double* forecastSeries;
  const double* forecastRegressors;
  const double* forecastLagColumns;
};

// One estimated parameter: its kind (the engine's parameter kinds: 0 irregular variance, 1
// level variance, 2 slope variance, 3 season variance, ...), the component instance it
// belongs to, its position within that component, and its estimate with the test columns.
struct UvcEstimateRow {
  int32_t kind;
  int32_t component;
  int32_t index;
  int32_t reserved;
  double estimate;
  double standardError;
  double tValue;
  double pValue;
};

// The likelihood-based fit of the estimation span.
struct UvcFitRecord {
  int32_t optimizerStatus;  // the search's status (0 converged)
  int32_t parameterCount;   // estimated parameters
  int32_t observations;     // non-missing observations used
  int32_t diffuseCount;     // diffuse elements of the state
  int32_t effective;        // observations less the diffuse elements
  int32_t profiled;         // the scale was profiled out of the likelihood
  int32_t rankDeficiency;   // singular directions of the information matrix
  // Diffuse elements that are combinations of the others (a regressor collinear with the
  // level, slope, seasons or the other regressors): not counted in diffuseCount.
  int32_t unidentifiedDiffuse;
  double logLikelihood;
  double aic, aicc, bic, hqic, caic;
  double scale;  // the profiled scale (missing when not profiled)
  double maxGradient;
  // The diffuse part of the log likelihood (the terms of the diffuse elements: -0.5 log det of
  // their information) and the quadratic-form total of the prediction errors over their
  // variances, after the regression and diffuse effects are taken out.
  double diffuseLogLikelihood;
  double quadraticFormTotal;
  // When the model asks for it: the marginal log likelihood (the diffuse one plus half the log
  // determinant of the cross products of the diffuse elements' design rows) with its criteria,
  // and the log determinants of the diffuse information and of those cross products; missing
  // otherwise.
  double marginalLogLikelihood;
  double marginalAic, marginalAicc, marginalBic, marginalHqic, marginalCaic;
  double logDetDiffuseInformation;
  double logDetDiffuseCrossProducts;
};

// The chi-square test of one component's final smoothed state over its covariance. Kinds are
// the component kinds of UvcComponentSeries; df is 0 (with missing values) when untested.
struct UvcSignificanceRow {
  int32_t kind;
  int32_t instance;
  int32_t df;
  int32_t reserved;
  double chiSquare;
  double pValue;
  // Trigonometric seasons: the test of each harmonic's pair of states (harmonicNumbers null:
  // the harmonics 1, 2, ... in order); cycles: the amplitude (missing otherwise).
  int32_t harmonicCount;
  const int32_t* harmonicNumbers;
  const int32_t* harmonicDf;
  const double* harmonicChiSquare;
  const double* harmonicPValue;
  double amplitude;
  // Cycles: the amplitude as a percentage of the absolute final level (missing without a
  // level, or with a level of no size).
  double levelRatio;
};

// One component over the forecast span and the lead: filtered (one-step predicted) and
// smoothed estimates with their variances. Kinds are the engine's component kinds
// (1 irregular, 2 level, 3 slope, 4 season, 5 cycle, 6 harmonic season, 10 autoregression,
// 11 block season).
struct UvcComponentSeries {
  int32_t kind;
  int32_t instance;
  double* filtered;
  double* filteredVariance;
  double* smoothed;
  double* smoothedVariance;
};

// Predictions over the forecast span and forecasts over the lead (n + lead values each).
struct UvcForecastSeries {
  int32_t n;
  int32_t lead;
  int32_t diffuseEnd;  // last time point of the diffuse phase (-1: none)
  int32_t reserved;
  double alpha;
  double* actual;
  double* predicted;
  double* predictionVariance;
  double* standardError;
  double* lower;
  double* upper;
  double* error;
  double* smoothedSignal;  // every component but the irregular
  double* smoothedSignalVariance;
};

// The break check of one state block over the estimation span: per time point the estimates
// of a shift in the block's states followed by their chi-square (dimension + 1 doubles) and one
// variance per estimate; missing where the block's smoothing cumulant has no variance. Kinds
// are the component kinds of UvcComponentSeries.
struct UvcBreakRecord {
  int32_t kind;
  int32_t instance;
  int32_t points;
  int32_t dimensionPlusOne;
  double* statistics;
  double* variances;
};

// What the instance leaves for the procedure after estimate and forecast. The procedure
// allocates it zero-filled and hands it over with set state; the arrays live in the instance's
// pools until the next BY group's estimation.
struct UvcGroupResults {
  int32_t observations;  // forecast span length
  int32_t lead;
  int32_t searchStatus;           // negative after a failed search (estimates still given)
  int32_t estimatedCount;         // estimated parameters; bootstrap runs only when positive
  int32_t estimated;              // 1 after a successful estimation
  int32_t forecasted;             // 1 after a successful forecast
  int32_t bootstrapReplications;  // replications behind the variances (0: analytic)
  int32_t searchIterations;       // iterations the search made
  UvcFitRecord fit;
  int32_t estimateCount;
  UvcEstimateRow* estimates;
  UvcForecastSeries forecast;
  int32_t componentCount;
  UvcComponentSeries* components;
  // The model description with the estimates as its given values (null before an estimation).
  const uv_ucm* fittedModel;
  // The estimation's model at the estimates, every variance its own parameter (null before an
  // estimation): the likelihood grid plots evaluate the likelihood around its parameters.
  WorkModel* fitModel;
  // Additive-outlier check over the estimation span (when the model asks for it): per time
  // point the outlier's estimate, its variance and its chi-square (1 degree of freedom),
  // missing where the smoothing error has no variance; null when the check did not run.
  int32_t outlierPoints;
  double* additiveOutliers;  // 3 per time point
  // The irregular's significance at the last data point (irregular not in the state).
  double irregularChiSquare;
  int32_t irregularDegrees;  // 1, or 0 when it has no variance
  double irregularPValue;
  // The final-state tests of the components in the state (level, slope, autoregression,
  // seasons, block seasons, cycles), in the engine's order.
  int32_t significanceCount;
  UvcSignificanceRow* significance;
  // The break checks of the state blocks the model marks (0 and null when none ran), and
  // whether the outlier and break pass ran at all.
  int32_t breakRecordCount;
  UvcBreakRecord* breakRecords;
  int32_t breakPassDone;
  void* engineState;  // the instance's own (opaque to the procedure)
  // The decomposition sums over the forecast span and the lead, kinds 11 trend, 12 with the
  // regression effects, 13 with the cycles and the autoregression, 14 all but the irregular;
  // null arrays for a sum the model does not give.
  UvcComponentSeries decomposition[4];
  // Random and spline regressors' coefficients over the forecast span (after the forecast),
  // in the order of the model's inputs; none without such regressors.
  int32_t coefficientTermCount;
  UvcCoefficientTerm* coefficientTerms;
  // The generalized least squares residuals (after the estimation, when the run asks for them).
  UvcGlsResiduals* gls;
  // The optimizer's start value of each estimated parameter, parallel to `estimates` and on
  // their scale (variances as variances); null before an estimation, missing entries where
  // the start is not known.
  double* startValues;
  // 1 when the statistics of fit are those of the pass with the fixed regression coefficients
  // taken as known (the predictions in `gls`), as the model asks after its outlier pass.
  int32_t refitStatistics;
  // The constant regression coefficients after the estimation: the fixed inputs, the fixed
  // spline regressors' coefficients, then the transfer-function inputs' numerator terms.
  int32_t regressionEstimateCount;
  UvcRegressionEstimate* regressionEstimates;
};

// A pair of accumulator arrays: filtered side, smoothed side.
struct UvcArrayPair {
  double* filtered;
  double* smoothed;
};
// A list of pairs: the first arrays and the second arrays of `count` entries.
struct UvcPairList {
  double** filtered;
  double** smoothed;
};

// The bootstrap result: per output series and time point the sum over replications of the
// replication's variance plus the squared deviation of its estimate from the fitted one.
// Every array holds observations + lead doubles.
struct UvcBootstrapResult {
  int32_t zero;
  int32_t replications;
  int32_t observations;
  int32_t lead;
  int64_t reserved16;
  UvcArrayPair series;  // predictions and forecasts; the smoothed signal
  uint8_t hasIrregular;
  UvcArrayPair irregular;
  uint8_t hasAutoreg;
  UvcArrayPair autoreg;
  uint8_t hasLevel;
  UvcArrayPair level;
  uint8_t hasSlope;
  UvcArrayPair slope;
  int32_t seasonCount;  // plain and harmonic-list seasons
  UvcPairList seasons;
  int32_t blockSeasonCount;
  UvcPairList blockSeasons;
  int32_t splineSeasonCount;
  UvcPairList splineSeasons;
  int32_t cycleCount;
  UvcPairList cycles;
  int32_t regressionCount;
  UvcPairList regressions;
  UvcArrayPair decomposition[4];  // trend; with regression effects; with cycles; all but irregular
};

}  // extern "C"

TM_PIN_SIZE(UvcRunOptions, 856);
TM_PIN_OFFSET(UvcRunOptions, pollInterval, 4);
TM_PIN_OFFSET(UvcRunOptions, attentionSource, 8);
TM_PIN_OFFSET(UvcRunOptions, attention, 24);
TM_PIN_OFFSET(UvcRunOptions, attentionContext, 32);
TM_PIN_OFFSET(UvcRunOptions, gridHandle, 40);
TM_PIN_OFFSET(UvcRunOptions, nfilt, 56);
TM_PIN_OFFSET(UvcRunOptions, optimizerOptionsGiven, 64);
TM_PIN_OFFSET(UvcRunOptions, optimizerOptions, 72);
TM_PIN_OFFSET(UvcRunOptions, seed, 844);
TM_PIN_OFFSET(UvcRunOptions, replications, 848);
TM_PIN_SIZE(UvcSeriesData, 112);
TM_PIN_SIZE(UvcBootstrapResult, 320);
TM_PIN_OFFSET(UvcBootstrapResult, replications, 4);
TM_PIN_OFFSET(UvcBootstrapResult, series, 24);
TM_PIN_OFFSET(UvcBootstrapResult, hasIrregular, 40);
TM_PIN_OFFSET(UvcBootstrapResult, irregular, 48);
TM_PIN_OFFSET(UvcBootstrapResult, hasAutoreg, 64);
TM_PIN_OFFSET(UvcBootstrapResult, level, 96);
TM_PIN_OFFSET(UvcBootstrapResult, slope, 120);
TM_PIN_OFFSET(UvcBootstrapResult, seasonCount, 136);
TM_PIN_OFFSET(UvcBootstrapResult, seasons, 144);
TM_PIN_OFFSET(UvcBootstrapResult, blockSeasons, 168);
TM_PIN_OFFSET(UvcBootstrapResult, splineSeasons, 192);
TM_PIN_OFFSET(UvcBootstrapResult, cycles, 216);
TM_PIN_OFFSET(UvcBootstrapResult, regressionCount, 232);
TM_PIN_OFFSET(UvcBootstrapResult, regressions, 240);
TM_PIN_OFFSET(UvcBootstrapResult, decomposition, 256);
