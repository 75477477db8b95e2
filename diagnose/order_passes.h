// The model-fitting steps of ARIMA order selection once tentative orders are known: the
// candidate's one ARIMA model is built (dependent series, differencing, estimation options), the
// backward pass fits every smaller ARMA order, the seasonal pass chooses the seasonal orders and
// then the simple orders again, and the final fit tests the constant and records the criterion
// and the statistic of fit. Every fit goes through the ARIMA engine's estimation driver, and
// only the factor lists and the intercept flag of the one model change between fits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "diagnose/candidate_records.h"
#include "diagnose/order_search.h"
#include "diagnose/outlier_scan.h"
#include "engines/arima/arima_model.h"
#include "engines/arima/series_preparation.h"
#include "spec/arimax_spec.h"
#include "tidemark/host/abi.h"

// One regressor of the model (an outlier column, an event or an input) with the storage its
// input part points into. Held by pointer so that growing the list moves no storage.
struct OrderRegressor {
  std::vector<double> column;  // n values
  DiagLagList differencing;
  DifferenceList differencingView{};
  DiagFactorList numerator;
  DiagFactorList denominator;
  ArimaInputPart part{};
};

struct OrderFit;

// A fit of the model without regressors, kept so that a later pass that meets the same model on
// the same series takes it instead of estimating it again (the search, the seasonal pass and
// the final fit share several models). The key spells out everything the fit reads beside the
// series: the orders' lags and start values, the intercept option, the estimation options and
// the span.
struct OrderFitMemo {
  std::vector<double> key;
  uint32_t keep = 0;
  std::shared_ptr<const OrderFit> fit;
};

// The candidate's single model with the storage its views point into. Not copyable: the views
// point into the record itself.
struct OrderModel {
  OrderModel() = default;
  OrderModel(const OrderModel&) = delete;
  OrderModel& operator=(const OrderModel&) = delete;
  ArimaDependentPart dependent{};
  ArimaModel model{};
  DiagLagList differencing;
  DifferenceList differencingView{};
  std::vector<double> series;  // n values, the holdout blanked
  ArimaSeriesInput data{};
  ArimaxEstimation options{};
  FitSpan span{};
  DiagFactorList ar;
  DiagFactorList ma;
  DiagFailureFlags choosing;  // flags met while choosing
  DiagFailureFlags final;     // flags of the final model
  // Regressors; the first `regressorsInUse` of them are the model's inputs.
  std::vector<std::unique_ptr<OrderRegressor>> regressors;
  int32_t regressorsInUse = 0;
  std::vector<ArimaInputPart> inputParts;
  std::vector<double*> inputSeries;
  // Fits of the series as it stands (emptied when the series is set or changed).
  std::vector<OrderFitMemo> memo;
};

// Makes the first `count` regressors the model's inputs (their parts and series re-pointed).
// 0 or -991.
int32_t dgsOrderUseRegressors(int32_t count, OrderModel* model);

// Appends a regressor of n values with no transfer function (scale to be estimated), the
// transform NONE and a copy of the dependent's differencing; it is not yet in use. Returns it,
// or null when memory fails.
OrderRegressor* dgsOrderAddRegressor(OrderModel* model);

// What the passes add to the tentative orders of the search.
struct OrderChoice {
  int32_t seasonalP = 0;
  int32_t seasonalQ = 0;
  int32_t noIntercept = 0;
  double criterion = 0.0;         // AIC or SBC of the chosen model; the largest double when missing
  double statisticOfFit = 0.0;    // missing until the final fit computes it
  std::vector<double> estimates;  // of the final fit: constant, MA, seasonal MA, AR, seasonal AR
  // The lags kept: simple AR and MA lags, and the kept multiples of the season of the seasonal
  // factors; all lags 1..order unless the pruning pass dropped some.
  std::vector<int32_t> arLags;
  std::vector<int32_t> maLags;
  std::vector<int32_t> seasonalArLags;
  std::vector<int32_t> seasonalMaLags;
  // The model after the outlier step: its outliers (the model's last regressors in use), its
  // criterion, estimates and statistic of fit; those of the chosen model when no outlier is kept.
  DiagOutlierList outliers;
  double finalCriterion = 0.0;
  double finalStatisticOfFit = 0.0;
  std::vector<double> finalEstimates;
};

// One fit of the model as it stands, with what the passes read of it.
struct OrderFit {
  int32_t code = 0;        // the estimation driver's status
  bool clean = false;      // code 0 and no unstable, non-convergence or singular warning
  double criterion = 0.0;  // missing when the fit has none
  std::vector<double> pValues;
  std::vector<double> estimates;
  std::vector<double> standardErrors;
  std::vector<double> covariance;  // packed lower triangle, row by row
  int32_t parameterCount = 0;
  DiagFailureFlags flags;  // the fit's warnings as failure flags
  // With a forecast asked for: its status, first usable position and one-step predictions.
  int32_t forecastCode = 0;
  int32_t firstPosition = 0;
  std::vector<double> predicted;
  std::vector<double> residuals;  // with residuals asked for: the fit's residual series
  // With the model kept: the fitted model in the scratch pool, valid until the pool is emptied.
  ArimaModel* fitted = nullptr;
};

// What dgsOrderFit keeps of a fit beside its criterion and p-values.
// With kOrderFitKeepModel the pool is not emptied and OrderFit::fitted stays valid in it.
enum : uint32_t { kOrderFitForecast = 1u, kOrderFitResiduals = 2u, kOrderFitKeepModel = 4u };

