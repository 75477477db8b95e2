// The derivative of a TREND item's covariance entries for one element by one of its values:
// the first variance, the slope variance or the coefficient (damping or rate), each entering
// with its own derivative dv. Both run paths use it, for parameters that reach the values
// through programmed symbols (dv from the program's derivatives) and for the values that are
// parameters themselves (dv = 1).
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/deriv_row_writer.h"
#include "procs/statespace/model/arma_trend.h"

namespace ssm {

// Which value of the element the derivative is taken by.
inline constexpr int32_t kSspTrendValueFirst = 0;   // first variance
inline constexpr int32_t kSspTrendValueSecond = 1;  // slope variance
inline constexpr int32_t kSspTrendValueRate = 2;    // damping or rate

struct SspTrendValueDeriv {
  int32_t kind;                               // 101 to 109
  int32_t order;                              // the polynomial order of kind 104
  const SspTrendArmaTerm* arma;               // kind 109: the element's ARMA term (may be null)
  int32_t armaInitialWritten;                 // kind 109: its initial covariance is written at all
  int32_t value;                              // kSspTrendValue*
  double dv;                                  // the value's derivative
  double firstVariance, slopeVariance, rate;  // the element's current values
  double gap;
  int32_t initial;  // 1: the initial covariance, 0: the disturbance covariance over `gap`
  int32_t first;    // the element's first state
};

// The derivative of an element's rate-state transition entry by its damping or rate c: a
// damping (kind 103) is the entry itself, a rate (kinds 105 to 108) enters as e^(c h) over the
// spacing h, with derivative h e^(c h).
double sspTrendRateEntryDerivative(int32_t kind, double rate, double gap);

// The row of dT by the damping or rate of a TREND series whose states start at `first`, moved by
// dv: its rate-state entry (first + 1, first + 1), dv times sspTrendRateEntryDerivative.
void sspTrendRateEntryRow(SspDerivRowWriter& transition, int32_t kind, int32_t first, double rate,
                          double dv, double gap);

// Adds the derivative into the packed target (entries of the element's block; the
// continuous-time pair and the ARMA block are written in place).
void sspTrendValueDerivative(const SspTrendValueDeriv& args, double* target);

// The derivative of a given initial variance (NODIFFUSE) by dv, on one series from its first
// state `first` (`per` states): the first initial variance on the first state; the second on the
// second state of a local linear trend and of a polynomial trend of order 2 or more, the kinds
// whose second state takes it (that of DLL, DECAY and GROWTH keeps its stationary variance).
void sspTrendGivenInitialDerivative(int32_t kind, int32_t per, bool second, double dv,
                                    int32_t first, double* target);

// A TREND series' own parameter (one of its values is the parameter itself, dv = 1) at the
// series' current values: the covariance terms by that value (with `covariance`; the caller
// leaves them out where the series has no such term in this mode), a damping's or rate's
// transition entry in step mode, and a given initial variance (the first or the second state's)
// in initial mode.
enum class SspTrendOwnValue { kFirst, kSecond, kRate, kFirstInitial, kSecondInitial };
struct SspTrendSeriesParm {
  int32_t kind;  // 101 to 108
  int32_t per;   // the series' states (the order of kind 104)
  SspTrendOwnValue value;
  double firstVariance, slopeVariance, rate;
  double gap;
  int32_t initial;
  int32_t first;  // the series' first state
  bool covariance;
};
void sspTrendSeriesParmDerivative(const SspTrendSeriesParm& parm, double* target,
                                  SspDerivRowWriter& transition);

// A TREND's series as the derivatives by one of its values see them: the kind, the states of
// one series (`per`, one series after another from `first`), and per series its current values,
// its ARMA term (kind 109) and whether its covariance has a term in this mode (`defined`). The
// paths keep the values in different records, so the caller gives them through `at`.
struct SspTrendSeriesValues {
  double firstVariance, slopeVariance, rate;
  const SspTrendArmaTerm* arma;
  bool defined;
};
struct SspTrendSeriesView {
  int32_t kind;
  int32_t order;
  int32_t seriesCount;
  int32_t per;
  int32_t first;
  int32_t armaInitialWritten;  // kind 109: its initial covariance is written at all
  SspTrendSeriesValues (*at)(const void* source, int32_t series);
  const void* source;
};

// sspTrendValueDerivative on series `series` (every series when it is -1) where its covariance
// has the term.
void sspTrendValueOnSeries(const SspTrendSeriesView& trend, int32_t series, int32_t value,
                           double dv, int32_t initial, double gap, double* target);

// Which of a series' values a TREND's own parameter of role `role` (kSspRoleTrend*) is; false
// for the ARMA coefficients, which are not one of them.
bool sspTrendOwnValueOfRole(int32_t role, SspTrendOwnValue* value);

// sspTrendSeriesParmDerivative on series `series` (every series when it is -1) for the
// parameter of role `role`, the covariance terms where the series' covariance has them.
void sspTrendOwnParmOnSeries(const SspTrendSeriesView& trend, int32_t series, int32_t role,
                             int32_t initial, double gap, double* target,
                             SspDerivRowWriter& transition);

// A TREND item's own parameter of role `role` (kSspRoleTrend*) on the series it acts on (with
// `shared`, every series; else series `series`): an ARIMA-type item's variance or estimated
// coefficient (of column `coefficient`) by sspArmaSeriesParmDerivative on each such series'
// ARMA term (none where the view gives none), the other kinds' values by
// sspTrendOwnParmOnSeries. Both run paths fill the view from their records; what a path leaves
// out beforehand (a diffuse item's initial mode, a series it has no row for) stays its own.
// 0, or the first nonzero status of an ARMA series.
struct SspTrendItemParm {
  const SspTrendSeriesView& trend;
  bool shared;
  int32_t role;
  int32_t series;
  int32_t coefficient;
  int32_t initial;
  double gap;
};
int32_t sspTrendItemParmDerivative(const SspTrendItemParm& parm, double* target,
                                   SspDerivRowWriter& transition);

// An ARIMA-type series' own parameter: its variance (`coefficient` -1: the series' block at unit
// variance) or the estimated coefficient of column `coefficient` (its derivative block and, in
// step mode, its rows of dT; refused when dT's storage has no room for them). Nothing in initial
// mode when the differencing is multiplied in (the series starts diffuse). 0, or 1 when the
// series has no slot for the parameter.
int32_t sspArmaSeriesParmDerivative(const SspTrendArmaTerm& term, int32_t coefficient,
                                    int32_t initial, double* target, SspDerivRowWriter& transition);

}  // namespace ssm
