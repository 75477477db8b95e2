// SCAN order identification: the smallest canonical correlation method of Tsay and Tiao. For
// every AR order m and MA order j the squared smallest canonical correlation between
// (x_t, .., x_{t-m}) and (x_{t-j-1}, .., x_{t-j-1-m}) becomes a chi-square statistic with one
// degree of freedom; the insignificant cells form rectangles whose upper-left corners are the
// tentative orders (p, q).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/arima_model.h"

struct ScanRecord {
  int32_t pmin = 0;
  int32_t pmax = 0;
  int32_t qmin = 0;
  int32_t qmax = 0;
  int32_t missingCells = 0;
  double significance = 0.05;
  // Cell (m, j) at (m - pmin)(qmax - qmin + 1) + (j - qmin).
  std::vector<double> correlations;  // squared smallest canonical correlation
  std::vector<double> variances;     // variance factor d / (n_av - m - j)
  std::vector<double> statistics;    // chi-square statistic
  std::vector<double> pValues;
  std::vector<double> indicators;
  int32_t capacity = 0;
  std::vector<int32_t> arOrders;
  std::vector<int32_t> maOrders;
};

// Statuses of dgsScanStatistics besides the count of missing cells.
enum : int32_t {
  kDgsScanTooFew = -11,
  kDgsScanBadLag = -12,
  kDgsScanBadArRange = -13,
  kDgsScanBadMaRange = -14,
};

// Sizes the record's tables; 0, or 1 when memory fails.
int32_t dgsScanRecordInit(int32_t pmin, int32_t pmax, int32_t qmin, int32_t qmax,
                          double significance, int32_t capacity, ScanRecord* record);

// Fills the four tables from the series (n values, differenced by the lags given, centred when
// asked). The number of missing cells, or a status above.
int32_t dgsScanStatistics(const double* series, int64_t n, const DifferenceList* lags,
                          int32_t centre, ScanRecord* record);

// Indicator table of the p-values (rows by columns): -1 significant, missing stays missing, else
// the number of cells of the all-insignificant rectangle the cell spans with the lower-right
// corner (0 when that rectangle holds a significant cell).
void dgsScanIndicators(const double* pValues, int32_t rows, int32_t columns, double level,
                       double* indicators);

// The corners of the insignificant rectangles, one per diagonal, largest first (the smaller
// column - row among equal values), at most capacity of them. Returns their number, or -1 for an
// empty table or a capacity below 1.
int32_t dgsScanTentativeOrders(const double* indicators, int32_t pmin, int32_t pmax, int32_t qmin,
                               int32_t qmax, int32_t capacity, int32_t* arOrders,
                               int32_t* maOrders);
