// The information-criterion order table (MINIC): for every AR order p and MA order q of the
// ranges, the Bayesian information criterion of the regression of the series on p of its own
// lags and q lags of residual estimates from a long autoregression chosen by AIC (the method of
// Hannan and Rissanen). Its smallest cell gives the tentative orders of the order search.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/arima_model.h"

struct InfoCriterionTable {
  int64_t n = 0;
  int32_t longArMin = 0;
  int32_t longArMax = 0;
  int32_t pmin = 0;
  int32_t pmax = 0;
  int32_t qmin = 0;
  int32_t qmax = 0;
  int32_t longArOrder = -1;            // chosen long-AR order t
  std::vector<double> residuals;       // of the chosen long autoregression (first t missing)
  std::vector<double> longArCriteria;  // AIC of each order tried
  std::vector<double> criteria;  // BIC of cell (p, q) at (p - pmin)(qmax - qmin + 1) + q - qmin
  double at(int32_t p, int32_t q) const {
    return criteria[static_cast<size_t>((p - pmin) * (qmax - qmin + 1) + (q - qmin))];
  }
};

// Statuses of dgsInfoCriterionTable besides the count of cells that could not be formed.
enum : int32_t {
  kDgsIcLongArFailed = -1,
  kDgsIcTooFew = -11,
  kDgsIcBadLag = -12,
  kDgsIcBadArRange = -13,
  kDgsIcBadMaRange = -14,
  kDgsIcTooShort = -99,
};

// Sets the ranges of the table and sizes it for n values; 0, or 1 when memory fails.
int32_t dgsInfoCriterionTableInit(int64_t n, int32_t longArMin, int32_t longArMax, int32_t pmin,
                                  int32_t pmax, int32_t qmin, int32_t qmax,
                                  InfoCriterionTable* table);

// Fills the criterion table from the series (n values, differenced by the lags given). Returns
// the number of cells whose residual sum of squares is missing, or a status above; on a failure
// every cell is missing.
int32_t dgsInfoCriterionTable(const double* series, int64_t n, const DifferenceList* lags,
                              InfoCriterionTable* table);

// Long autoregression by Yule-Walker (Durbin-Levinson) over the orders kmin..kmax of the
// mean-corrected series y (L values), chosen by AIC ln(S/(k + H)) + 2(b + k)/(k + H) with H
// valid residuals (equal criteria take the larger order). autocovariances holds c[0..kmax].
// Writes the chosen order, its coefficients (kmax doubles) and residuals (L doubles); criteria
// receives the AIC of each order tried. 0, or -1 when no order can be chosen.
int32_t dgsLongAutoregression(const double* y, int64_t length, int32_t kmin, int32_t kmax,
                              int32_t extra, const double* autocovariances, int32_t* chosen,
                              double* coefficients, double* residuals, double* criteria);

// The sweep regression of a packed matrix of order m + 1 (m regressors, then the dependent):
// regressors that cannot be swept (tolerance 1e-12 of their diagonal) are dropped and the sweep
// redone. coefficients receives m values (0 for a dropped one); swept the swept matrix. Returns
// the rank, or -1 when the first regressor cannot be swept.
int32_t dgsSweepSolve(const double* matrix, int32_t m, double* coefficients,
                      std::vector<double>* swept);
