// Start values of a UCM candidate from an earlier candidate's estimates.
#include "diagnose/ucm_start_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "diagnose/ucm_trial_fit.h"
#include "engines/ucm/ucm_description.h"

namespace {

bool present(double v) { return !rtIsMissing(v) && !std::isnan(v); }

// A variance estimated below this share of the largest one starts at the share. The search
// carries variances as logarithms: from a start far below the others (1e-6 of the largest and
// less) it crawls, each step changing the logarithm by little while the likelihood hardly
// moves, where from this share it reaches zero or its maximum in a few steps.
constexpr double kSmallestShare = 1e-3;

// A free term of the next model that the fitted model also had takes the fitted estimate.
double startOf(const UcmVarianceTerm& next, const UcmVarianceTerm& fitted, double estimate) {
  if (!next.present || next.fixed || !fitted.present || fitted.fixed) return kRtMissing;
  return present(estimate) ? estimate : kRtMissing;
}

void fillIfMissing(double* target, double value) {
  if (rtIsMissing(*target) && present(value)) *target = value;
}

}  // namespace

UcmStartValues dgUcmStartValuesFrom(const UcmTrialFit& fit, const UcmComponentSet& fitted,
                                    const UcmComponentSet& next) {
  UcmStartValues s;
  s.irregular = startOf(next.irregular, fitted.irregular, fit.irregular.variance);
  s.level = startOf(next.level, fitted.level, fit.level.variance);
  s.slope = startOf(next.slope, fitted.slope, fit.slope.variance);
  s.season = startOf(next.season, fitted.season, fit.season.variance);
  s.autoreg = startOf(next.autoreg, fitted.autoreg, fit.autoreg.variance);
  for (int32_t c = 0; c < kUcmDiagCycles; ++c) {
    const UcmCycleChoice& n = next.cycles[c];
    if (!n.present) continue;
    int32_t from = -1;
    if (n.fixedPeriod) {
      for (int32_t p = 0; p < kUcmDiagCycles && from < 0; ++p)
        if (fitted.cycles[p].present && fit.cycles[p].period == n.period) from = p;
    } else if (fitted.cycles[c].present) {
      from = c;
    }
    if (from < 0) continue;
    const UcmCycleEstimate& e = fit.cycles[from];
    UcmStartCycle& out = s.cycles[c];
    out.damping = present(e.damping) ? e.damping : kRtMissing;
    if (!n.fixedPeriod && present(e.period)) out.period = e.period;
    if (!n.fixedVariance && !fitted.cycles[from].fixedVariance && present(e.variance.variance))
      out.variance = e.variance.variance;
  }
  double largest = 0.0;
  for (double v : {s.irregular, s.level, s.slope, s.season, s.autoreg})
    if (present(v)) largest = std::max(largest, v);
  for (const UcmStartCycle& c : s.cycles)
    if (present(c.variance)) largest = std::max(largest, c.variance);
  const double floor = kSmallestShare * largest;
  for (double* v : {&s.irregular, &s.level, &s.slope, &s.season, &s.autoreg})
    if (present(*v)) *v = largest > 0.0 ? std::max(*v, floor) : kRtMissing;
  for (UcmStartCycle& c : s.cycles)
    if (present(c.variance)) c.variance = largest > 0.0 ? std::max(c.variance, floor) : kRtMissing;
  return s;
}

void dgUcmApplyStartValues(const UcmStartValues& start, const UcmComponentSet& set, uv_ucm* u) {
  if (u->irregPresent && !u->Irregular.noest)
    fillIfMissing(&u->Irregular.variance, start.irregular);
  if (u->levelPresent && !u->Level.noest) fillIfMissing(&u->Level.variance, start.level);
  if (u->slopePresent && !u->Slope.noest) fillIfMissing(&u->Slope.variance, start.slope);
  if (u->nseason > 0 && !u->Season[0].noest) fillIfMissing(&u->Season[0].variance, start.season);
  if (u->autoregPresent && !u->Autoreg.noest_variance)
    fillIfMissing(&u->Autoreg.variance, start.autoreg);
  int32_t index = 0;
  for (int32_t c = 0; c < kUcmDiagCycles && index < u->ncycle; ++c) {
    if (!set.cycles[c].present) continue;
    UvCycle& cycle = u->Cycle[index++];
    const UcmStartCycle& s = start.cycles[c];
    if (!cycle.noest_rho) fillIfMissing(&cycle.rho, s.damping);
    if (!cycle.noest_period && present(s.period) && s.period > 2.0)
      fillIfMissing(&cycle.lambda, 2.0 * std::numbers::pi / s.period);
    if (!cycle.noest_variance) fillIfMissing(&cycle.variance, s.variance);
  }
}
