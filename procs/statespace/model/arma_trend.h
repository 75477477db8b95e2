// ARMA trend elements (TREND ... ARMA): the state span and estimated-coefficient count of one
// element, the differencing recursion, the element's work areas and derivative slots, its
// system rows at assembly and at new parameter values, the placements of its derivative blocks
// and the chain rule from polynomial coefficients to the estimated partial autocorrelations.
//
// An element is a multiplicative seasonal ARIMA process in companion form: the first state is
// the element's value, the last ARMA row holds the expanded AR coefficients. Differencing is
// either multiplied into the AR polynomial (all states then diffuse) or carried in g = d + sD
// states of its own after the ARMA states. Estimated AR and MA factors are parameterized by
// their partial autocorrelations, so every estimate is stationary and invertible.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"
#include "statespace/arma_moments.h"

struct SparseRows;

namespace ssm {

// The largest state span the packed indexes of a block allow.
inline constexpr int64_t kLargestArmaOrder = 46340;

// Parts of an element in the order of its estimated coefficients.
enum SspArmaPart : int32_t { kSspArmaAr = 0, kSspArmaSar = 1, kSspArmaMa = 2, kSspArmaSma = 3 };

// The work areas and derivative slots of one element, laid out once by sspArmaWorkSize.
//
// Slots: slot 0 holds the unit-variance blocks when the element's variance depends on the
// parameters, then one slot per estimated coefficient in part order (AR, seasonal AR, MA,
// seasonal MA); coefficient column k is slot k, plus one with the variance slot. Every block
// covers the r' ARMA states (the differencing states kept apart are not part of it).
struct SspArmaSlots {
  int32_t dimension;   // r': the ARMA states
  int32_t packedSize;  // r'(r' + 1) / 2
  int32_t slotCount;   // estimated coefficients + 1
  double** covSlots;   // packed disturbance-covariance blocks
  double** initSlots;  // packed stationary-covariance blocks
  double** rowSlots;   // derivative of the last ARMA row's r' coefficients
  int32_t lagEntryCount;
  double** lagCovDerivs;  // scratch of the moments: per distinct lag of an expansion
  double** lagInitDerivs;
  FactorPolynomial lagWork;
  FactorPolynomial lagFactorWork;
  // The factors by position as the moments take them: nonseasonal AR (empty when p = 0 and a
  // seasonal factor follows), seasonal AR, then the differencing when it is multiplied in.
  FactorPolynomial arFactors[3];
  int32_t arFactorCount;  // without the differencing factor
  FactorPolynomial maFactors[2];
  int32_t maFactorCount;
  double** coefDerivs[4];  // per part: per coefficient, d(coefficients) / d(that pacf)
  double* momentsWork;
  int64_t momentsWorkDoubles;
  // The autocovariance routine's workspace and the last ARMA row.
  double* rowsWork;
  int32_t* rowsIntWork;
  double* row;
  double* pacfWork;  // max(terms of a factor) doubles
};

// The element's state dimension from its orders into term.stateSpan: the ARMA span
// max(sP + p (+ g when multiplied in), sQ + q + 1), at least 1, plus g when kept apart.
void sspBlockLagSpan(SspTrendArmaTerm& term);
// The number of the element's estimated coefficients (the orders whose values are estimated).
int32_t sspCountActiveTerms(const SspTrendArmaTerm& term);
// The (lag, coefficient) terms of z_t = sum coefficient z_(t - lag) implied by
// (1 - B)^d (1 - B^s)^D, by increasing lag, equal lags merged. The record's arrays need room
// for 2 (d + sD) + 1 terms (the product before merging). Returns the term count.
int32_t sspOrderTerms(int32_t d, int32_t D, int32_t s, SspLagPolynomial& record);
// The component parameter numbers of the first coefficient of each estimated part, when the
// element's coefficients are numbered from `first` in part order; -1 for the other parts.
void sspNumberArmaParts(SspTrendArmaTerm& term, int32_t first);
// Numbers the estimated coefficients of ARIMA-type trend `owner`'s n series as both run paths
// do, into their store of parameters (model/builtin_parms.h): per series, from the store's next
// number when its turn comes, the parts' first numbers (sspNumberArmaParts), then a record for
// each coefficient in part order (sspTrendArmaParm), the autoregressive ones (regular and
// seasonal, when estimated) of class 2, the others of class 0. Series that share their
// coefficients are numbered once and the others take the first one's numbers. False when the
// store had no room.
template <class TermAt>
bool sspNumberArmaTrendCoefficients(const SspBuiltinParmStore& store, int32_t owner, int32_t n,
                                    bool shared, TermAt&& termAt) {
  for (int32_t j = 0; j < n; ++j) {
    SspTrendArmaTerm& term = termAt(j);
    if (shared && j > 0) {
      for (int32_t part = 0; part < 4; ++part) term.firstParm[part] = termAt(0).firstParm[part];
      continue;
    }
    sspNumberArmaParts(term, store.next(store.user));
    const int32_t u = (term.arEstimated != 0 && term.p > 0 ? term.p : 0) +
                      (term.sarEstimated != 0 && term.sp > 0 ? term.sp : 0);
    const int32_t count = sspCountActiveTerms(term);
    for (int32_t k = 0; k < count; ++k)
      if (!sspTrendArmaParm(store, owner, j, k, k < u ? 2 : 0)) return false;
  }
  return true;
}
// The element's polynomial records (lags set), the stationarity test's work, the differencing
// recursion and the derivative slots with their work areas, from the arena. 0. An element the
// moments cannot describe (orders past the packed-index range) gets no slots.
int32_t sspArmaWorkSize(SspTrendArmaTerm& term, SspStepAlloc& arena);
// The element's state span (sspBlockLagSpan) and work areas (sspArmaWorkSize) from the arena, as
// both run paths lay out an ARIMA-type trend's series: the coefficients that polynomial records
// the term held before already carry move into the new records (none on a first layout).
void sspLayArmaTermWork(SspTrendArmaTerm& term, SspStepAlloc& arena);

// The element's rows at model assembly, from state `first`: transition rows from *entryCursor
// of T's pool, the disturbance covariance times `scale` into packed Q and, with the stationary
// flag, the stationary covariance times `scale` into packed P0. Returns the states written
// (r' + g or r'); 0 with a nonzero *status when the rows do not fit T, or when the
// autocovariance routine fails (a nonstationary AR side with the stationary flag).
int32_t sspArmaElementRows(int32_t first, int32_t stationary, double scale,
                           const SspTrendArmaTerm& term, SparseRows* transition,
                           int32_t* entryCursor, double* Q, double* P0, int32_t* status);

// Whether an ARIMA-type element's initial covariance is written (from its first term): not when
// its differencing is neither diffuse nor carried in states of its own.
bool sspArmaInitialWritten(const SspTrendArmaTerm& first);
// Whether an ARIMA-type trend's series start from their stationary covariance in P0: not when
// every state is diffuse, nor when the differencing is multiplied into the AR side. The series
// of a trend share their orders, so the first one's term decides for all.
inline int32_t sspArmaTrendStationaryStart(const SspTrendArmaTerm& first, bool allDiffuse) {
  return !allDiffuse && sspArmaInitialWritten(first) ? 1 : 0;
}
// The scale of a series' block at assembly: its variance, or 1 when that is missing, not finite
// or not positive (the variance is then a parameter whose value the builds supply).
double sspArmaTrendScale(double variance);

// Where an ARIMA-type trend's rows go at assembly: T's pool from *entryCursor, packed Q and P0,
// and the state count they must fit in.
struct SspArmaTrendRowsTarget {
  SparseRows* transition;
  int32_t* entryCursor;
  double* disturbanceCov;
  double* initialCov;
  int32_t stateDim;
};
// An ARIMA-type trend's n series laid out one after another from state `first`, as both run paths
// assemble them: series j (termAt(j), its term) gets its position and sspArmaElementRows' rows at
// the scale sspArmaTrendScale(varianceAt(j)) (the value each path holds at layout, missing when
// a build is to supply it), with the stationary start of the first series. 0; -1 when a series
// does not fit the states; the element routine's nonzero status at the first series that fails.
template <class TermAt, class VarianceAt>
int32_t sspLayArmaTrendSeries(int32_t first, int32_t n, bool allDiffuse, TermAt&& termAt,
                              VarianceAt&& varianceAt, const SspArmaTrendRowsTarget& out) {
  const int32_t stationary = sspArmaTrendStationaryStart(termAt(0), allDiffuse);
  int32_t state = first;
  for (int32_t j = 0; j < n; ++j) {
    SspTrendArmaTerm& term = termAt(j);
    if (int64_t{state} + term.stateSpan > out.stateDim) return -1;
    term.position = state;
    int32_t status = 0;
    sspArmaElementRows(state, stationary, sspArmaTrendScale(varianceAt(j)), term, out.transition,
                       out.entryCursor, out.disturbanceCov, out.initialCov, &status);
    if (status != 0) return status;
    state += term.stateSpan;
  }
  return 0;
}

// The element's block at new parameter values: the estimated factors' coefficients from their
// partial autocorrelations in parmValues (component parameter values), then the values of the
// assembled transition entries (and their transposed places in Tt when given), the disturbance
// covariance times `variance` into Q and, with the stationary flag, the stationary covariance
// into P0. Nothing in the transition pattern changes. 0, 1 without work areas or with a
// pattern that is not the assembled one, or the autocovariance routine's status.
int32_t sspArmaBlockIndex(SspTrendArmaTerm& term, int32_t stationary, SparseRows* T, SparseRows* Tt,
                          double* Q, double* P0, const double* parmValues, double variance);
// The moments record of the element over its slots and scratch (the block sits at 0).
ArmaBlock sspArmaMomentsBlock(SspTrendArmaTerm& term);
// Refreshes the element's slots and coefficient-derivative vectors for the variance and the
// component parameter values (their factors' coefficients must be current, as
// sspArmaBlockIndex leaves them). 0, 1 without slots, or the moments' status.
int32_t sspArmaElementMoments(SspTrendArmaTerm& term, double variance, const double* parmValues,
                              int32_t stationary);

// The derivative slot of a coefficient column, or -1 when the element has no such slot.
int32_t sspArmaSlotOf(const SspTrendArmaTerm& term, int32_t column);
// Places slot 0 (the unit-variance stationary covariance when initial, else the disturbance
// covariance) times `scale` at the element's position of the packed matrix; with differencing
// states kept apart and initial 0, the first differencing state gets the disturbance of the
// first ARMA state. Writes nothing with initial 1 when the differencing is multiplied in (all
// states diffuse). 0, or 1 when the element has no variance slot.
int32_t sspArmaElementBlock(const SspTrendArmaTerm& term, int32_t initial, double scale,
                            double* packed);
// The same placement of the derivative slot of the parameter's column, unscaled. 0, or 1 when
// the element has no slot for it.
int32_t sspArmaDerivativePlacement(const SspTrendArmaTerm& term, int32_t initial,
                                   const SspElementParm& parm, double* packed);
// For an estimated AR or seasonal-AR coefficient appends to dT (from entry dT.entryCount of its
// pool, which must have room for r' + 1 more entries) the derivative of the last ARMA row, and,
// with one ARMA state and the differencing kept apart, of the first differencing row. MA
// coefficients write nothing.
void sspArmaTransitionDerivative(const SspTrendArmaTerm& term, const SspElementParm& parm,
                                 SparseRows& dT);

// Turns the entries of g (parmCount doubles) that are derivatives with respect to the
// polynomial coefficients of the model's ARMA elements into derivatives with respect to their
// partial autocorrelations, in place.
void sspArmaGradientChain(SspContext& context, double* g);
// The same for one ARMA element: `base` is the gradient entry of component parameter 0.
void sspArmaTermGradientChain(const SspTrendArmaTerm& term, double* base);

// The same over a run path's TREND records (the main path's declarations, the stored path's
// run model items): termOf(trend, j) gives series j's ARMA element (null: the trend has none).
// Series that share one set of coefficients are numbered once, from the first.
template <class Trend, class TermOf>
void sspArmaTrendsGradientChain(const Trend* trends, int32_t count, TermOf termOf, double* base) {
  for (int32_t i = 0; i < count && trends != nullptr; ++i) {
    const Trend& trend = trends[i];
    if (trend.kind != kSspTrendArma || trend.used == 0 || termOf(trend, 0) == nullptr) continue;
    const int32_t series = trend.seriesCount >= 1 ? trend.seriesCount : 1;
    const int32_t owners = trend.match != 0 ? 1 : series;
    for (int32_t j = 0; j < owners; ++j) sspArmaTermGradientChain(*termOf(trend, j), base);
  }
}

}  // namespace ssm
