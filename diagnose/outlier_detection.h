// Outlier detection for a model of the diagnosis: the next outlier is searched on the latest
// fit, added to the model as a regressor column, the model refitted, and the outlier kept by the
// outlier mode (every one found, or only while both the criterion and the statistic of fit
// improve by the minimum relative improvement), up to a maximum count; the model with the kept
// outliers is then fitted once more and its criterion and statistic of fit recorded.
#pragma once

#include <cstdint>

#include "diagnose/order_passes.h"
#include "diagnose/outlier_scan.h"
#include "tidemark/host/abi.h"

struct OutlierDetectionSettings {
  int32_t mode = 2;  // 0 none, 1 keep every outlier found, 2 keep while it improves
  int32_t maxOutliers = 0;
  double improvement = 0.0;     // minimum relative improvement of criterion and statistic
  OutlierSearchOptions search;  // kinds, durations, significance of one observation
  // Seasonal approximation: when on and the model has seasonal AR or MA factors, the search
  // runs on the model without them (with a seasonal difference added when it has none); the
  // model as given, with the kept outliers, is fitted at the end. The orders are the model's.
  struct Approximation {
    bool on = false;
    int32_t p = 0;
    int32_t q = 0;
    int32_t seasonalP = 0;
    int32_t seasonalQ = 0;
    int32_t d = 0;
    int32_t seasonalD = 0;
    int32_t season = 1;
  } approximation;
};

// What the detection reports beside the kept outliers.
struct OutlierDetectionResult {
  double baseCriterion = 0.0;  // of the model without outliers
  double baseStatistic = 0.0;
  double criterion = 0.0;         // of the final model; the largest double when missing
  double statistic = 0.0;         // statistic of fit of the final model (missing: none)
  std::vector<double> estimates;  // of the final fit
  int32_t searchStatus = 0;       // status of the search that ended the loop (0: none failed)
};

// Detects outliers for the model as it stands (factors, intercept and regressors in use; the
// kept outliers are appended after them and left in use). The trimmed series (n values) serves
// the statistic of fit. Returns 0, -991 when memory fails, or the mapped status
// (dgsArimaFailureCode) of a failed fit or forecast. Without a kept outlier the model is not
// refitted. A failed candidate fit ends the call with
// the outliers kept so far and their regressors out of use; a failed final fit drops them all.
int32_t dgsDetectOutliers(HostPool* scratch, const OrderFitSettings& fit,
                          const OutlierDetectionSettings& settings, const double* trimmed,
                          OrderModel* model, DiagOutlierList* kept, OutlierDetectionResult* result);

// The outlier step of ARIMA order selection, on the model as the selection left it (its kept
// lags and intercept): outliers are detected; when some are kept and the pruning code is 0, the
// simple orders are chosen again with the outliers in the model (from (p, q) down, a clean fit
// whose last AR and MA lags are significant and whose criterion is strictly below the best so
// far; (0, 0) never wins), and the model is fitted a last time. The selection's final orders and
// the choice's final criterion, estimates and statistic of fit are those of that fit (those of
// the chosen model when no outlier is kept); the chosen model's own values stay. 0, -991 or the
// mapped status of a failed fit.
int32_t dgsOrderOutlierStep(HostPool* scratch, const OrderFitSettings& fit,
                            const OutlierDetectionSettings& settings, const double* trimmed,
                            OrderModel* model, OrderSelection* selection, OrderChoice* choice,
                            DiagOutlierList* kept);
