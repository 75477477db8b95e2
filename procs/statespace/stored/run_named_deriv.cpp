// Named-parameter derivative terms of the stored-model path: dT from the transition family's
// records by the rule both run paths share (derivatives/parm_transition_deriv), the covariance
// families' positions on their blocks and TREND items, the IRREG variances carried as states,
// and the stationary covariance of a discrete-time cycle whose damping depends on the parameter.
#include "procs/statespace/stored/run_named_deriv.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "procs/statespace/derivatives/parm_transition_deriv.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/derivatives/varma_block_deriv.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/model/varma_covariance.h"
#include "procs/statespace/stored/run_deriv_parts.h"
#include "procs/statespace/stored/trend_entries.h"

namespace ssm {

using namespace runderiv;

namespace {

struct Call {
  SspRunModel& run;
  const SspNamedParm& record;
  const SspRunDerivTargets& targets;
  int32_t initial;
  double h;
  double* out;
};

bool stateBlockUsable(const SspModelPart& model, int32_t b) {
  return b >= 0 && b < model.stateCount && model.stateRecords != nullptr;
}

// The transition family as the shared rule reads it (sspParmTransitionRows): the programmed
// entries, then the DEPLAG lag coefficients on each lagged response's first lag row at the lag
// states of the pair (the analysis lists them in cell and lag order, so the entries of one row
// come together and in column order); the TREND items whose damping or rate depends on the
// parameter; the dependent cycles.
int32_t plainEntryCount(const SspNamedParm& r) {
  return r.transitionRows != nullptr && r.transitionColumns != nullptr &&
                 r.transitionSlots != nullptr
             ? r.transitionEntryCount
             : 0;
}

SspParmTransitionEntry transitionEntry(const void* source, int32_t k) {
  const Call& c = *static_cast<const Call*>(source);
  const SspNamedParm& r = c.record;
  const int32_t plain = plainEntryCount(r);
  if (k < plain) return {r.transitionRows[k], r.transitionColumns[k], r.transitionSlots[k]};
  k -= plain;
  const SspLagCoefficientPlace place = sspLagCoefficientPlace(
      sspLagCoefficientSymbolsOf(*c.run.model.deplagStructure), r.deplagCells[k], r.deplagLags[k]);
  return {place.row, place.column, r.deplagSlots[k]};
}

int32_t deplagEntryCount(const SspNamedParm& r, const SspLagTable* table) {
  return table != nullptr && r.deplagCells != nullptr ? r.deplagEntryCount : 0;
}

// The k-th TREND item whose damping or rate depends on the parameter.
SspParmRateTrend rateTrend(const void* source, int32_t k) {
  const Call& c = *static_cast<const Call*>(source);
  const SspNamedParm& r = c.record;
  const int32_t g = r.rateTrends[k];
  if (g < 0 || g >= c.run.model.trendCount) return {0, 0, 0, 0, 0.0, -1};
  const SspTrend& trend = c.run.model.trendRecords[g];
  // A symbol gives the damping: one value for every series.
  return {trend.kind,
          trend.firstStateIndex,
          sspTrendSeriesCount(trend),
          sspTrendSeriesStates(trend),
          sspTrendSlotValue(trend.damping, trend, 0),
          r.rateTrendSlots[k]};
}

SspParmCycle dependentCycle(const void* source, int32_t k) {
  const Call& c = *static_cast<const Call*>(source);
  const SspCycleDependence& cycle = c.record.cycles[k];
  if (!stateBlockUsable(c.run.model, cycle.block)) return {0, 0, 0.0, 0.0, 0, -1, -1};
  const SspElement& block = c.run.model.stateRecords[cycle.block];
  return {block.firstStateIndex,
          block.seriesCount > 0 ? block.seriesCount : 1,
          cycleDamping(c.run, block),
          cyclePeriod(c.run, block),
          block.continuousTime,
          cycle.damping != 0 ? cycle.dampingSlot : -1,
          cycle.period != 0 ? cycle.periodSlot : -1};
}

void transitionRows(const Call& c, SspDerivRowWriter& rows) {
  const SspNamedParm& r = c.record;
  const FamilyValues values(r.transition);
  const SspParmTransitionView view{
      values.values,
      values.count,
      c.h,
      plainEntryCount(r) + deplagEntryCount(r, c.run.model.deplagStructure),
      transitionEntry,
      r.rateTrends != nullptr && r.rateTrendSlots != nullptr ? r.rateTrendCount : 0,
      rateTrend,
      r.cycles != nullptr ? r.cycleCount : 0,
      dependentCycle,
      &c};
  sspParmTransitionRows(view, rows);
}

// A TREND item's initial variance given by a symbol (the second with `second`; a symbol gives
// one value for every series), on the states that take it.
void trendInitialVariance(const SspTrend& trend, bool second, double d, double* out) {
  if (d == 0.0) return;
  const int32_t w = sspTrendSeriesStates(trend);
  for (int32_t j = 0; j < sspTrendSeriesCount(trend); ++j)
    sspTrendGivenInitialDerivative(trend.kind, w, second, d, trend.firstStateIndex + j * w, out);
}

// One dependent value of a block's covariance specification (its index in the specification's
// list), derivative d, on every copy, by the rule both paths take for a program value.
void specPosition(const SspMatrixSpec& spec, int32_t m, int32_t rank, int32_t position, double d,
                  const SspCovCopies& copies, KinbexProgram* program, double* out) {
  if (d == 0.0 || m <= 0) return;
  std::vector<double> work(static_cast<size_t>(m) * m);
  sspCovFormValueDerivative(
      {spec.form, spec.asFactor != 0, m, rank}, position, d,
      [&](int32_t k) { return specValue(spec, k, program); }, work.data(),
      [&](int32_t i, int32_t j, double value) { sspAddOnCopies(copies, i, j, value, out); });
}

// A VARMA block's innovation covariance entries: their k x k derivative, which the block's
// covariance routine turns into the derivatives of its disturbance covariance (both modes) and
// stationary initial covariance (initial mode) at the block's current matrices, by the rule of
// both run paths.
void varmaInnovation(const Call& c, const SspElement& block, const SspDependentEntry& entry,
                     const FamilyValues& values) {
  if (block.arma == nullptr) return;
  const SspVarmaSpec& spec = block.arma->spec;
  const int32_t k = block.seriesCount > 0 ? block.seriesCount : 1;
  const int32_t e = block.width, f = block.firstStateIndex;
  if (e <= 0 || f < 0 || f + e > c.targets.stateDim) return;
  std::vector<double> innovation(static_cast<size_t>(k) * (k + 1) / 2, 0.0);
  for (int32_t u = 0; u < entry.count; ++u)
    specPosition(block.cov, k, block.cov.rank > 0 ? block.cov.rank : k, entry.positions[u],
                 values.at(entry.slots[u]), {0, 1, k}, c.run.program, innovation.data());
  std::vector<double> work(static_cast<size_t>(std::max<int64_t>(sspVarmaWorkDoubles(spec), 1)));
  // A VARMA routine's failure leaves the derivatives at zero.
  SspDerivRowWriter noTransition(nullptr, 0);
  sspVarmaParmBlockDerivative({spec, SspVarmaParmSide::kInnovation, -1, nullptr, innovation.data(),
                               f, k, e, c.initial, c.targets.disturbanceCov, -1, c.targets.covDeriv,
                               c.targets.initialDeriv, work.data(), noTransition});
}

SspInitialCovSource initialCovSource(const SspElement& block) {
  return {block.kind, block.dampingIsOne != 0,
          block.arma != nullptr && block.arma->spec.diffuse == 0};
}

// The STATE and TREND entries of a covariance family into the output; `slope` puts a local
// linear block's entries on its slope states, `initial` selects the TREND items' initial forms
// and the blocks whose initial covariance follows from their disturbance covariance.
void familyEntries(const Call& c, const SspDerivativeFamily& family, const SspDependentEntry* list,
                   int32_t count, int32_t which) {
  const SspModelPart& model = c.run.model;
  const FamilyValues values(family);
  for (int32_t e = 0; e < count && list != nullptr; ++e) {
    const SspDependentEntry& entry = list[e];
    if (entry.ownerKind == 1) {
      if (entry.ownerIndex < 0 || entry.ownerIndex >= model.trendCount) continue;
      const SspTrend& trend = model.trendRecords[entry.ownerIndex];
      // The analysis lists the first and the second value (kSspTrendValue*): the variances in
      // the disturbance family, the given initial variances in the initial family.
      for (int32_t u = 0; u < entry.count; ++u) {
        const int32_t value = entry.positions[u];
        const double d = values.at(entry.slots[u]);
        if (which == 2)
          trendInitialVariance(trend, value == kSspTrendValueSecond, d, c.out);
        else
          trendValueOnSeries(trend, -1, value, d, c.initial, c.h, c.out);
      }
      continue;
    }
    if (entry.ownerKind != 0 || !stateBlockUsable(model, entry.ownerIndex)) continue;
    const SspElement& block = model.stateRecords[entry.ownerIndex];
    const SspMatrixSpec& spec = which == 2 ? block.cov1 : which == 3 ? block.slopeCov : block.cov;
    const SspCovOptionOrder shape =
        sspCovOptionOrder(sspCovBlockOrder(block.kind, block.width, block.seriesCount),
                          block.a1Count, spec.rank, spec.order, which == 2);
    const int32_t m = shape.order;
    if (which == 1 && block.kind == kSspStateVarma) {
      varmaInnovation(c, block, entry, values);
      continue;
    }
    if (which == 1 && block.kind == kSspStateCycle && block.continuousTime != 0) {
      // The variance enters both covariances through the continuous-time forms.
      for (int32_t u = 0; u < entry.count; ++u) {
        const int32_t q = spec.form == kSspFormIdentity ? -1 : entry.positions[u];
        const double d = values.at(entry.slots[u]);
        if (q < m && d != 0.0) continuousCycleTerm(c.run, block, q, c.h, c.initial, 0.0, d, c.out);
      }
      continue;
    }
    double scale = 1.0;
    if (c.initial != 0 && which == 1) {
      // Only the blocks whose initial covariance follows from the disturbance covariance take
      // it: a white-noise block's is the same, a discrete-time cycle's the stationary
      // Sigma / (1 - rho^2).
      if (!sspCovServesInitial(initialCovSource(block))) continue;
      if (block.kind == kSspStateCycle) scale = sspCycleStationaryScale(cycleDamping(c.run, block));
    }
    const SspCovCopies copies =
        which == 2 ? SspCovCopies{block.firstStateIndex, 1, m} : blockCopies(block, which == 3);
    for (int32_t u = 0; u < entry.count; ++u)
      specPosition(spec, m, shape.rank, entry.positions[u], scale * values.at(entry.slots[u]),
                   copies, c.run.program, c.out);
  }
}

// The cycles' covariances through a damping that depends on the parameter: a continuous-time
// cycle's variances (both modes), and in initial mode a discrete-time cycle's stationary
// covariance Sigma / (1 - rho^2), whose derivative is 2 rho drho / (1 - rho^2)^2 times the
// current disturbance block (its lower triangle for the full form, else its diagonal), on both
// halves.
void cycleDampingTerms(const Call& c) {
  const SspNamedParm& r = c.record;
  const FamilyValues values(r.transition);
  for (int32_t i = 0; i < r.cycleCount && r.cycles != nullptr; ++i) {
    const SspCycleDependence& cycle = r.cycles[i];
    const double dRho = cycle.damping != 0 ? values.at(cycle.dampingSlot) : 0.0;
    if (dRho == 0.0 || !stateBlockUsable(c.run.model, cycle.block)) continue;
    const SspElement& block = c.run.model.stateRecords[cycle.block];
    if (block.continuousTime != 0) {
      continuousCycleTerm(c.run, block, -1, c.h, c.initial, dRho, 0.0, c.out);
    } else if (c.initial != 0) {
      sspCycleStationaryDampingDerivative(
          c.targets.disturbanceCov, block.firstStateIndex,
          sspCovBlockOrder(block.kind, block.width, block.seriesCount),
          block.cov.form == kSspFormFull, cycleDamping(c.run, block), dRho, c.out);
    }
  }
}

// The TREND covariances through a damping or rate that depends on the parameter: a damped
// trend's stationary slope variance, a rate trend's pair or rate-state variances.
void trendRateTerms(const Call& c) {
  const SspNamedParm& r = c.record;
  const FamilyValues values(r.transition);
  for (int32_t k = 0; k < r.rateTrendCount && r.rateTrends != nullptr; ++k)
    if (r.rateTrends[k] >= 0 && r.rateTrends[k] < c.run.model.trendCount)
      trendValueOnSeries(c.run.model.trendRecords[r.rateTrends[k]], -1, kSspTrendValueRate,
                         values.at(r.rateTrendSlots[k]), c.initial, c.h, c.out);
}

// The IRREG variances carried as states: their diagonal in both covariances.
void irregularStates(const Call& c) {
  const SspNamedParm& r = c.record;
  const FamilyValues values(r.irreg);
  for (int32_t k = 0; k < r.irreg.count && r.irregItems != nullptr; ++k) {
    const int32_t item = r.irregItems[k];
    if (item < 0 || item >= c.targets.irregularCount || c.targets.irregularState == nullptr)
      continue;
    const int32_t s = c.targets.irregularState[item];
    if (s >= 0 && s < c.targets.stateDim) sspPackedAt(c.out, s, s) += values.at(r.irregSlots[k]);
  }
}

}  // namespace

int32_t sspNamedParmSystemDeriv(int32_t j, SspRunModel& run, const SspRunDerivTargets& targets,
                                int32_t initial, double h, int32_t t) {
  SspModelPart& model = run.model;
  if (j < 0 || j >= model.namedParmCount || model.namedParmRecords == nullptr) return 0;
  double* out = clearedTarget(targets, initial);
  if (out == nullptr) return 0;
  const Call c{run, model.namedParmRecords[j], targets, initial, h, out};
  SspDerivRowWriter rows(targets.transition, targets.transitionCapacity);
  rows.clear();
  transitionRows(c, rows);
  const SspNamedParm& r = c.record;
  if (initial != 0) {
    familyEntries(c, r.cov2, r.cov2Entries, r.cov2EntryCount, 2);
    familyEntries(c, r.cov1, r.cov1Entries, r.cov1EntryCount, 1);
  } else {
    familyEntries(c, r.cov1, r.cov1Entries, r.cov1EntryCount, 1);
    familyEntries(c, r.cov3, r.cov3Entries, r.cov3EntryCount, 3);
  }
  cycleDampingTerms(c);
  trendRateTerms(c);
  irregularStates(c);
  carriedRows(targets, t, true, initial, rows, out, targets.work);
  return rows.refused() ? kSspDerivNoRoom : 0;
}

}  // namespace ssm
