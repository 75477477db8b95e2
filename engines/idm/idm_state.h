// The fitting state of an intermittent demand model: its own copy of the specification, the
// demand series it works on, and three components (intervals, sizes, rates) that each smooth
// one component series with a trend model of the smoothing library. Croston smooths intervals
// and sizes and divides the forecasts; ADEM smooths the rates; BEST fits both and keeps the
// better by the selection statistic. The model object creates one state per prepare.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/esm/esm_state.h"
#include "engines/idm/demand_series.h"
#include "engines/idm/idm_options.h"
#include "engines/idm/idm_spec_rules.h"
#include "spec/idm_spec.h"
#include "tidemark/host/abi.h"

// Statuses of the fitting state. Positive statuses 1 to 4 of the fits are successes.
enum : int32_t {
  kIdmOk = 0,
  kIdmFewDemands = 1,     // one or two demands: weights set by rule
  kIdmConstantFirst = 2,  // the interval (Croston) or rate (ADEM) series is constant
  kIdmConstantSize = 3,   // the size series is constant
  kIdmConstantBoth = 4,   // both Croston series are constant
  kIdmNoMemory = -1,
  kIdmNoDemandSeries = -10,
  kIdmNoDemands = -11,
  kIdmNoFitDemands = -12,
  kIdmNoSpanDemands = -13,
  kIdmNoSpec = -20,
  kIdmNoCandidate = -35,  // no candidate model fitted, or the chosen method failed
  kIdmStartFailed = -40,
  kIdmTooFew = -45,  // too few values for the model, or the fit failed
  kIdmForecastFailed = -50,
  kIdmInverseFailed = -55,
  kIdmStatisticsFailed = -60,
  kIdmBackStatisticsFailed = -61,
  kIdmBadArgument = -99,
};

// Weight kinds of a component, in the order of its arrays.
enum : int32_t { kIdmLevel = 0, kIdmTrend = 1, kIdmDamping = 2, kIdmWeightKinds = 3 };

struct IdmEstimate {
  double estimate, stdError, tValue, pValue;
};

// What a component forecast produced, by demand position.
struct IdmComponentResults {
  int32_t length = 0;
  const double* actual = nullptr;  // the untransformed series' values
  std::vector<double> predicted, lower, upper, error, stdError, level, trend;
  double startLevel, backcastLevel, currentLevel;
  double startTrend, backcastTrend, currentTrend;
};

struct IdmComponent {
  const EsmModel* spec = nullptr;  // inside the state's spec copy
  int32_t plainCandidates[4] = {};
  int32_t transformedCandidates[4] = {};
  double plainStatistics[4];
  double transformedStatistics[4];
  int32_t chosenModel = -1;
  int32_t chosenTransform = 0;
  const ComponentSeries* plain = nullptr;
  const ComponentSeries* transformed = nullptr;
  const ComponentSeries* chosen = nullptr;
  // The smoothing model: its state (fits), bounds per weight kind (lower, upper, snap gap),
  // fixed flags and the admissibility test.
  EsmState* model = nullptr;
  double bounds[kIdmWeightKinds][3];
  uint8_t fixed[kIdmWeightKinds] = {};
  uint8_t admissible = 1;
  double weights[kIdmWeightKinds];  // in use
  IdmEstimate estimates[kIdmWeightKinds];
  double errorVariance;
  double passVariance;   // the variance the forecast passes use (the model's)
  int32_t fitCount = 0;  // values of the chosen series the model fits
  int32_t leadingOffset = 0;
  int32_t parameterCount = 0;
  IdmComponentResults results;
  double forecastBeyond;  // the forecast of the next demand
  bool bounded = false;   // the forecast bounds changed the last forecast or a limit
};

// The state-level results by demand position 0..t.
struct IdmResults {
  const double* actual = nullptr;  // the demand rates
  std::vector<double> predicted, stdError, lower, upper, error, sizeResidual;
};

