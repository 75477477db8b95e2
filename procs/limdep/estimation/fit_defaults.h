// What a fit adds to the user's restrictions before it is handed to the optimizer: the default
// bounds of scale and correlation parameters and the ordering constraints of estimated
// thresholds. The family of likelihood kernels the model takes is in likelihood/kernel_family.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/likelihood/kernel_family.h"
#include "procs/limdep/model/constraint_rows.h"

namespace limdep {

struct ProcedureContext;

// Simple bounds of the `count` active parameters from the BOUNDS items (absent: -+DBL_MAX). 0,
// also after message (688, 134) for a parameter bounded twice on one side (the tighter bound
// stays); 1 after message (688, 2270) for an item with parameters on both sides or (688, 135) for
// a lower bound above its upper bound.
int32_t ldvPrepareBounds(ProcedureContext& context, const RestrictionStore& store,
                         const RestrictionActivity& activity, int32_t count,
                         std::vector<double>& lower, std::vector<double>& upper);

// The role of an active parameter for the default bounds and ordering constraints.
struct ParameterRole {
  enum Kind : int32_t { kOrdinary, kScale, kCorrelation, kLimit } kind = kOrdinary;
  int32_t equation = 0;              // limits: their equation (consecutive in the vector)
  bool firstLimitEstimated = false;  // limits: the equation's first threshold is estimated
  std::string name;                  // for the message
};

// Gives scale parameters the lower bound `scaleLowerBound` and correlations the bounds
// rhoMargin - 1 and 1 - rhoMargin where the user gave none (bounds absent: -+DBL_MAX), and makes
// the ordering constraints of the limits: unless an equation's first threshold is estimated, its
// first active limit must reach the gap (kind 3); each later limit must exceed the one before
// (kind 2). 0; 1 after message (688, 2083) when a user bound lies outside the default range.
int32_t ldvApplyDefaultBounds(ProcedureContext& context, const std::vector<ParameterRole>& roles,
                              std::vector<double>& lower, std::vector<double>& upper,
                              std::vector<OrderingConstraint>& ordering);

}  // namespace limdep
