// What the procedure's output writers show for one BY group: names and display settings of the
// run, the estimation and forecast spans with the one-step-ahead predictions and forecasts, the
// parameters, the fit, the component series and their tests. The BY-group driver fills it from
// the computation's results; every pointer refers to arrays that outlive the writers' calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/ucm/ucm_results.h"

namespace ucm {

// Component and derived-series codes of the series tables and plots.
enum UcpSeriesCode : int32_t {
  kUcpIrregular = 1,
  kUcpLevel = 2,
  kUcpSlope = 3,
  kUcpSeason = 4,
  kUcpCycle = 5,
  kUcpAutoreg = 6,
  kUcpBlockSeason = 8,
  kUcpTrend = 11,
  kUcpTrendReg = 12,
  kUcpTrendRegCyc = 13,
  kUcpAllExceptIrreg = 14,
  kUcpSplineSeason = 15,
  kUcpTransfer = 18,
};

// A component's (or derived series') filtered and smoothed values with their variances over the
// forecast span and the lead, and what the statements asked to show of it.
struct UcpSeriesOut {
  int32_t code = 0;
  int32_t instance = 0;   // 0-based among the components of its kind
  int32_t kindCount = 1;  // how many components of its kind the model has
  std::string name;       // the component's name (description tables)
  int32_t seasonLength = 0, blockSize = 0, blocks = 0;
  double period = 0;
  std::string inputName;  // transfer functions
  const double* filtered = nullptr;
  const double* filteredVariance = nullptr;
  const double* smoothed = nullptr;
  const double* smoothedVariance = nullptr;
  bool printFiltered = false, printSmoothed = false;
  bool plotFiltered = false, plotSmoothed = false;
};

// The kinds of rows of the parameter tables, each table listing them in an order of its own.
enum class UcpParameterGroup : int32_t {
  kIrregularVariance = 1,
  kIrregularMa,          // coefficients 1..q
  kIrregularSeasonalMa,  // 1..Q
  kIrregularAr,          // 1..p
  kIrregularSeasonalAr,  // 1..P
  kLevelVariance,
  kSlopeVariance,
  kSeasonVariance,        // per season
  kBlockSeasonVariance,   // per block season
  kSplineSeasonVariance,  // per spline season
  kAutoregDamping,
  kAutoregVariance,
  kCycleDamping,  // per cycle
  kCyclePeriod,
  kCycleVariance,
  kRegressionCoefficient,   // per MODEL regressor (always estimated)
  kRandomGroupVariance,     // per regressor group
  kGroupMemberCoefficient,  // per member of a group whose coefficients do not move
  kSplineCoefficient,       // per coefficient of a spline regressor whose coefficients do not move
  kSplineVariance,          // per spline regressor
  kDependentLag,            // coefficients 1..number of lags
  kInputNumerator,          // per transfer-function input, one per numerator term
  kInputDenominator,        // per transfer-function input with denominator terms
  kInputSeasonalDenominator,
};

// One parameter of the model. `instance` numbers the component, regressor group, spline
// regressor or transfer-function input a row belongs to (0-based among its kind).
struct UcpParameterOut {
  UcpParameterGroup group = UcpParameterGroup::kIrregularVariance;
  int32_t instance = 0;
  std::string component, parameter;
  bool estimated = true;
  double estimate = 0;
  // The standard error, or for the groups that keep a variance (ucpParameterKeepsVariance) the
  // variance; missing when unknown.
  double uncertainty = 0;
  double initial = 0;  // the starting value, or the fixed value
};

struct UcpSignificanceOut {
  std::string component;
  int32_t df = 0;
  double chiSquare = 0, pValue = 0;
};

struct UcpSpanRowOut {
  std::string variable;
  double first = 0, last = 0;
  int32_t nobs = 0, nmiss = 0;
  double minimum = 0, maximum = 0, mean = 0, stdDev = 0;
};

struct UcpFitStatisticsOut {
  int32_t pairs = 0;
  double mse = 0, rmse = 0, mape = 0, maxPercentError = 0, rSquare = 0, adjRSquare = 0,
         rwRSquare = 0, amemiyaRSquare = 0;
};

// What the description tables show of the estimated components.
struct UcpSeasonDescription {
  std::string name;
  bool trigonometric = false;
  int32_t length = 0;
  double errorVariance = 0;
  // The test of each harmonic of a trigonometric season's final state, and whether the SEASON
  // statement asks to print them.
  bool printHarmonics = false;
  std::vector<int32_t> harmonics{}, harmonicDf{};
  std::vector<double> harmonicChiSquare{}, harmonicPValue{};
};
struct UcpBlockSeasonDescription {
  std::string name;
  bool trigonometric = false;
  int32_t blockSize = 0, blocks = 0, offset = 1;
  double errorVariance = 0;
};
struct UcpSplineSeasonDescription {
  std::string name;
  int32_t length = 0, degree = 3, knots = 0, offset = 1;
  double errorVariance = 0;
};
struct UcpCycleDescription {
  std::string name;
  bool damped = true;
  int32_t order = 1;
  double rho = 1, period = 0, frequency = 0, errorVariance = 0, amplitude = 0, levelRatio = 0;
};

// A regression term whose coefficients move over time (a random regressor with one
// coefficient, a spline regressor with one per basis column): per coefficient its filtered and
// smoothed values with their variances over the forecast span and the lead.
struct UcpRegressionTermOut {
  std::string variable;
  bool spline = false;
  int32_t coefficientCount = 0;
  std::vector<const double*> filtered, filteredVariance, smoothed, smoothedVariance;
  bool printFiltered = false, printSmoothed = false;
  bool plotFiltered = false, plotSmoothed = false;
};

struct UcpOutputGroup {
  // The run.
  std::string depName, depLabel;
  bool hasId = false;
  std::string idName, idFormat;  // the ID variable and its display format ("YEAR4.")
  int32_t idWidth = 0;
  double forecastAlpha = 0.05, estimateAlpha = 0.05;
  bool noPlotLimits = false;
  bool printFitSpanForecasts = false;
  bool printTrend = false, printDecomposition = false, printFilteredDecomposition = false;
  int32_t estimateVerbose = 0;
  // The marginal likelihood rows of the fit summary; with the recovery switch off (PROC DEBUG$)
  // also the two log determinants behind them.
  int32_t alternateLikelihoodRows = 0;
  bool debugNoRecovery = false;
  // Plot requests.
  bool plotModel = false, plotResidual = false, plotResidualPanel = false,
       plotResidualLoess = false, plotResidualHistogram = false, plotResidualQq = false,
       plotResidualAcf = false, plotResidualPacf = false, plotResidualWhiteNoise = false,
       plotCusum = false, plotCusumSq = false, plotForecasts = false, plotForecastsOnly = false,
       plotTrend = false, plotDecomposition = false, plotFilteredDecomposition = false,
       plotDecompositionVar = false, plotFilteredDecompositionVar = false;

