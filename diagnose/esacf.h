// ESACF order identification: the extended sample autocorrelation function of Tsay and Tiao.
// For every AR order m and MA order j of the ranges the series is filtered with the (j+1)-th
// iterated estimate of an AR(m) polynomial and the lag-(j+1) sample autocorrelation of the
// result is taken; insignificant cells form triangles whose upper-left vertices are the
// tentative orders (p, q).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/arima_model.h"

struct EsacfRecord {
  int32_t pmin = 0;
  int32_t pmax = 0;
  int32_t qmin = 0;
  int32_t qmax = 0;
  int32_t missingCells = 0;
  double significance = 0.05;
  // Cell (m, j) at (m - pmin)(qmax - qmin + 1) + (j - qmin).
  std::vector<double> values;          // extended sample autocorrelations
  std::vector<double> standardErrors;  // Bartlett standard errors
  std::vector<double> z;
  std::vector<double> pValues;  // upper-tail chi-square(1) probability of z squared
  std::vector<double> indicators;
  int32_t capacity = 0;
  int32_t count = 0;
  std::vector<int32_t> arOrders;
  std::vector<int32_t> maOrders;
};

// Statuses of dgsEsacfStatistics besides the count of missing cells.
enum : int32_t {
  kDgsEsacfTooFew = -11,
  kDgsEsacfBadLag = -12,
  kDgsEsacfBadArRange = -13,
  kDgsEsacfBadMaRange = -14,
};

// Sizes the record's tables; 0, or 1 when memory fails.
int32_t dgsEsacfRecordInit(int32_t pmin, int32_t pmax, int32_t qmin, int32_t qmax,
                           double significance, int32_t capacity, EsacfRecord* record);

// Fills the four tables from the series (n values, differenced by the lags given, mean
// corrected when asked). The number of missing cells, or a status above.
int32_t dgsEsacfStatistics(const double* series, int64_t n, const DifferenceList* lags,
                           int32_t meanCorrect, EsacfRecord* record);

// Sample autocovariances c, pair counts k and autocorrelations r of lags 0..L, with Bartlett
// standard errors se when given (se[1] = 1/sqrt(n)); with mean non-null the mean of the present
// values is removed in place. 0, -10 (nothing present, or c[0] missing), -12 (c[0] tiny).
int32_t dgsAutocorrelations(double* y, int64_t n, int32_t lags, double* mean, double* c, int64_t* k,
                            double* r, double* se);

// Packed cross products (order K + 1) of every window of K + 1 consecutive values: element
// (a, b) sums y_{t+a} y_{t+b} over the windows t; with checkMissing a window holding a missing
// value is skipped. Returns the number of windows used, or -1 when an element reaches
// 1.3407807929943e154 in magnitude.
int64_t dgsLagCrossProducts(const double* y, int64_t n, int32_t K, bool checkMissing,
                            double* matrix);

// The window shrinks from k + 1 to k values. The leading block of order k holds the products
// of the k-windows that began a used (k + 1)-window; adds the last k-window and, with
// checkMissing, every complete k-window whose (k + 1)-window was skipped for its missing last
// value. Returns the number of complete k-windows, or -1 when an element of the block reaches
// 1.3407807929943e154 in magnitude.
int64_t dgsLagCrossProductsGrow(const double* y, int64_t n, int32_t k, bool checkMissing,
                                double* matrix);

// Indicator table of the p-values (rows by columns): -1 significant (p below the level),
// missing stays missing, else the size of the all-insignificant triangle the cell opens.
void dgsEsacfIndicators(const double* pValues, int32_t rows, int32_t columns, double level,
                        double* indicators);

// The upper-left vertices of the triangles, largest first (smaller AR order among equal sizes),
// at most capacity of them; a vertex on the diagonal of the triangle above does not count.
// Returns their number, or -1 for an empty table or a capacity below 1.
int32_t dgsEsacfTentativeOrders(const double* indicators, int32_t pmin, int32_t pmax, int32_t qmin,
                                int32_t qmax, int32_t capacity, int32_t* arOrders,
                                int32_t* maOrders);
