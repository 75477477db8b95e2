// Records shared by the ARIMA-type diagnoses: the failure flags of candidate fits (set from
// ARIMA library codes), the transform triple, and the differencing lag lists built from the
// simple and seasonal difference orders.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/arima_model.h"
#include "engines/arima/lag_polynomial.h"
#include "engines/arima/series_preparation.h"
#include "spec/arimax_spec.h"

// Fifteen yes/no flags, the same fifteen that the ARIMA library keeps for a fit.
struct DiagFailureFlags {
  uint8_t flag[15] = {};
};

// A series transform: code (0 NONE, 1 LOG, 2 SQRT, 3 LOGIT, 4 BOXCOX, 10 AUTO unresolved),
// parameter and back-transform option. NONE is 0, 0, 2.
struct DiagTransform {
  int32_t code = 0;
  double parameter = 0.0;
  int32_t option = 2;
};

// A differencing lag list with its own storage; view() is the ARIMA library's form of it.
struct DiagLagList {
  int32_t delay = 0;
  std::vector<int32_t> lags;
  DifferenceList view() {
    return {delay, static_cast<int32_t>(lags.size()), lags.empty() ? nullptr : lags.data()};
  }
};

// Sets the flag of an ARIMA library code and returns the candidate's status: 1101 flag 0 and
// -991; 2101 flag 2 and -500; 2102 flag 4 and -500; 2103 and 2502 flag 5; 2104 flag 6; 2501
// flag 12; other codes no flag; 0 unless stated.
int32_t dgsArimaFailureCode(int32_t code, DiagFailureFlags* flags);

// Copies flags 0-6 and 11-14; flags 7-10 of the target stay.
void dgsCopyFailureFlags(const DiagFailureFlags& source, DiagFailureFlags* target);

// The status a result row reports for the first flag set (checked in the table's order): -991,
// -2, -70, -76, -6, -77, -8; 0 when none is set.
int32_t dgsFailureStatus(const DiagFailureFlags& flags);

// The differencing lags of simple order d and seasonal flag D at season s: [1, s] for d = 1 and
// D = 1; [1] for d = 1 alone; [1, 1] for d = 2 (the seasonal difference is then not applied);
// [s] for D = 1 alone; none otherwise. Returns 0, or -991 when memory fails.
int32_t dgsDifferenceList(int32_t d, int32_t seasonalD, int32_t season, DiagLagList* out);

// The factors of one polynomial (AR, MA, numerator or denominator) with their own storage;
// factors() is the ARIMA library's form; every coefficient starts missing (to be estimated).
struct DiagFactorList {
  // Moves keep the storage the view points into; copies would not, so there are none.
  DiagFactorList() = default;
  DiagFactorList(const DiagFactorList&) = delete;
  DiagFactorList& operator=(const DiagFactorList&) = delete;
  DiagFactorList(DiagFactorList&&) = default;
  DiagFactorList& operator=(DiagFactorList&&) = default;
  std::vector<std::vector<int32_t>> lags;
  std::vector<std::vector<double>> coefficients;
  std::vector<LagFactor> view;
  int32_t count() const { return static_cast<int32_t>(lags.size()); }
  const LagFactor* factors() const { return view.empty() ? nullptr : view.data(); }
};

// Builds the factor list of a polynomial: a simple factor of b lags (1..b when the order equals
// b, else the b lags of the array: a subset polynomial) and a seasonal factor of e lags (s, 2s,
// .., es when the seasonal order equals e; otherwise the kept multiples of s from seasonalLags
// when given, else 2s, 3s, ..: a pruned seasonal list stays a general factor and never gets a
// lag of 0). No factor for b = e = 0; the simple factor comes first. 0, or -991.
int32_t dgsCreateFactorList(int32_t order, int32_t b, const int32_t* lagArray,
                            int32_t seasonalOrder, int32_t e, const int32_t* seasonalLags,
                            int32_t season, DiagFactorList* out);

// Estimation options of a candidate fit: the method and iteration limit given, convergence and
// delta 0.001, grid value 0.005, singularity 1e-7, estimation and the stability check on (the
// no-least-squares word keeps its value); the span covers the n positions with `holdout`
// positions of lead.
void dgsInitEstimationOptions(ArimaxEstimation* options, FitSpan* span, int32_t maxIter,
                              int32_t method, int64_t n, int64_t holdout);

// Copies n series values into the model's dependent array: missing values filled in place by
// exponential smoothing (weight 0.9) when `fill` is 1 and some but not all values are valid,
// then the last `holdout` values set missing so that fits use the first n - holdout.
void dgsSetModelSeries(const double* series, int64_t n, int32_t fill, int64_t holdout,
                       double* dependent);

// The column of an outlier of kind 1 (additive: 1 at position t), 2 (level shift: 1 from t to
// the end) or any other kind (temporary level shift: 1 from t for `duration` positions, cut at
// the end); 0 elsewhere.
void dgsOutlierColumn(int32_t kind, int64_t position, int64_t duration, int64_t n, double* column);