  // The forecast span (h observations) and the lead (L).
  int32_t spanSkipCount = 0, spanLength = 0, lead = 0, groupLength = 0, spanBackCount = 0;
  const double* spanValues = nullptr;      // h values
  const double* spanTimeValues = nullptr;  // h + L values, or null without an ID variable
  int32_t diffuseEnd = 0;
  bool noDiffuseStates = false;
  const double* predictions = nullptr;  // h + L each
  const double* predictionErrors = nullptr;
  const double* predictionVariances = nullptr;

  // The estimation span.
  int32_t estimationSkipCount = 0, estimationLength = 0, estimationDiffuseEnd = 0;
  const double* estimationValues = nullptr;
  const double* estimationTimeValues = nullptr;
  const double* estimationPredictions = nullptr;
  const double* estimationErrors = nullptr;
  const double* estimationVariances = nullptr;
  int32_t diffuseAdjustment = 0;

  // The fit: likelihoods, criteria and counts as the computation gives them.
  UcpFitRecord fit{};
  UcpFitStatisticsOut fitStatistics;
  int32_t convergenceStatus = 0, iterationCount = 0;
  bool parmsFromDataSet = false;

  std::vector<UcpSpanRowOut> estimationSpanRows, forecastSpanRows;
  std::vector<UcpParameterOut> parameters;  // every parameter, estimated or fixed
  // Regression terms of the model (MODEL regressors, regressor-group members, spline
  // regressors), the transfer-function inputs' names and the largest shift plus lag among them.
  int32_t regressionTermCount = 0;
  std::vector<std::string> inputNames;
  int32_t maxInputLag = 0;
  std::vector<UcpSignificanceOut> significance;
  std::vector<UcpSeriesOut> components;  // in the model's order
  std::vector<UcpSeriesOut> derived;     // trend, trend + regression, ..., when present
  // The final level and slope with their variances, the seasons and the cycles.
  double levelEstimate = 0, levelVariance = 0, slopeEstimate = 0, slopeVariance = 0;
  std::vector<UcpSeasonDescription> seasonDescriptions;
  std::vector<UcpCycleDescription> cycleDescriptions;
  std::vector<UcpBlockSeasonDescription> blockSeasonDescriptions;
  std::vector<UcpSplineSeasonDescription> splineSeasonDescriptions;
  bool hasLevel = false, hasSlope = false, hasRegression = false, hasCycleOrAutoreg = false,
       hasSeasons = false;  // plain, harmonic-list or block seasons
  bool hasSplineSeasons = false;

  // Random regressors first, then spline regressors, each in the statements' order.
  std::vector<UcpRegressionTermOut> regressionTerms;
  // Statistics of fit of the GLS residuals, shown when the run asks for them and they exist.
  bool glsStatisticsShown = false;
  UcpFitStatisticsOut glsStatistics;
};

}  // namespace ucm
