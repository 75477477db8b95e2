// The tentative-order search of ARIMA order selection: the identification tables are set up
// for the candidate's ranges, the identification series is transformed and differenced, and the
// tentative orders (p, q) come from the smallest information criterion (method 0), the first
// SCAN corner (method 1) or the first ESACF vertex (method 2), each tentative order carrying the
// information criterion of its cell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "diagnose/candidate_records.h"
#include "diagnose/esacf.h"
#include "diagnose/info_criterion_table.h"
#include "diagnose/scan.h"
#include "tidemark/host/abi.h"

// The candidate settings the search reads.
struct OrderSearchSettings {
  int32_t centring = 0;  // 0: SCAN and ESACF subtract the series mean
  int32_t method = 0;    // 0 information-criterion table, 1 SCAN, 2 ESACF
  int32_t longArMin = 0;
  int32_t longArMax = 0;
  int32_t pmin = 0;
  int32_t pmax = 5;
  int32_t qmin = 0;
  int32_t qmax = 5;
  double significance = 0.05;
  DiagLagList differencing;
  int64_t n = 0;
  int64_t fitLength = 0;  // n minus the holdout
  DiagTransform transform;
  int32_t seasonalResidual = 0;  // 1: identify (p, q) on the residuals of a seasonal model
};

// The candidate settings of the model fits: the seasonal-residual search and the order passes.
struct OrderFitSettings {
  int32_t criterionSwitch = 0;   // 1: AIC of each fit; otherwise SBC
  int32_t statisticCode = 3;     // statistic of fit of the final model (moFitStatistic codes)
  int32_t estimationMethod = 0;  // 0 CLS, 1 ML, 2 ULS
  int32_t seasonalArMin = 0;
  int32_t seasonalArMax = 0;
  int32_t seasonalMaMin = 0;
  int32_t seasonalMaMax = 0;
  int32_t season = 1;
  double significance = 0.05;
  int32_t noIntercept = 0;  // 1: never fit a constant
  int64_t holdout = 0;
  // Pruning code (0 none; 1, 2, 5 and 6 prune the ARIMA terms) and the level of the pruning pass.
  int32_t pruningCode = 0;
  double pruningLevel = 0.05;
  int32_t regressorCount = 0;  // inputs and events: no pruning pass when positive
  // How the final fit refreshes the model series from the trimmed series: 1 or 2 copy the fit
  // span, 3 copies the values at the extreme positions; any other value keeps the filled series.
  int32_t extremeValueOption = 0;
};

struct OrderSelection {
  int32_t status = 0;  // 1 found; negative: why not (see dgsOrderSearch)
  int32_t p = 0;
  int32_t q = 0;
  // The simple orders after the outlier step (the chosen orders when it kept no outlier).
  int32_t finalP = 0;
  int32_t finalQ = 0;
  int32_t tentativeP = 0;
  int32_t tentativeQ = 0;
  double tentativeCriterion = 0.0;
  // Every tentative order of methods 1 and 2 with its information criterion.
  std::vector<int32_t> candidateP;
  std::vector<int32_t> candidateQ;
  std::vector<double> candidateCriteria;
};

struct OrderTables {
  InfoCriterionTable infoCriterion;
  ScanRecord scan;
  EsacfRecord esacf;
};

// Creates the tables of the settings' method (on seasonal-model residuals the long
// autoregression reaches at least one season): 0, or -991 when memory fails.
int32_t dgsOrderSetup(const OrderSearchSettings& settings, const OrderFitSettings& fit,
                      OrderTables* tables);

// Finds the tentative orders into *selection. With the seasonal-residual flag the working series
// is the residual series of the better (by the criterion; a tie takes the MA fit) of two fits of
// the differenced model, one with a seasonal AR factor of lag s and one with a seasonal MA
// factor of lag s; the scratch pool serves those fits and may be null without the flag. Its
// status: 1 found; -1 no tentative order, or a failed seasonal-residual fit; -2 too few
// observations for SCAN or ESACF; -9 every information-criterion cell missing; -10 the long
// autoregression failed; -99 series too short; -992 bad ranges or lags, or too few observations for
// the table. After a failure p = q = min(5, L/2 - 1) with L the working length. Returns 0, -991
// when memory fails, or after a failure the transform's result (1 when it met a value outside its
// domain); a failed seasonal-residual fit returns the fit's library code with p = q = 0.
int32_t dgsOrderSearch(HostPool* scratch, const OrderSearchSettings& settings,
                       const OrderFitSettings& fit, const double* series, OrderTables* tables,
                       OrderSelection* selection);
