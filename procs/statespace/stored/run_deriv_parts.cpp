// The shared pieces of the stored-model path's derivative terms.
#include "procs/statespace/stored/run_deriv_parts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/statespace/derivatives/carried_deriv_rows.h"
#include "procs/statespace/derivatives/cycle_parm_deriv.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/stored/trend_entries.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace ssm::runderiv {

double symbolValue(KinbexProgram* program, const SspExeSymbol* symbol) {
  if (program == nullptr || symbol == nullptr) return 0.0;
  double* at = program->ops->valueAddress(program, const_cast<SspExeSymbol*>(symbol), nullptr, 0);
  return at != nullptr ? *at : 0.0;
}

namespace {
double parmOrConstant(const SspRunModel& run, const SspExeSymbol* symbol, int32_t parm,
                      double constant) {
  if (symbol != nullptr) return symbolValue(run.program, symbol);
  if (parm >= 0 && parm < run.model.parmCount && run.model.parmValues != nullptr)
    return run.model.parmValues[parm];
  return constant;
}
}  // namespace

double cycleDamping(const SspRunModel& run, const SspElement& block) {
  return parmOrConstant(run, block.rhoSymbol, block.rhoParm, block.rhoValue);
}

double cyclePeriod(const SspRunModel& run, const SspElement& block) {
  return parmOrConstant(run, block.periodSymbol, block.periodParm, block.periodValue);
}

double specValue(const SspMatrixSpec& spec, int32_t k, KinbexProgram* program) {
  if (k < spec.symbols.count && spec.symbols.entries != nullptr &&
      spec.symbols.entries[k] != nullptr)
    return symbolValue(program, spec.symbols.entries[k]);
  return spec.values != nullptr && k < spec.elementCount ? spec.values[k] : 0.0;
}

namespace {
double cycleVariance(const void* source, int32_t i) {
  const auto& s = *static_cast<const CycleVarianceSource*>(source);
  return specValue(s.block.cov, s.block.cov.form == kSspFormIdentity ? 0 : i, s.program);
}
}  // namespace

SspCycleVariances cycleVariances(const CycleVarianceSource& source) {
  return {cycleVariance, &source};
}

SspCycleAt cycleAt(const SspRunModel& run, const SspElement& block, double gap, int32_t initial) {
  return {block.firstStateIndex,
          block.seriesCount > 0 ? block.seriesCount : 1,
          cycleDamping(run, block),
          cyclePeriod(run, block),
          block.continuousTime,
          gap,
          initial};
}

void continuousCycleTerm(const SspRunModel& run, const SspElement& block, int32_t q, double gap,
                         int32_t initial, double dRho, double dVariance, double* out) {
  const CycleVarianceSource source{block, run.program};
  sspContinuousCycleCovDerivative(cycleAt(run, block, gap, initial), q, dRho, dVariance,
                                  cycleVariances(source), out);
}

double* clearedTarget(const SspRunDerivTargets& targets, int32_t initial) {
  double* out = initial != 0 ? targets.initialDeriv : targets.covDeriv;
  const int64_t m = targets.stateDim;
  if (out == nullptr || m <= 0) return nullptr;
  std::fill(out, out + m * (m + 1) / 2, 0.0);
  return out;
}

SspCovCopies blockCopies(const SspElement& block, bool slope) {
  const int32_t m = sspCovBlockOrder(block.kind, block.width, block.seriesCount);
  if (slope) return {block.firstStateIndex + m, 1, m};
  return {
      block.firstStateIndex,
      sspCovarianceCopyCount(block.kind, block.harmonicCount, block.harmonics, block.seasonLength),
      m};
}

void carriedRows(const SspRunDerivTargets& g, int32_t t, bool transition, int32_t initial,
                 SspDerivRowWriter& rows, double* out, double* work) {
  const int32_t L = g.loadingWidth;
  if (g.carriedStates == nullptr || g.carriedLoadings == nullptr || g.carriedCount <= 0 || L <= 0 ||
      L > g.stateDim || work == nullptr || t + 1 >= g.timeCount || t + 1 < 0)
    return;
  const double* z0 = g.carriedLoadings + int64_t{t + 1} * g.carriedCount * L;
  std::vector<const double*> loadings(static_cast<size_t>(g.carriedCount));
  for (int32_t i = 0; i < g.carriedCount; ++i) loadings[i] = z0 + int64_t{i} * L;
  sspCarriedDerivRows({L, g.stateDim, g.carriedCount, g.carriedStates, loadings.data(), transition,
                       initial == 0, out, work},
                      rows);
}

namespace {
SspTrendSeriesValues trendSeriesAt(const void* source, int32_t j) {
  const auto& [trend, initial] = *static_cast<const TrendSeriesSource*>(source);
  const double q1 = sspTrendSlotValue(trend.variance, trend, j);
  const double q2 = sspTrendSlotValue(trend.slopeVariance, trend, j);
  const double c = sspTrendSlotValue(trend.damping, trend, j);
  SspTrendSeriesValues v{
      rtIsMissing(q1) ? 0.0 : q1, rtIsMissing(q2) ? 0.0 : q2, rtIsMissing(c) ? 0.0 : c,
      trend.kind == kSspTrendArma && trend.series != nullptr ? &trend.series[j].term : nullptr,
      true};
  if (initial != 0) {
    // Diffuse states and undefined stationary variances carry no initial covariance. Given
    // initial variances (NODIFFUSE) replace the level's diffuse start only: the second state of
    // a damped or continuous-time trend still starts from its stationary variance. A damping at
    // or beyond 1 in magnitude still has its slope's stationary variance, formed with the cap
    // 0.9999 (sspTrendValueDerivative); a continuous-time rate that is not negative has none.
    const bool rateKind = sspTrendIsRateKind(trend.kind);
    if (trend.allDiffuse != 0 ||
        (!sspTrendDampingInTransition(trend.kind) && trend.kind != kSspTrendArma) ||
        (rateKind && !(c < 0.0)))
      v.defined = false;
  }
  return v;
}
}  // namespace

SspTrendSeriesView trendSeries(const TrendSeriesSource& source) {
  const SspTrend& trend = source.trend;
  const bool arma = trend.kind == kSspTrendArma && trend.series != nullptr;
  return {trend.kind,
          trend.order,
          sspTrendSeriesCount(trend),
          sspTrendSeriesStates(trend),
          trend.firstStateIndex,
          arma && sspArmaInitialWritten(trend.series[0].term) ? 1 : 0,
          trendSeriesAt,
          &source};
}

void trendValueOnSeries(const SspTrend& trend, int32_t series, int32_t value, double dv,
                        int32_t initial, double gap, double* target) {
  const TrendSeriesSource source{trend, initial};
  sspTrendValueOnSeries(trendSeries(source), series, value, dv, initial, gap, target);
}

}  // namespace ssm::runderiv
