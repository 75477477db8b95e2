// The TREND and IRREG fillers of the model assembly: transition rows, diagonal elements of Q
// and P0, diffuse-loading rows and element parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/model/builtin_parms.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {

// The value groups of a TREND that are estimated (neither fixed nor given by a symbol), as both
// run paths number their parameters.
struct SspTrendFreeGroups {
  int32_t kind = 0;
  int32_t order = 0;  // a polynomial trend's order
  bool initialVariancesGiven = false;
  bool varianceFree = false;
  bool slopeVarianceFree = false;
  bool dampingFree = false;
};
// Visits the groups in parameter order with their role (kSspRoleTrend*) and parameter class: the
// variance; with initial variances given (not for an ARIMA-type trend) the first and, for LL and
// a polynomial trend of order 2 or more, the second initial variance; the slope variance of LL
// and DLL; the damping (class 2) of DLL and the rate of DECAY and GROWTH. An ARIMA-type trend's
// coefficients follow, numbered by the caller. visit(role, parmClass) gives false to stop; false
// when a visit stopped.
template <class Visit>
bool sspForEachFreeTrendGroup(const SspTrendFreeGroups& g, Visit&& visit) {
  const int32_t kind = g.kind;
  if (g.varianceFree && !visit(kSspRoleTrendVariance, 0)) return false;
  if (g.initialVariancesGiven && kind != kSspTrendArma) {
    if (!visit(kSspRoleTrendFourth, 0)) return false;
    if ((kind == kSspTrendLocalLinear || (kind == kSspTrendPolySpline && g.order >= 2)) &&
        !visit(kSspRoleTrendFifth, 0))
      return false;
  }
  if ((kind == kSspTrendLocalLinear || kind == kSspTrendDampedLocalLinear) && g.slopeVarianceFree &&
      !visit(kSspRoleTrendSlopeVariance, 0))
    return false;
  if (sspTrendDampingInTransition(kind) && g.dampingFree && !visit(kSspRoleTrendDamping, 2))
    return false;
  return true;
}

// A TREND's parameters: its free value groups in the order sspForEachFreeTrendGroup gives, each
// `count` values (1 when the trend's values are shared by its series, else one per series), and
// `slotsOf(role)` the path's record of the group's values (SspParmSlots); an ARIMA-type trend's
// coefficients follow (sspNumberArmaTrendCoefficients, model/arma_trend.h, by the caller), as
// both run paths number them. False when the store had no room.
template <class SlotsOf>
bool sspNumberTrendGroups(const SspBuiltinParmStore& store, const SspTrendFreeGroups& groups,
                          int32_t owner, int32_t count, SlotsOf&& slotsOf) {
  return sspForEachFreeTrendGroup(groups, [&](int32_t role, int32_t parmClass) {
    const SspParmSlots slots = slotsOf(role);
    if (slots.firstParm != nullptr) *slots.firstParm = store.next(store.user);
    if (slots.values != nullptr) *slots.values = store.values(store.user);
    for (int32_t j = 0; j < count; ++j)
      if (!store.add(store.user, {parmClass, kSspOwnerTrend, owner, role, count == 1 ? 0 : j, 0}))
        return false;
    return true;
  });
}

// Numbers the trend's element parameters (variance, fourth and fifth values, slope variance,
// damping, ARMA coefficients) from the current slot; symbol-given groups point at their symbol.
void sspNumberTrendParms(SspAssembly& a, int32_t trend);
// The trend's P0 elements from its first state index t, by the rule both paths share
// (trend_initial_cov.h). 0.
int32_t sspFillTrendInitialCov(double* initialCov, int32_t t, const SspTrendDecl& trend);
// A TREND as its diffuse loading sees it, from either run path's record: kind, series and
// states per series, its own diffuse columns, whether its statement gives initial variances in
// place of the diffuse start (which an ARIMA-type trend keeps all the same), whether every state
// is diffuse, and an ARIMA-type trend's series terms (null past the last or without terms).
struct SspTrendDiffuseShape {
  int32_t kind = 0;
  int32_t seriesCount = 1;
  int32_t statesPerSeries = 0;
  int32_t diffuseCount = 0;
  bool initialVariancesGiven = false;
  bool allDiffuse = false;
  const SspTrendArmaTerm* (*armaTerm)(const void* user, int32_t series) = nullptr;
  const void* user = nullptr;
};
// The diffuse loading matrix A (states x columns, by rows) the units go into.
struct SspDiffuseLoadingTarget {
  double* loading;
  int32_t columns;
  int32_t stateDim;
};
// The trend's unit entries in A from state t and column `column` on, one column per diffuse
// state in state order: every state of the RW, LL and polynomial kinds; the level alone of the
// damped and continuous-time kinds unless every state is diffuse; an ARIMA-type series' every
// state, or only its d + sD differencing states when they are kept apart from the ARMA states
// of a trend not all diffuse. None with initial variances given (but for the ARIMA type); never
// past the trend's own diffuse columns, A's columns or the states. The number written.
int32_t sspTrendLoadingUnits(const SspTrendDiffuseShape& trend, const SspDiffuseLoadingTarget& a,
                             int32_t t, int32_t column);

// One series' values as the layout writes them: those the statement fixes (a number, or a
// program constant where the run path has its value then); a value not known at layout is
// missing, its entry gets 0 and the first build writes it.
struct SspTrendSeriesLayValues {
  double variance;       // the level's variance
  double slopeVariance;  // the slope's
  double damping;        // a damped slope's transition entry
};
// A series of kind 101 to 108 at layout, as both run paths lay it out: its transition rows from
// state s (sspLayTrendSeriesRows) and its disturbance variances in packed Q, the level's for the
// RW, LL and DLL kinds and the slope's for LL and DLL (Q null: none written), each known value
// as it is and 0 for a missing one.
void sspLayTrendSeries(int32_t kind, int32_t s, int32_t per, const SspTrendSeriesLayValues& values,
                       const SspTransitionRowSink& sink, double* disturbanceCov);

// The whole contribution of a used TREND at the running cursors, which the assembly's walk
// (model/layout_order.h) moves past it. 0, or kSspAssemblyOverflow.
int32_t sspAssembleTrend(SspAssembly& a, int32_t trend);
// A used IRREG declaration: its variance parameter and, when carried in the state, its state
// element (at the running state index) with Q and P0.
void sspAssembleIrreg(SspAssembly& a, int32_t irreg);
// An irregular carried in the state at `state`, as both run paths lay it out: its variance in Q
// and in P0 when the value is known (not null, not missing); else 0 in Q and 1 in P0, which the
// builds replace with the parameter's or the symbol's value. Null targets are not written.
void sspLayCarriedIrregular(double* disturbanceCov, double* initialCov, int32_t state,
                            const double* variance);
// The same irregular at a build, as both run paths write it: its current variance on Q's
// diagonal in every build (so that a system listed after an initial build shows the current
// variance rather than the previous pass's) and on P0's in an initial build. Nothing for a state
// outside the state vector; null targets are not written.
void sspBuildCarriedIrregular(double* disturbanceCov, double* initialCov, int32_t state,
                              int32_t stateDim, double variance, bool initial);

}  // namespace ssm
