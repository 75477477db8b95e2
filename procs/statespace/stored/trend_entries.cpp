// TREND entries of a stored-model run: per-series states, the slots' values (a constant, a
// parameter or a program symbol), transition rows, constant Q, P* and the diffuse units.
#include "procs/statespace/stored/trend_entries.h"

#include <algorithm>
#include <cmath>

#include "procs/common/procedure_frame.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/trend_initial_cov.h"
#include "procs/statespace/model/trend_values.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

// A slot whose values are known at layout time: neither a parameter (its values then point at
// the parameter's slot) nor a program symbol.
bool known(const SspTrendParmSlot& slot) {
  return slot.symbol == nullptr && (slot.fixed != 0 || slot.values == nullptr);
}

// A slot's value for series j when the layout knows it, else missing.
double layoutValue(const SspTrendParmSlot& slot, const SspTrend& trend, int32_t j) {
  return known(slot) ? sspTrendSlotValue(slot, trend, j) : kRtMissing;
}

int32_t seriesCount(const SspTrend& trend) { return trend.seriesCount > 0 ? trend.seriesCount : 1; }

// An ARIMA-type trend's blocks, series after series, by the rule both paths share
// (model/arma_trend.h).
int32_t arimaRows(int32_t e, SspRunSystem& system, const SspTrend& trend) {
  if (trend.series == nullptr) return kSspEntriesUnsupported;
  const int32_t status = sspLayArmaTrendSeries(
      e, seriesCount(trend), trend.allDiffuse != 0,
      [&](int32_t j) -> SspTrendArmaTerm& { return trend.series[j].term; },
      [&](int32_t j) { return sspTrendSlotValue(trend.variance, trend, j); },
      {system.transition, &system.entryCursor, system.disturbanceCov, system.initialCov,
       system.stateDim});
  return status == 0 ? 0 : kSspEntriesNoRoom;
}

const SspTrendArmaTerm* seriesTerm(const void* user, int32_t series) {
  const auto& trend = *static_cast<const SspTrend*>(user);
  return trend.series != nullptr && series < seriesCount(trend) ? &trend.series[series].term
                                                                : nullptr;
}

}  // namespace

double sspTrendSlotValue(const SspTrendParmSlot& slot, const SspTrend& trend, int32_t i) {
  if (slot.values == nullptr) return slot.value;
  const bool first = trend.shared != 0 || slot.fixed != 0 || slot.symbol != nullptr;
  return slot.values[first ? 0 : i];
}

int32_t sspArimaSeriesWork(SspTrend& trend, HostPool* pool) {
  if (trend.kind != kSspTrendArma || trend.series == nullptr) return 0;
  try {
    SspStepAlloc arena(pool);
    for (int32_t j = 0; j < seriesCount(trend); ++j)
      sspLayArmaTermWork(trend.series[j].term, arena);
  } catch (const procs::ProcStepEnd&) {
    return -1;  // the pool could not give the work areas
  }
  return 0;
}

int32_t sspRunArmaBlocksPrepare(SspModelPart& model, HostPool* pool) {
  if (pool == nullptr) return kSspRunEvalNoMemory;
  for (int32_t i = 0; i < model.trendCount && model.trendRecords != nullptr; ++i)
    if (sspArimaSeriesWork(model.trendRecords[i], pool) != 0) return kSspRunEvalNoMemory;
  return 0;
}

int32_t sspTrendSeriesStates(const SspTrend& trend) {
  if (trend.kind == kSspTrendArma)
    return trend.series != nullptr && trend.series[0].term.stateSpan > 0
               ? trend.series[0].term.stateSpan
               : 0;
  return sspTrendSeriesStateCount(trend.kind, trend.order);
}

int32_t sspTrendSeriesCount(const SspTrend& trend) { return seriesCount(trend); }

