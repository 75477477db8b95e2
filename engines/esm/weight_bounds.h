// The bounds and fixed flag of a weight kind in the state: the one lookup the step and the fit
// driver share. Header-only, library-internal.
#pragma once

#include "engines/esm/esm_state.h"
#include "engines/esm/weight_fit_records.h"

// {lower, upper, snap gap} of the kind.
inline const double* esmWeightBounds(const EsmState* state, EsmWeightKind kind) {
  switch (kind) {
    case kEsmKindTrend:
      return state->trendBounds;
    case kEsmKindSeason:
      return state->seasonBounds;
    case kEsmKindDamping:
      return state->dampingBounds;
    case kEsmKindLevel:
    default:
      return state->levelBounds;
  }
}

// The weight is not estimated: its value is its lower bound.
inline bool esmWeightFixed(const EsmState* state, EsmWeightKind kind) {
  switch (kind) {
    case kEsmKindTrend:
      return state->trendFixed != 0;
    case kEsmKindSeason:
      return state->seasonFixed != 0;
    case kEsmKindDamping:
      return state->dampingFixed != 0;
    case kEsmKindLevel:
    default:
      return state->levelFixed != 0;
  }
}
