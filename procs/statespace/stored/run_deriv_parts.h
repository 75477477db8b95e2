// What the stored-model path's named and unnamed derivative terms share: current values of
// program symbols, of cycle dampings, periods and variances, the copies of a STATE block's
// covariance, the carried responses' rows, and the derivative of one TREND value on every series
// of the item.
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/derivatives/cycle_parm_deriv.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_deriv_targets.h"

struct SparseRows;

namespace ssm::runderiv {

// The derivative values of one dependency family after the latest run of the program, by slot
// (a slot the executor keeps no derivative for reads 0).
struct FamilyValues {
  const double* values = nullptr;
  int32_t count = 0;
  explicit FamilyValues(const SspDerivativeFamily& family) {
    if (family.request == nullptr) return;
    values = family.request->result.values;
    count = values != nullptr ? family.request->result.outputCount : 0;
  }
  double at(int32_t slot) const { return slot >= 0 && slot < count ? values[slot] : 0.0; }
};

// The current value of a program symbol (0 without program or symbol).
double symbolValue(KinbexProgram* program, const SspExeSymbol* symbol);

// A cycle block's current damping and period: the symbol's value, the built-in parameter's
// value, or the given constant.
double cycleDamping(const SspRunModel& run, const SspElement& block);
double cyclePeriod(const SspRunModel& run, const SspElement& block);

// Value k of a covariance or matrix specification: its symbol's current value, else its
// stored value (0 when it has neither).
double specValue(const SspMatrixSpec& spec, int32_t k, KinbexProgram* program);

// A cycle block at its current damping and period.
SspCycleAt cycleAt(const SspRunModel& run, const SspElement& block, double gap, int32_t initial);

// A cycle block's current variances (its covariance option's values, a symbol's at the latest
// run of the program), for the shared rules. The source must outlive the view.
struct CycleVarianceSource {
  const SspElement& block;
  KinbexProgram* program;
};
SspCycleVariances cycleVariances(const CycleVarianceSource& source);

// A continuous-time cycle's variance derivative (the damping's derivative dRho, the variance's
// dVariance, one variance per series of the cycle's covariance) added on the diagonal of both
// states of series q, or of every series when q is -1.
void continuousCycleTerm(const SspRunModel& run, const SspElement& block, int32_t q, double gap,
                         int32_t initial, double dRho, double dVariance, double* out);

// The packed target of one parameter's derivative call, zeroed: targets.initialDeriv in initial
// mode, else targets.covDeriv; null without it or without states.
double* clearedTarget(const SspRunDerivTargets& targets, int32_t initial);

// The copies of a STATE block's covariance (sspCovarianceCopyCount): both halves of a cycle,
// every harmonic block of a season, one block otherwise; with `slope` the slope states of a
// local linear block alone.
SspCovCopies blockCopies(const SspElement& block, bool slope);

// The rows of the states that carry responses, from the rows they combine at time point
// t + 1 (nothing past the last time point): dT's row of a carried state becomes z' dT on the
// first loading-width columns (`transition`: dT was built, else only dQ); in step mode dQ's
// row and column of a carried state become z' dQ over the leading block, its diagonal
// z' dQ z, and the cross entries of two carried states z_i' dQ z_j.
void carriedRows(const SspRunDerivTargets& targets, int32_t t, bool transition, int32_t initial,
                 SspDerivRowWriter& rows, double* out, double* work);

// A TREND's series for the shared rules (sspTrendValueOnSeries, sspTrendOwnParmOnSeries): series
// j's current values (a missing one counts as 0) and whether its covariance has a term in this
// mode: not in initial mode when the item's states start diffuse or its stationary variance is
// not defined by its current values. The source must outlive the view.
struct TrendSeriesSource {
  const SspTrend& trend;
  int32_t initial;
};
SspTrendSeriesView trendSeries(const TrendSeriesSource& source);

// The derivative of the trend's covariance by its value `value` (kSspTrendValue*) with
// derivative dv, on series `series` (every series when it is -1), by the shared rule.
void trendValueOnSeries(const SspTrend& trend, int32_t series, int32_t value, double dv,
                        int32_t initial, double gap, double* target);

}  // namespace ssm::runderiv