int32_t sspTrendParms(int32_t g, SspRunModel& run, int32_t& k) {
  SspModelPart& model = run.model;
  SspTrend& trend = model.trendRecords[g];
  if (trend.kind == kSspTrendArma && trend.series == nullptr) return kSspEntriesUnsupported;
  const int32_t n = trend.shared != 0 ? 1 : seriesCount(trend);
  // Slots given by program symbols read their values where the program keeps them.
  for (SspTrendParmSlot* slot : {&trend.variance, &trend.slopeVariance, &trend.damping})
    if (slot->symbol != nullptr && run.program != nullptr)
      slot->values = run.program->ops->valueAddress(run.program, slot->symbol, nullptr, 0);
  const auto estimated = [](const SspTrendParmSlot& slot) {
    return slot.fixed == 0 && slot.symbol == nullptr;
  };
  // The groups in the order both paths number them (model/fill_trend.h); the role is the
  // record's sub-kind. An ARIMA-type trend's variance scales each series' block, and its
  // coefficients follow.
  SspTrendFreeGroups groups;
  groups.kind = trend.kind;
  groups.order = trend.order;
  groups.initialVariancesGiven =
      trend.initialVarianceGiven != 0 && estimated(trend.initialVariance);
  groups.varianceFree = estimated(trend.variance);
  groups.slopeVarianceFree = estimated(trend.slopeVariance);
  groups.dampingFree = estimated(trend.damping);
  SspRunParmCursor cursor{model, k};
  const SspBuiltinParmStore store = sspRunParmStore(cursor);
  const bool numbered = sspNumberTrendGroups(store, groups, g, n, [&](int32_t role) {
    SspTrendParmSlot& slot = role == kSspRoleTrendFourth          ? trend.initialVariance
                             : role == kSspRoleTrendFifth         ? trend.secondInitialVariance
                             : role == kSspRoleTrendSlopeVariance ? trend.slopeVariance
                             : role == kSspRoleTrendDamping       ? trend.damping
                                                                  : trend.variance;
    return SspParmSlots{&slot.values, &slot.firstParm};
  });
  if (!numbered) return kSspEntriesNoRoom;
  // An ARIMA-type trend's estimated coefficients follow, per series, as both paths number them.
  if (trend.kind == kSspTrendArma &&
      !sspNumberArmaTrendCoefficients(
          store, g, seriesCount(trend), trend.shared != 0,
          [&](int32_t j) -> SspTrendArmaTerm& { return trend.series[j].term; }))
    return kSspEntriesNoRoom;
  return 0;
}

int32_t sspTrendRows(int32_t g, int32_t e, SspRunSystem& system, const SspModelPart& model) {
  const SspTrend& trend = model.trendRecords[g];
  if (trend.kind == kSspTrendArma) return arimaRows(e, system, trend);
  const int32_t w = sspTrendSeriesStates(trend);
  if (w == 0) return kSspEntriesUnsupported;
  SspTransitionRows rows(system);
  // The values known at layout; a parameter's or a program symbol's value is the first
  // build's (the program has not run yet).
  for (int32_t j = 0; j < seriesCount(trend); ++j)
    sspLayTrendSeries(
        trend.kind, e + j * w, w,
        {layoutValue(trend.variance, trend, j), layoutValue(trend.slopeVariance, trend, j),
         layoutValue(trend.damping, trend, j)},
        rows.sink(), system.disturbanceCov);
  return rows.ok() ? 0 : kSspEntriesNoRoom;
}

namespace {

SspTrendInitialValues runInitialValues(const void* user, int32_t j) {
  const SspTrend& trend = *static_cast<const SspTrend*>(user);
  return {layoutValue(trend.variance, trend, j), layoutValue(trend.slopeVariance, trend, j),
          layoutValue(trend.damping, trend, j), layoutValue(trend.initialVariance, trend, j),
          layoutValue(trend.secondInitialVariance, trend, j)};
}

}  // namespace

int32_t sspTrendInitialCov(double* initialCov, int32_t e, int32_t g, const SspModelPart& model) {
  const SspTrend& trend = model.trendRecords[g];
  // An ARIMA-type trend's P* block is written with its rows (sspTrendRows).
  if (trend.kind == kSspTrendArma) return 0;
  SspTrendInitialView view;
  view.kind = trend.kind;
  view.seriesCount = seriesCount(trend);
  view.statesPerSeries = sspTrendSeriesStates(trend);
  view.allDiffuse = trend.allDiffuse != 0;
  view.initialVariancesGiven = trend.initialVarianceGiven != 0;
  view.values = runInitialValues;
  view.user = &trend;
  return sspTrendLayoutInitialCov(view, initialCov, e) == 0 ? 0 : kSspEntriesUnsupported;
}

int32_t sspTrendDiffuseUnits(SspRunSystem& system, int32_t e, int32_t c, const SspTrend& trend) {
  SspTrendDiffuseShape shape;
  shape.kind = trend.kind;
  shape.seriesCount = seriesCount(trend);
  shape.statesPerSeries = sspTrendSeriesStates(trend);
  shape.diffuseCount = trend.diffuseCount;
  shape.initialVariancesGiven = trend.initialVarianceGiven != 0;
  shape.allDiffuse = trend.allDiffuse != 0;
  shape.armaTerm = seriesTerm;
  shape.user = &trend;
  return sspTrendLoadingUnits(shape, {system.diffuseLoading, system.diffuseCount, system.stateDim},
                              e, c);
}

}  // namespace ssm
