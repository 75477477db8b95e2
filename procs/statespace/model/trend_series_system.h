// One TREND series' values in the system at a time point, which both run paths write: the
// transition entries of its block over the spacing h, its disturbance covariance block in Q and,
// in an initial build, its given or stationary initial variances in P0, and the blocks of an
// ARMA-type series at the current parameter values. The paths keep a trend's values in
// different records and differ in which values their layout already wrote; the caller gives the
// series' current values and says which entries to leave alone.
#pragma once

#include <cstdint>

#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/statements/component_records.h"

struct SparseRows;

namespace ssm {

// The matrices a build writes into, in place in the layout's pattern.
struct SspTrendSystemTargets {
  SparseRows* transition;
  SparseRows* transitionT;  // T' of the same pattern; null when not kept
  double* disturbanceCov;   // Q, packed; null: not written
  double* initialCov;       // P0, packed; null: not written
};

// One series of kind 101 to 108 whose `per` states start at `first`, with its current values.
struct SspTrendSeriesAt {
  int32_t kind;
  int32_t first;
  int32_t per;
  int32_t order;
  double variance;       // the level's (or the rate state's) variance
  double slopeVariance;  // the slope's
  double rate;           // the damping or the rate
  double gap;
  int32_t withTransposed;          // keep T' in step with T
  int32_t dampedTransposed;        // a damped slope's entry: T' as well
  // Entries the layout wrote that stay as they are.
  bool dampingKept;                // a damped slope's transition entry
  bool randomWalkVarianceKept;     // a random walk's variance
  bool levelSlopeVariancesKept;    // a local linear or damped trend's two variances
  bool dampedStationaryKept;       // a damped slope's stationary initial variance
  bool rateStationaryKept;         // a continuous-time second state's stationary variance
  // Given initial variances (no diffuse start): the first state's, and the second state's of a
  // local linear or higher-order polynomial trend.
  bool initialGiven;
  bool secondInitialGiven;
  double initialVariance;
  double secondInitialVariance;
};

// A TREND of kind 101 to 108 as a build sees it: the build's mode, the trend's constancy flags
// from the model assembly, and whether the layout wrote the values those flags count as fixed
// (a program symbol the assembly found constant has its value only once the program runs: the
// initial build writes it).
struct SspTrendBuildFlags {
  bool initial = false;
  bool transitionConstant = false;   // no per-time transition
  bool covariancesConstant = false;  // no per-time covariance
  bool transitionKnown = false;      // every transition input fixed
  bool allFixed = false;             // every covariance input fixed
  bool variancesFixed = false;       // every input of the initial covariance fixed
  bool allDiffuse = false;
  bool laidOut = true;
};
// The parts of the trend a build rewrites: a time-point build what changes with time, an
// initial build also what depends on parameters; the initial covariance in an initial build
// only, and never for a trend that starts all diffuse.
struct SspTrendRefresh {
  bool transition = false;
  bool covariance = false;
  bool initialCov = false;
};
SspTrendRefresh sspTrendRefreshOf(const SspTrendBuildFlags& flags);
// The flags of either path's TREND record (the records name the constancy flags alike), for an
// initial build or not; the path sets allDiffuse and laidOut.
template <class Trend>
SspTrendBuildFlags sspTrendBuildFlagsOf(const Trend& t, bool initial) {
  SspTrendBuildFlags flags;
  flags.initial = initial;
  flags.transitionConstant = t.transitionConstant != 0;
  flags.covariancesConstant = t.covariancesConstant != 0;
  flags.transitionKnown = t.transitionKnown != 0;
  flags.allFixed = t.allFixed != 0;
  flags.variancesFixed = t.variancesFixed != 0;
  return flags;
}

// The series' stationary or given initial variances into P0.
void sspTrendSeriesInitial(const SspTrendSeriesAt& s, const SspTrendSystemTargets& out);
// Its transition entries over the spacing.
void sspTrendSeriesTransition(const SspTrendSeriesAt& s, const SspTrendSystemTargets& out);
// Its disturbance covariance block over the spacing.
void sspTrendSeriesCovariance(const SspTrendSeriesAt& s, const SspTrendSystemTargets& out);

// The parts `refresh` calls for of a trend's `count` series, series j as seriesAt(j, series)
// fills it (false: no such series, and none after it).
template <class SeriesAt>
void sspTrendSeriesBuild(const SspTrendRefresh& refresh, int32_t count, SeriesAt&& seriesAt,
                         const SspTrendSystemTargets& out) {
  for (int32_t j = 0; j < count; ++j) {
    SspTrendSeriesAt series{};
    if (!seriesAt(j, series)) return;
    if (refresh.initialCov) sspTrendSeriesInitial(series, out);
    if (refresh.transition) sspTrendSeriesTransition(series, out);
    if (refresh.covariance) sspTrendSeriesCovariance(series, out);
  }
}

// One TREND of a build, on both run paths: an ARIMA-type trend's blocks (armaBlocks(), its
// status) in an initial build, and in a time-point build only when its variance follows the
// observations (the blocks do not depend on the spacing); any other kind's `count` series
// (seriesAt as for sspTrendSeriesBuild) in the parts its flags call for. `allDiffuse` and
// `laidOut` complete the flags of the path's record (sspTrendBuildFlagsOf). 0, or the ARIMA-type
// blocks' nonzero status.
template <class Trend, class ArmaBlocks, class SeriesAt>
int32_t sspBuildTrend(const Trend& t, bool initial, bool allDiffuse, bool laidOut, int32_t count,
                      ArmaBlocks&& armaBlocks, SeriesAt&& seriesAt,
                      const SspTrendSystemTargets& out) {
  if (t.kind == kSspTrendArma) return initial || t.covariancesConstant == 0 ? armaBlocks() : 0;
  SspTrendBuildFlags flags = sspTrendBuildFlagsOf(t, initial);
  flags.allDiffuse = allDiffuse;
  flags.laidOut = laidOut;
  sspTrendSeriesBuild(sspTrendRefreshOf(flags), count, seriesAt, out);
  return 0;
}

// An ARMA-type series' blocks (its transition, covariance and, for a `stationary` start, its
// initial covariance) at the parameter values with the series' variance, and with `moments` the
// state moments of the derivative records when it has estimated coefficients or variance. 0, or
// the element routine's nonzero status (a nonstationary AR side with a stationary start).
int32_t sspArmaTrendSeriesBlocks(SspTrendArmaTerm& term, int32_t stationary, double variance,
                                 const double* values, bool moments,
                                 const SspTrendSystemTargets& out);
// An ARIMA-type trend's n series' blocks, series j (termAt(j), its term) by
// sspArmaTrendSeriesBlocks at the variance varianceAt(j), with the stationary start the assembly
// gave them (sspArmaTrendStationaryStart). 0, or the first series' nonzero status.
template <class TermAt, class VarianceAt>
int32_t sspArmaTrendBlocks(int32_t n, bool allDiffuse, TermAt&& termAt, VarianceAt&& varianceAt,
                           const double* values, bool moments, const SspTrendSystemTargets& out) {
  const int32_t stationary = sspArmaTrendStationaryStart(termAt(0), allDiffuse);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t status =
        sspArmaTrendSeriesBlocks(termAt(j), stationary, varianceAt(j), values, moments, out);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace ssm
