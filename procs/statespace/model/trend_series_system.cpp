// One TREND series' values in the system at a time point. A series' states are one for the
// random walk, the order for the polynomial spline and two for the others: the level, then the
// slope or rate state.
#include "procs/statespace/model/trend_series_system.h"

#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/transition_entries.h"
#include "procs/statespace/model/trend_values.h"
#include "runtime/trap_math.h"

namespace ssm {
namespace {

// The caller picks the flag: a damped slope passes its own, the other kinds pass withTransposed.
void setTransition(const SspTrendSystemTargets& out, int32_t row, int32_t column, double value,
                   int32_t withTransposed) {
  sspSetTransitionPair(out.transition, withTransposed != 0 ? out.transitionT : nullptr, row, column,
                       value);
}

bool rateKind(int32_t kind) {
  return sspTrendIntegratedRate(kind) || sspTrendAutoregressiveRate(kind);
}

}  // namespace

SspTrendRefresh sspTrendRefreshOf(const SspTrendBuildFlags& f) {
  SspTrendRefresh refresh;
  if (f.initial) {
    // One false condition is enough to rewrite: a constant, known transition is still written when
    // the layout did not place its value.
    refresh.transition = !(f.transitionConstant && f.transitionKnown && f.laidOut);
    refresh.covariance = !(f.covariancesConstant && f.allFixed && f.laidOut);
    // This needs no constancy flag, because P0 belongs to the start alone. In a time-point build
    // the member keeps its default of false.
    refresh.initialCov = (!f.variancesFixed || !f.laidOut) && !f.allDiffuse;
  } else {
    refresh.transition = !f.transitionConstant;
    refresh.covariance = !f.covariancesConstant;
  }
  return refresh;
}

// Entries that no flag or kind selects keep what the layout put there, so a diffuse first state is
// not touched.
void sspTrendSeriesInitial(const SspTrendSeriesAt& s, const SspTrendSystemTargets& out) {
  double* P0 = out.initialCov;
  if (P0 == nullptr) return;
  const int32_t v = s.first;
  if (s.initialGiven) sspPackedAt(P0, v, v) = s.initialVariance;
  // A polynomial trend of order 1 has one state per series, so v + 1 would be the first state of
  // the next series. The damped and rate kinds are left out because their second state takes the
  // stationary variance below.
  const bool second =
      s.kind == kSspTrendLocalLinear || (s.kind == kSspTrendPolySpline && s.order >= 2);
  if (s.secondInitialGiven && second) sspPackedAt(P0, v + 1, v + 1) = s.secondInitialVariance;
  // The damping goes through the cap of sspTrendStationaryDamping, so phi = 1 is handled as 0.9999
  // and gives about 5000 times the slope variance.
  if (s.kind == kSspTrendDampedLocalLinear) {
    if (!s.dampedStationaryKept)
      sspPackedAt(P0, v + 1, v + 1) = sspTrendStationaryVariance(s.kind, s.slopeVariance, s.rate);
  } else if (rateKind(s.kind) && !s.rateStationaryKept) {
    sspPackedAt(P0, v + 1, v + 1) = sspTrendStationaryVariance(s.kind, s.variance, s.rate);
  }
}

// Only entries that depend on a parameter or the spacing are written; the ones on a polynomial
// block's diagonal, for example, must already stand in the matrix. With three states and a gap of
// 2, row 0 of that block gets 2 and 4 in columns 1 and 2, and row 1 gets 2 in column 2. Random
// walk and local linear trends have nothing to write.
void sspTrendSeriesTransition(const SspTrendSeriesAt& s, const SspTrendSystemTargets& out) {
  const int32_t v = s.first;
  if (s.kind == kSspTrendDampedLocalLinear) {
    if (!s.dampingKept) setTransition(out, v + 1, v + 1, s.rate, s.dampedTransposed);
  } else if (s.kind == kSspTrendPolySpline) {
    // Row i of the block: h^j at column i + j, the Taylor terms without their factorials.
    for (int32_t i = 0; i < s.per; ++i)
      for (int32_t j = 1; i + j < s.per; ++j)
        setTransition(out, v + i, v + i + j, rtPow(s.gap, j), s.withTransposed);
  } else if (rateKind(s.kind)) {
    // Rate -0.5 over a gap of 2 gives exp(-1), about 0.368; a gap of 0 gives 1.
    setTransition(out, v + 1, v + 1, rtExp(s.rate * s.gap), s.withTransposed);
  }
}

void sspTrendSeriesCovariance(const SspTrendSeriesAt& s, const SspTrendSystemTargets& out) {
  double* Q = out.disturbanceCov;
  if (Q == nullptr) return;
  const int32_t v = s.first;
  switch (s.kind) {
    case kSspTrendRandomWalk:
      if (!s.randomWalkVarianceKept) sspPackedAt(Q, v, v) = s.variance;
      break;
    case kSspTrendLocalLinear:
    case kSspTrendDampedLocalLinear:
      // One flag covers both variances, so a layout that wrote only one of them must not set it.
      if (!s.levelSlopeVariancesKept) {
        sspPackedAt(Q, v, v) = s.variance;
        sspPackedAt(Q, v + 1, v + 1) = s.slopeVariance;
      }
      break;
    case kSspTrendPolySpline:
      sspIntegratedWienerCov(Q, v, s.per, s.gap, s.variance);
      break;
    default: {
      if (!rateKind(s.kind)) break;
      const SspRateTrendEntries q = sspRateTrendEntries(s.kind, s.variance, s.rate, s.gap);
      // The autoregressive kinds have q00 = q10 = 0, and those places are left alone instead of
      // being set to zero.
      if (sspTrendIntegratedRate(s.kind)) {
        sspPackedAt(Q, v, v) = q.q00;
        sspPackedAt(Q, v + 1, v) = q.q10;
      }
      // The first state of the autoregressive kinds is a fixed level without disturbance.
      sspPackedAt(Q, v + 1, v + 1) = q.q11;
      break;
    }
  }
}

int32_t sspArmaTrendSeriesBlocks(SspTrendArmaTerm& term, int32_t stationary, double variance,
                                 const double* values, bool moments,
                                 const SspTrendSystemTargets& out) {
  int32_t status = sspArmaBlockIndex(term, stationary, out.transition, out.transitionT,
                                     out.disturbanceCov, out.initialCov, values, variance);
  // The moments are formed only once the blocks have succeeded, and only if an active coefficient
  // or a variance that depends on parameters calls for them. Their own status then replaces the 0
  // of the blocks.
  if (status == 0 && moments &&
      (sspCountActiveTerms(term) >= 1 || term.varianceDependsOnParameters != 0))
    status = sspArmaElementMoments(term, variance, values, stationary);
  return status;
}

}  // namespace ssm
