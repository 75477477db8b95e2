// TREND values of a stored-model run's system build. A trend's series follow each other from
// its first state (one state per series for the random walk, the order for the polynomial
// trend, two for the others); the refresh flags of the model assembly say which parts a build
// can skip, exactly as in the main path's per-time system.
#include "procs/statespace/stored/run_trend_system.h"

#include "procs/statespace/model/trend_series_system.h"
#include "procs/statespace/stored/trend_entries.h"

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
  SspTrendSystemTargets out() const {
    return {target.transition, target.transitionT, target.disturbanceCov, target.initialCov};
  }
};

// Series e from state v with its current values; the entries of constant slots are the
// layout's.
SspTrendSeriesAt seriesAt(const SspTrend& trend, int32_t v, int32_t e, int32_t per,
                          const TrendWriter& w) {
  const bool given = trend.initialVarianceGiven != 0;
  return {trend.kind,
          v,
          per,
          trend.order,
          sspTrendSlotValue(trend.variance, trend, e),
          sspTrendSlotValue(trend.slopeVariance, trend, e),
          sspTrendSlotValue(trend.damping, trend, e),
          w.step.h,
          w.step.withTransposed,
          w.step.withTransposed,
          constant(trend.damping),
          constant(trend.variance),
          constant(trend.variance) && constant(trend.slopeVariance),
          constant(trend.slopeVariance) && constant(trend.damping),
          constant(trend.variance) && constant(trend.damping),
          given,
          given,
          given ? sspTrendSlotValue(trend.initialVariance, trend, e) : 0.0,
          given ? sspTrendSlotValue(trend.secondInitialVariance, trend, e) : 0.0};
}

// An ARIMA-type trend's blocks at the current parameter values, series by series, with the
// state moments of the derivative records when the filter carries them.
int32_t arimaTrend(SspTrend& trend, const TrendWriter& w) {
  if (trend.series == nullptr) return 0;
  return sspArmaTrendBlocks(
      seriesCount(trend), trend.allDiffuse != 0,
      [&](int32_t e) -> SspTrendArmaTerm& { return trend.series[e].term; },
      [&](int32_t e) { return sspTrendSlotValue(trend.variance, trend, e); }, w.target.parmValues,
      w.target.armaMoments != 0, w.out());
}

int32_t trendEntries(SspTrend& trend, const TrendWriter& w) {
  // The assembly's "known" and "fixed" flags count a constant program symbol as fixed; the
  // layout wrote no value for it, so the initial build does.
  const bool laidOut = trend.symbolSwitch == 0;
  const int32_t per = sspTrendSeriesStates(trend);
  return sspBuildTrend(
      trend, w.step.initialBuild != 0, trend.allDiffuse != 0, laidOut, seriesCount(trend),
      [&] { return arimaTrend(trend, w); },
      [&](int32_t e, SspTrendSeriesAt& series) {
        const int32_t v = trend.firstStateIndex + e * per;
        if (per <= 0 || v < 0 || v + per > w.target.stateDim) return false;
        series = seriesAt(trend, v, e, per, w);
        return true;
      },
      w.out());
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