struct IdmState {
  HostPool* pool = nullptr;           // the component model states come from it
  std::vector<double> normalWeights;  // the standard normal-weight table of the inverses
  IdmModel spec;
  int32_t trendMinimum = 6;  // BESTN tries trend models only with more values than this
  double crostonStatistic;
  double ademStatistic;
  DemandSeries* demand = nullptr;  // attached, not owned
  int64_t seriesLength = 0, demands = 0, fit = 0, holdout = 0, back = 0;
  IdmComponent interval, size, rate;
  std::vector<double> work;
  int32_t method = -1;  // chosen: kIdmCroston or kIdmAdem; -1 after a reset
  int32_t parameterCount = 0;
  double alpha = 0.05;
  IdmResults results;
  int32_t lastStatus = 0;

  ~IdmState();
};

// ---- The state (idm_state.cpp) ----

// A new state whose component models come from `pool`: 0, -99 (no pool or out) or -1.
int32_t idmStateCreate(HostPool* pool, IdmState** out);
void idmStateFree(IdmState** state);
// Copies a specified record (validated when asked) or takes the defaults, and rebuilds the
// components from it. 0 or the validation status (the earlier copy stays).
int32_t idmStateSetSpec(IdmState* state, const IdmModel* spec, int32_t validate);
// Sets up one component from its ESMSpec: candidates, chosen model and transform, bounds.
// 0, or -99 for a missing argument or a model code that is not a component model.
int32_t idmSetComponent(IdmComponent* component, int32_t fixWeights, const EsmModel* spec);
// Attaches a demand series and resets every result. 0, -11, -12, -99.
int32_t idmStateSetDemand(IdmState* state, DemandSeries* demand);

// ---- Fits (idm_fit.cpp) ----

int32_t idmFitSelect(IdmState* state, double alpha);
int32_t idmFitByMethod(IdmState* state, int32_t spanType);
int32_t idmFitCrostonObj(IdmState* state, int32_t spanType);
int32_t idmFitAverageObj(IdmState* state, int32_t spanType);
// Chooses a component's model and transform among its candidates: 0 or -35.
int32_t idmFitComponent(IdmState* state, IdmComponent* component, double alpha);

// ---- Forecasts (idm_forecast.cpp) ----

int32_t idmForecastByMethod(IdmState* state, int32_t spanType, double alpha);
int32_t idmForecastCrostonObj(IdmState* state, int32_t spanType, double alpha);
int32_t idmForecastAverageObj(IdmState* state, int32_t spanType, double alpha);

// Discretization codes: 1 ROUND (nearest multiple), 2 FLOOR, 3 CEIL, 4 inward limits without a
// forecast, 5 outward limits without a forecast. 0, 2 (a value already lay on the grid) or -99.
int32_t idmDiscretize(double increment, int32_t code, double* forecast, double* lower,
                      double* upper);

// ---- Output (idm_output.cpp) ----

// The caller's per-period output: a count, then optional arrays (null: not written).
struct IdmPeriodOutput {
  int32_t count = 0;
  double* times = nullptr;
  double* actual = nullptr;
  double* predicted = nullptr;
  double* balanceToDataEnd = nullptr;
  double* upper = nullptr;
  double* lower = nullptr;
  double* stdError = nullptr;
  double* balance = nullptr;
};

// Spreads the per-demand forecasts over n - a + d periods with a running balance of forecast
// against actual demand. 0, or -99 for a missing state or output or a negative a or d.
int32_t idmPeriodForecasts(IdmState* state, int64_t n, int64_t a, double startBalance,
                           double startTime, int64_t lead, IdmPeriodOutput* out);

struct FitStatistics;
// Statistics of fit over a span of demand positions (span type 0 fit, 1 fit and holdout,
// 2 back, 3 holdout), of the rates or (sizes flag) the sizes. 0, -1, -60 (-61 for the back
// span) or -99.
int32_t idmFitStatisticsTable(IdmState* state, int32_t sizes, int32_t spanType, FitStatistics* out);
