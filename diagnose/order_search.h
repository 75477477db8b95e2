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
  int32_t seasonalResidual = 0;  // identification on seasonal-model residuals: not supported
};

struct OrderSelection {
  int32_t status = 0;  // 1 found; negative: why not (see dgsOrderSearch)
  int32_t p = 0;
  int32_t q = 0;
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

// Creates the tables of the settings' method: 0, or -991 when memory fails.
int32_t dgsOrderSetup(const OrderSearchSettings& settings, OrderTables* tables);

// Finds the tentative orders into *selection. Its status: 1 found; -1 no tentative order (or a
// seasonal-residual search, which this search does not run); -2 too few observations for SCAN
// or ESACF; -9 every information-criterion cell missing; -10 the long autoregression failed;
// -99 series too short; -992 bad ranges or lags, or too few observations for the table. After a
// failure p = q = min(5, L/2 - 1) with L the working length. Returns 0, -991 when memory fails,
// or after a failure the transform's result (1 when it met a value outside its domain).
int32_t dgsOrderSearch(const OrderSearchSettings& settings, const double* series,
                       OrderTables* tables, OrderSelection* selection);
