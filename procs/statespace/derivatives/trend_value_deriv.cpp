// TREND covariance derivatives of one element by one value, by the item's kind.
#include "procs/statespace/derivatives/trend_value_deriv.h"

#include <algorithm>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/trend_values.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/trap_math.h"

namespace ssm {

// Differentiates a TREND item's covariances and its rate-state transition entry by one of the
// item's values, series by series. sspTrendValueDerivative holds the covariance rules by kind;
// sspTrendValueOnSeries feeds it a caller's dv, while the routines for an item's own parameters
// use a unit change. sspTrendItemParmDerivative sends ARMA items to sspArmaSeriesParmDerivative
// and other kinds through the role lookup to sspTrendSeriesParmDerivative. Those parameter
// routines write rows of dT only when `initial` is 0.
double sspTrendRateEntryDerivative(int32_t kind, double rate, double gap) {
  // The damped trend's entry is the damping itself, so its derivative is 1. Otherwise the entry is
  // e^(rate gap): rate -0.5 and gap 2 give 2 e^-1, about 0.736.
  return kind == kSspTrendDampedLocalLinear ? 1.0 : gap * rtExp(rate * gap);
}

void sspTrendRateEntryRow(SspDerivRowWriter& transition, int32_t kind, int32_t first, double rate,
                          double dv, double gap) {
  transition.setOne(first + 1, first + 1, dv * sspTrendRateEntryDerivative(kind, rate, gap));
}

// Adds to the target and never clears it, so the caller can sum several values on one entry. A
// value that has no part in the kind's covariance or mode adds nothing.
void sspTrendValueDerivative(const SspTrendValueDeriv& v, double* target) {
  const bool initial = v.initial != 0;
  const double dv = v.dv;
  const int32_t s = v.first;
  auto add = [&](int32_t i, int32_t j, double value) { sspPackedAt(target, i, j) += value; };
  switch (v.kind) {
    case kSspTrendRandomWalk:
      if (!initial && v.value == kSspTrendValueFirst) add(s, s, dv);
      break;
    case kSspTrendLocalLinear:
      if (!initial && v.value == kSspTrendValueFirst) add(s, s, dv);
      if (!initial && v.value == kSspTrendValueSecond) add(s + 1, s + 1, dv);
      break;
    case kSspTrendDampedLocalLinear: {
      // The stationary slope variance is q2 / (1 - c^2), c the damping it is formed with: the
      // damping itself below 1 in magnitude, a constant 0.9999 beyond.
      const double c = sspTrendStationaryDamping(v.rate);
      // With c = 0.5, g is 0.75, so a unit change of q2 moves the initial slope variance by 1.333.
      const double g = 1.0 - c * c;
      if (!initial && v.value == kSspTrendValueFirst) add(s, s, dv);
      if (v.value == kSspTrendValueSecond) add(s + 1, s + 1, initial ? dv / g : dv);
      // When c is the substituted constant, the variance no longer moves with the rate and the
      // derivative is 0. Otherwise it is 2 c q2 / g^2: c = 0.5 and q2 = 3 give 3 / 0.5625, about
      // 5.333.
      if (initial && v.value == kSspTrendValueRate && c == v.rate)
        add(s + 1, s + 1, 2.0 * c * dv * v.slopeVariance / (g * g));
      break;
    }
    case kSspTrendPolySpline:
      // The covariance is linear in the variance, so passing dv in the variance's place yields the
      // derivative.
      if (!initial && v.value == kSspTrendValueFirst)
        sspIntegratedWienerCov(target, s, v.order, v.gap, dv);
      break;
    case kSspTrendDecay:
    case kSspTrendGrowth:
      // A rate of 0 or above leaves the second state's initial variance at 0 whatever the
      // values (sspTrendStationaryVariance).
      if (initial && !sspTrendRateHasStationaryStart(v.rate)) break;
      // Linear in the first variance: a variance of 1 scaled by dv is the derivative. The rate's
      // case below needs the actual variance instead.
      if (v.value == kSspTrendValueFirst)
        sspContTrendCovariance({v.rate, 1.0, v.initial, v.gap, 0, s, dv}, target);
      if (v.value == kSspTrendValueRate)
        sspContTrendCovariance({v.rate, v.firstVariance, v.initial, v.gap, 1, s, dv}, target);
      break;
    case kSspTrendDecayOu:
    case kSspTrendGrowthOu:
      // Second state: q1 (e^(2 c x) - 1) / (2 c) over the gap, -q1 / (2 c) initially (0 for a
      // rate of 0 or above).
      if (initial && !sspTrendRateHasStationaryStart(v.rate)) break;
      if (v.value == kSspTrendValueFirst) {
        // For rate -0.5, gap 1 and dv 1 this adds 1 initially and 1 - e^-1, about 0.632, over the
        // gap.
        add(s + 1, s + 1,
            initial ? -dv / (2.0 * v.rate)
                    : dv * (rtExp(2.0 * v.rate * v.gap) - 1.0) / (2.0 * v.rate));
      }
      if (v.value == kSspTrendValueRate) {
        const double c2 = v.rate * v.rate;
        // The quotient rule on the formulas above, with the factor q1 / 2 taken out. Rate -0.5 and
        // gap 1 give w = 4 - 8 e^-1, about 1.057, so with q1 = 1 and dv = 1 the entry gains 0.528.
        const double w =
            initial ? 1.0 / c2
                    : 1.0 / c2 + (2.0 * v.gap / v.rate - 1.0 / c2) * rtExp(2.0 * v.rate * v.gap);
        add(s + 1, s + 1, 0.5 * dv * v.firstVariance * w);
      }
      break;
    case kSspTrendArma:
      // Only the variance is handled here; ARMA coefficients go through
      // sspArmaSeriesParmDerivative. Initial mode also needs the flag that the initial block is
      // written.
      if (v.value == kSspTrendValueFirst && v.arma != nullptr &&
          (!initial || v.armaInitialWritten != 0))
        sspArmaElementBlock(*v.arma, v.initial, dv, target);
      break;
    default:
      break;
  }
}

// A given initial variance is a diagonal entry itself, so dv goes in unscaled. The second one
// counts only for a local linear trend or a spline with at least two states per series.
void sspTrendGivenInitialDerivative(int32_t kind, int32_t per, bool second, double dv,
                                    int32_t first, double* target) {
  if (!second) {
    sspPackedAt(target, first, first) += dv;
  } else if (kind == kSspTrendLocalLinear || (kind == kSspTrendPolySpline && per >= 2)) {
    sspPackedAt(target, first + 1, first + 1) += dv;
  }
}

void sspTrendSeriesParmDerivative(const SspTrendSeriesParm& p, double* target,
                                  SspDerivRowWriter& transition) {
  const int32_t s = p.first;
  if (p.value == SspTrendOwnValue::kFirstInitial || p.value == SspTrendOwnValue::kSecondInitial) {
    // A given initial variance reaches neither dQ nor dT, so step mode has nothing to add.
    if (p.initial == 0) return;
    sspTrendGivenInitialDerivative(p.kind, p.per, p.value == SspTrendOwnValue::kSecondInitial, 1.0,
                                   s, target);
    return;
  }
  const int32_t value = p.value == SspTrendOwnValue::kFirst    ? kSspTrendValueFirst
                        : p.value == SspTrendOwnValue::kSecond ? kSspTrendValueSecond
                                                               : kSspTrendValueRate;
  // The states per series stand in for the order, and the null ARMA term makes an ARMA kind add
  // nothing here.
  if (p.covariance)
    sspTrendValueDerivative({p.kind, p.per, nullptr, 0, value, 1.0, p.firstVariance,
                             p.slopeVariance, p.rate, p.gap, p.initial, s},
                            target);
  // This stands outside the covariance test, so dT gets its row even for a series whose covariance
  // is left out.
  if (value == kSspTrendValueRate && p.initial == 0 && sspTrendDampingInTransition(p.kind))
    sspTrendRateEntryRow(transition, p.kind, s, p.rate, 1.0, p.gap);
}

// A negative coefficient means the variance, which enters the covariance only and so writes no row
// of dT.
int32_t sspArmaSeriesParmDerivative(const SspTrendArmaTerm& term, int32_t coefficient,
                                    int32_t initial, double* target,
                                    SspDerivRowWriter& transition) {
  if (initial != 0 && !sspArmaInitialWritten(term)) return 0;
  if (coefficient < 0) return sspArmaElementBlock(term, initial, 1.0, target);
  SspElementParm parm{};
  parm.column = coefficient;
  const int32_t status = sspArmaDerivativePlacement(term, initial, parm, target);
  SparseRows* dT = transition.rows();
  if (status != 0 || initial != 0 || dT == nullptr) return status;
  // The coefficient's rows: the last ARMA row, and the first differencing row with one ARMA state.
  if (transition.capacity() - dT->entryCount < term.stateSpan + 1) {
    // Room for stateSpan + 1 entries is checked before any is written: capacity 10 with 7 used and
    // a span of 3 leaves 3, short of 4. The refusal is recorded in the writer, while the status
    // stays 0.
    transition.refuse();
    return 0;
  }
  sspArmaTransitionDerivative(term, parm, *dT);
  return 0;
}

namespace {

// Calls `visit` with each series `series` stands for and its first state.
template <class Visit>
void forEachSeries(const SspTrendSeriesView& trend, int32_t series, Visit&& visit) {
  // A negative index means every series. An index past the last visits none: series 5 of 3 starts
  // at 5 with end 3.
  const int32_t end = series < 0 ? trend.seriesCount : std::min(series + 1, trend.seriesCount);
  for (int32_t j = series < 0 ? 0 : series; j < end; ++j) visit(j, trend.first + j * trend.per);
}

}  // namespace

void sspTrendValueOnSeries(const SspTrendSeriesView& trend, int32_t series, int32_t value,
                           double dv, int32_t initial, double gap, double* target) {
  forEachSeries(trend, series, [&](int32_t j, int32_t first) {
    const SspTrendSeriesValues v = trend.at(trend.source, j);
    // An undefined series is skipped whole, since this path adds covariance terms only.
    if (!v.defined) return;
    sspTrendValueDerivative({trend.kind, trend.order, v.arma, trend.armaInitialWritten, value, dv,
                             v.firstVariance, v.slopeVariance, v.rate, gap, initial, first},
                            target);
  });
}

bool sspTrendOwnValueOfRole(int32_t role, SspTrendOwnValue* value) {
  switch (role) {
    case kSspRoleTrendVariance:
      *value = SspTrendOwnValue::kFirst;
      return true;
    case kSspRoleTrendSlopeVariance:
      *value = SspTrendOwnValue::kSecond;
      return true;
    case kSspRoleTrendDamping:  // the damping (kind 103) or the rate (105 to 108)
      *value = SspTrendOwnValue::kRate;
      return true;
    case kSspRoleTrendFourth:
      *value = SspTrendOwnValue::kFirstInitial;
      return true;
    case kSspRoleTrendFifth:
      *value = SspTrendOwnValue::kSecondInitial;
      return true;
    default:
      // `value` is left as it was, so a caller must test the result before using it.
      return false;
  }
}

void sspTrendOwnParmOnSeries(const SspTrendSeriesView& trend, int32_t series, int32_t role,
                             int32_t initial, double gap, double* target,
                             SspDerivRowWriter& transition) {
  SspTrendOwnValue value = SspTrendOwnValue::kFirst;
  if (!sspTrendOwnValueOfRole(role, &value)) return;
  forEachSeries(trend, series, [&](int32_t j, int32_t first) {
    const SspTrendSeriesValues v = trend.at(trend.source, j);
    // `defined` is passed on as the covariance switch instead of skipping the series, so given
    // initial variances and the rate's row of dT are still written.
    sspTrendSeriesParmDerivative({trend.kind, trend.per, value, v.firstVariance, v.slopeVariance,
                                  v.rate, gap, initial, first, v.defined},
                                 target, transition);
  });
}

int32_t sspTrendItemParmDerivative(const SspTrendItemParm& p, double* target,
                                   SspDerivRowWriter& transition) {
  const SspTrendSeriesView& trend = p.trend;
  if (trend.kind != kSspTrendArma) {
    sspTrendOwnParmOnSeries(trend, p.shared ? -1 : p.series, p.role, p.initial, p.gap, target,
                            transition);
    return 0;
  }
  // An ARMA item has just these two roles to differentiate; another role succeeds with nothing
  // written.
  if (p.role != kSspRoleTrendVariance && p.role != kSspRoleTrendArma) return 0;
  const int32_t coefficient = p.role == kSspRoleTrendArma ? p.coefficient : -1;
  // dT's pool keeps the rows written for earlier series: the rows of a shared coefficient are
  // appended, never written over.
  for (int32_t j = 0; j < trend.seriesCount; ++j) {
    if (!p.shared && j != p.series) continue;
    const SspTrendSeriesValues v = trend.at(trend.source, j);
    if (v.arma == nullptr) continue;
    const int32_t status =
        sspArmaSeriesParmDerivative(*v.arma, coefficient, p.initial, target, transition);
    // The first failing series ends the loop, and what earlier series added to the target and to
    // dT stays there.
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace ssm