// Builds the model of the filled series: no inputs, the intercept option, the transform, the
// differencing list, the last `holdout` values blanked, 50 iterations of the given method.
// Returns 0 or -991.
int32_t dgsOrderModelSetup(const OrderSearchSettings& search, const OrderFitSettings& fit,
                           const double* filled, OrderModel* model);

// Sets the AR and MA factors of the model: simple orders with lags 1..order and seasonal orders
// with every seasonal lag. 0 or -991.
int32_t dgsOrderSetFactors(int32_t p, int32_t seasonalP, int32_t q, int32_t seasonalQ,
                           int32_t season, OrderModel* model);

// Fits the model as it stands and, as `keep` asks, forecasts from the fitted model at alpha 0.05
// and copies the residuals; the pool is emptied afterwards (nothing of the fit stays in it)
// unless the fitted model is to be kept.
OrderFit dgsOrderFit(HostPool* scratch, int32_t criterionSwitch, uint32_t keep, OrderModel* model);

// dgsOrderFit through the model's memo: a model without regressors that was fitted before on
// the same series with at least what `keep` asks for (kOrderFitKeepModel never is) gives the
// fit kept then; otherwise the model is fitted and the fit kept.
OrderFit dgsOrderFitRemembered(HostPool* scratch, int32_t criterionSwitch, uint32_t keep,
                               OrderModel* model);

// The statistic of fit of a fit with its forecast: over the holdout when there is one (the
// value before it starting the one-step differences), else over the fit span; missing when the
// forecast does not reach.
double dgsOrderStatisticOfFit(const OrderFitSettings& s, const double* trimmed, int64_t n,
                              const OrderFit& fit);

// The backward pass: every (n, i) from (p, q) down to (0, 0); a clean fit whose last AR and MA
// lags are significant and whose criterion is at most the best becomes the best (so among equal
// criteria the smaller orders win). Writes p, q and the criterion. 0, -991 or -500.
int32_t dgsOrderBackwardPass(HostPool* scratch, const OrderFitSettings& fit, OrderModel* model,
                             OrderSelection* selection, OrderChoice* choice);

// The seasonal pass: the seasonal orders over their ranges with (p, q) fixed, then (p, q) again
// with the chosen seasonal orders fixed when either is positive. 0, -991 or -500.
int32_t dgsOrderSeasonalPass(HostPool* scratch, const OrderFitSettings& fit, OrderModel* model,
                             OrderSelection* selection, OrderChoice* choice);

// The final fit of the chosen orders: an insignificant constant is dropped and the model fitted
// again; the criterion, the estimates, the failure flags and the statistic of fit (over the
// holdout when there is one, else over the fit span) are recorded. 0, -991 or -500; 0 after
// any other estimation failure (its flag recorded). Unless keepSeries is set, the model series
// is first refreshed from the trimmed series by the extreme-value option (extreme positions:
// `extremeCount` observation indexes, may be null).
int32_t dgsOrderFinalFit(HostPool* scratch, const OrderFitSettings& fit, const double* trimmed,
                         const int64_t* extremePositions, int64_t extremeCount, bool keepSeries,
                         OrderModel* model, OrderSelection* selection, OrderChoice* choice);

// Sets the AR and MA factors of the model from the kept lags of the choice (a lag list shorter
// than its order is a subset polynomial). 0 or -991.
int32_t dgsOrderSetSubsetFactors(int32_t p, int32_t seasonalP, int32_t q, int32_t seasonalQ,
                                 int32_t season, const OrderChoice& choice, OrderModel* model);

// The pruning pass: fits the chosen orders, keeps the constant unless its p-value exceeds the
// pruning level and keeps each lag whose p-value is present and at most the level; the orders
// become the last kept lags. When the pruned fit fails or is not clean every lag is kept again.
// An accepted pruning records the criterion, the estimates and the statistic of fit. 0, -991 or
// -500 (the failure flags set); 0 after any other estimation failure.
int32_t dgsOrderSubsetLags(HostPool* scratch, const OrderFitSettings& fit, const double* trimmed,
                           OrderModel* model, OrderSelection* selection, OrderChoice* choice);

struct OutlierDetectionSettings;

// The whole chain: set-up of the tables, tentative search on the identification series, model
// set-up on the filled series, backward pass, seasonal pass (season above 1), final fit with
// the statistic of fit against the trimmed series, and the pruning pass when the pruning code
// asks for it and there are no regressors (otherwise every lag of the orders is kept).
// With outlier settings and no regressors the outlier step follows (dgsOrderOutlierStep) for
// up to m = max(maximum outliers, extremeCount) outliers: extreme values with a maximum of 0
// switch on additive outliers and level shifts, and a positive m with mode 0 takes mode 2; the
// seasonal approximation, when switched on, takes the chosen orders and the d and D of the
// differencing list. Its outcome is in the final fields of the selection and the choice.
// The identification tables stay in *tables when given (the callers' report of the search).
// Returns 0 or the first status below -499.
// What the chain works on: the settings, the three forms of the series (trimmed: the statistic
// of fit and the final fit; identification: the tentative search; filled: the model set-up),
// the extreme values' observation indexes and the outlier settings (null: no outlier step).
struct OrderSelectRequest {
  const OrderSearchSettings* search = nullptr;
  const OrderFitSettings* fit = nullptr;
  const double* trimmed = nullptr;
  const double* identification = nullptr;
  const double* filled = nullptr;
  const int64_t* extremePositions = nullptr;  // `extremeCount` indexes; may be null
  int64_t extremeCount = 0;
  const OutlierDetectionSettings* outliers = nullptr;
};

int32_t dgsOrderSelect(HostPool* scratch, const OrderSelectRequest& request, OrderModel* model,
                       OrderSelection* selection, OrderChoice* choice,
                       OrderTables* tables = nullptr);
