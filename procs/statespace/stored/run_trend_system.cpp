// TREND values of a stored-model run's system build. A trend's series follow each other from
// its first state (one state per series for the random walk, the order for the polynomial
// trend, two for the others); the refresh flags of the model assembly say which parts a build
// can skip, exactly as in the main path's per-time system.
#include "procs/statespace/stored/run_trend_system.h"

#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/stored/trend_entries.h"
#include "procs/statespace/model/trend_values.h"
#include "runtime/trap_math.h"

namespace ssm {
namespace {

// A slot whose value the layout wrote: a number of the statement. A program symbol that the
// model assembly found constant is still read from the program, where its value lives; the
// layout cannot know it, since the program has not run then.
bool constant(const SspTrendParmSlot& slot) { return slot.fixed != 0 && slot.symbol == nullptr; }

int32_t seriesCount(const SspTrend& trend) { return trend.seriesCount > 0 ? trend.seriesCount : 1; }

// The values of one build: where T, T', Q and P* live and the build's mode.
struct TrendWriter {
  const SspRunBuildTarget& target;
  const SspRunBuildStep& step;

  void transition(int32_t row, int32_t column, double value, int32_t withTransposed) const {
    if (double* entry = sspEntryAt(target.transition, row, column)) *entry = value;
    if (withTransposed == 0) return;
    if (double* entry = sspEntryAt(target.transitionT, column, row)) *entry = value;
  }
  double& q(int32_t i, int32_t j) const { return sspPackedAt(target.disturbanceCov, i, j); }
  double& p(int32_t i, int32_t j) const { return sspPackedAt(target.initialCov, i, j); }
};

// P* of series e from state v: the given initial variances, then the stationary variance of a
// damped or continuous-time second state unless its inputs are all constant (the layout wrote
// that value then).
void initialCovariance(const SspTrend& trend, int32_t v, int32_t e, const TrendWriter& w) {
  const int32_t kind = trend.kind;
  if (trend.initialVarianceGiven != 0) {
    w.p(v, v) = sspTrendSlotValue(trend.initialVariance, trend, e);
    if (kind == kSspTrendLocalLinear || (kind == kSspTrendPolySpline && trend.order > 1))
      w.p(v + 1, v + 1) = sspTrendSlotValue(trend.secondInitialVariance, trend, e);
  }
  const double rate = sspTrendSlotValue(trend.damping, trend, e);
  if (kind == kSspTrendDampedLocalLinear) {
    if (!(constant(trend.slopeVariance) && constant(trend.damping)))
      w.p(v + 1, v + 1) =
          sspTrendStationaryVariance(kind, sspTrendSlotValue(trend.slopeVariance, trend, e), rate);
  } else if (sspTrendIntegratedRate(kind) || sspTrendAutoregressiveRate(kind)) {
    if (!(constant(trend.variance) && constant(trend.damping)))
      w.p(v + 1, v + 1) =
          sspTrendStationaryVariance(kind, sspTrendSlotValue(trend.variance, trend, e), rate);
  }
}

// The transition values of series e from state v over the spacing h.
void transition(const SspTrend& trend, int32_t v, int32_t e, int32_t per, const TrendWriter& w) {
  const int32_t kind = trend.kind;
  const double h = w.step.h;
  const int32_t withTransposed = w.step.withTransposed;
  if (kind == kSspTrendDampedLocalLinear) {
    if (!constant(trend.damping))
      w.transition(v + 1, v + 1, sspTrendSlotValue(trend.damping, trend, e), withTransposed);
  } else if (kind == kSspTrendPolySpline) {
    // Row i of the block: h^j at column i + j, the Taylor terms without their factorials.
    for (int32_t i = 0; i < per; ++i)
      for (int32_t j = 1; i + j < per; ++j)
        w.transition(v + i, v + i + j, rtPow(h, j), withTransposed);
  } else if (sspTrendIntegratedRate(kind) || sspTrendAutoregressiveRate(kind)) {
    w.transition(v + 1, v + 1, rtExp(sspTrendSlotValue(trend.damping, trend, e) * h),
                 withTransposed);
  }
}

// The disturbance covariance of series e from state v over the spacing h.
void covariance(const SspTrend& trend, int32_t v, int32_t e, int32_t per, const TrendWriter& w) {
  const int32_t kind = trend.kind;
  const double h = w.step.h;
  const double A = sspTrendSlotValue(trend.variance, trend, e);
  switch (kind) {
    case kSspTrendRandomWalk:
      if (!constant(trend.variance)) w.q(v, v) = A;
      break;
    case kSspTrendLocalLinear:
    case kSspTrendDampedLocalLinear:
      if (!(constant(trend.variance) && constant(trend.slopeVariance))) {
        w.q(v, v) = A;
        w.q(v + 1, v + 1) = sspTrendSlotValue(trend.slopeVariance, trend, e);
      }
      break;
    case kSspTrendPolySpline:
      sspIntegratedWienerCov(w.target.disturbanceCov, v, per, h, A);
      break;
    default: {
      const SspRateTrendEntries q =
          sspRateTrendEntries(kind, A, sspTrendSlotValue(trend.damping, trend, e), h);
      if (sspTrendIntegratedRate(kind)) {
        w.q(v, v) = q.q00;
        w.q(v + 1, v) = q.q10;
      }
      // The first state of the autoregressive kinds is a fixed level without disturbance.
      w.q(v + 1, v + 1) = q.q11;
      break;
    }
  }
}

// An ARIMA-type trend's blocks at the current parameter values, series by series, with the
// state moments of the derivative records when the filter carries them.
int32_t arimaTrend(SspTrend& trend, const TrendWriter& w) {
  if (trend.series == nullptr) return 0;
  const SspTrendArmaTerm& first = trend.series[0].term;
  const bool differenced = first.d + first.seasonLength * first.sd > 0;
  const int32_t stationary =
      trend.allDiffuse != 0 || (differenced && first.differencedNotDiffuse == 0) ? 0 : 1;
  const SspRunBuildTarget& t = w.target;
  for (int32_t e = 0; e < seriesCount(trend); ++e) {
    SspTrendArmaTerm& term = trend.series[e].term;
    const double variance = sspTrendSlotValue(trend.variance, trend, e);
    int32_t status = sspArmaBlockIndex(term, stationary, t.transition, t.transitionT,
                                       t.disturbanceCov, t.initialCov, t.parmValues, variance);
    if (status == 0 && t.armaMoments != 0 &&
        (sspCountActiveTerms(term) >= 1 || term.varianceDependsOnParameters != 0))
      status = sspArmaElementMoments(term, variance, t.parmValues, stationary);
    if (status != 0) return status;
  }
  return 0;
}

int32_t trendEntries(SspTrend& trend, const TrendWriter& w) {
  const bool initial = w.step.initialBuild != 0;
  // An ARIMA-type block does not depend on the spacing: a time-point build rewrites it only
  // when its variance follows the observations.
  if (trend.kind == kSspTrendArma)
    return initial || trend.covariancesConstant == 0 ? arimaTrend(trend, w) : 0;
  const bool timeInvariantT = trend.transitionConstant != 0;
  const bool timeInvariantQ = trend.covariancesConstant != 0;
  // The assembly's "known" and "fixed" flags count a constant program symbol as fixed; the
  // layout wrote no value for it, so the initial build does.
  const bool laidOut = trend.symbolSwitch == 0;
  const bool doTransition =
      initial ? !(timeInvariantT && trend.transitionKnown != 0 && laidOut) : !timeInvariantT;
  const bool doCovariance =
      initial ? !(timeInvariantQ && trend.allFixed != 0 && laidOut) : !timeInvariantQ;
  const bool doInitial = initial && (trend.variancesFixed == 0 || !laidOut) &&
                         trend.allDiffuse == 0 && w.target.initialCov != nullptr;
  const int32_t per = sspTrendSeriesStates(trend);
  if (per <= 0) return 0;
  for (int32_t e = 0; e < seriesCount(trend); ++e) {
    const int32_t v = trend.firstStateIndex + e * per;
    if (v < 0 || v + per > w.target.stateDim) break;
    if (doInitial) initialCovariance(trend, v, e, w);
    if (doTransition) transition(trend, v, e, per, w);
    if (doCovariance && w.target.disturbanceCov != nullptr) covariance(trend, v, e, per, w);
  }
  return 0;
}

}  // namespace

int32_t sspRunTrendEntries(SspModelPart& model, const SspRunBuildTarget& target,
                           const SspRunBuildStep& step) {
  const TrendWriter writer{target, step};
  for (int32_t g = 0; g < model.trendCount && model.trendRecords != nullptr; ++g) {
    SspTrend& trend = model.trendRecords[g];
    if (trend.used == 0 || trend.firstStateIndex < 0) continue;
    const int32_t status = trendEntries(trend, writer);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace ssm
