// Start values of a UCM candidate from the estimates of a larger candidate fitted before it: the
// component selection fits a model, drops or fixes some of its components and fits again, and
// the components kept start where the previous fit left them instead of at the moment rule's
// values, far from them on a long series (where each step of the search costs a filter pass).
#pragma once

#include <array>

#include "diagnose/ucm_candidate_model.h"
#include "runtime/missing.h"

struct uv_ucm;
struct UcmTrialFit;

struct UcmStartCycle {
  double damping = kRtMissing;
  double period = kRtMissing;
  double variance = kRtMissing;
};

// Missing entries are left to the engine's moment rule; cycles are by the next set's slot.
struct UcmStartValues {
  double irregular = kRtMissing;
  double level = kRtMissing;
  double slope = kRtMissing;
  double season = kRtMissing;
  double autoreg = kRtMissing;
  std::array<UcmStartCycle, kUcmDiagCycles> cycles{};
};

// The start values of `next` from the fit of `fitted`: each free term of `next` that `fitted`
// had takes its estimate. A cycle of `next` with a fixed period takes the fitted cycle of that
// period; one with a free period the cycle in the same slot. A variance estimated at (nearly)
// zero, below 1e-3 of the largest one, starts at 1e-3 of it.
UcmStartValues dgUcmStartValuesFrom(const UcmTrialFit& fit, const UcmComponentSet& fitted,
                                    const UcmComponentSet& next);

// Writes the start values into the engine's description of `set` (its cycles in slot order),
// where the description has no value of its own and the value is estimated.
void dgUcmApplyStartValues(const UcmStartValues& start, const UcmComponentSet& set, uv_ucm* u);
