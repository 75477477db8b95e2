// The default bounds of scale and correlation parameters, and the ordering constraints of
// thresholds.
#include "procs/limdep/estimation/fit_defaults.h"

#include <cfloat>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {

int32_t ldvPrepareBounds(ProcedureContext& context, const RestrictionStore& store,
                         const RestrictionActivity& activity, int32_t count,
                         std::vector<double>& lower, std::vector<double>& upper) {
  // A side counts as soon as one of its names is active, so an item whose other side has lost all
  // its parameters passes as an ordinary one-sided bound.
  auto anyActive = [&](const std::vector<RestrictName*>& side) {
    for (const RestrictName* name : side)
      if (activity.isActive(name)) return true;
    return false;
  };
  // Checked before ldvInitBounds, so an error return here leaves lower and upper as they came in.
  for (const BoundItem& item : store.bounds)
    if (anyActive(item.left) && anyActive(item.right)) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgBoundsParametersBothSides);
      return 1;
    }
  switch (ldvInitBounds(store, activity, count, lower, upper)) {
    case -1:
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgParameterBoundedTwice);
      return 0;
    case -3:
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgLowerBoundAboveUpper);
      return 1;
    default:  // -2, coinciding bounds, holds the parameter fixed
      return 0;
  }
}

int32_t ldvApplyDefaultBounds(ProcedureContext& context, const std::vector<ParameterRole>& roles,
                              std::vector<double>& lower, std::vector<double>& upper,
                              std::vector<OrderingConstraint>& ordering) {
  ordering.clear();
  // A margin of 0.01 allows correlations from -0.99 to 0.99, ends included.
  const double rhoLow = context.rhoMargin - 1.0, rhoHigh = 1.0 - context.rhoMargin;
  // Returns 1 so that a case can report and leave in one statement; defaults already set for
  // earlier parameters stay in place.
  auto outside = [&](size_t k) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgBoundOutsideRange, {roles[k].name});
    return 1;
  };
  int32_t previousLimit = -1, limitEquation = -1;
  for (size_t k = 0; k < roles.size() && k < lower.size() && k < upper.size(); ++k) {
    const ParameterRole& role = roles[k];
    const bool hasLower = lower[k] > -DBL_MAX, hasUpper = upper[k] < DBL_MAX;
    switch (role.kind) {
      case ParameterRole::kScale:
        // With a floor of 0.001, an absent bound becomes 0.001, a user's 0.5 stays and a user's 0
        // is refused.
        if (!hasLower)
          lower[k] = context.scaleLowerBound;
        else if (lower[k] < context.scaleLowerBound)
          return outside(k);
        break;
      case ParameterRole::kCorrelation:
        // Both user bounds are held against both ends, since a lower bound above rhoHigh would
        // leave no admissible value.
        if ((hasLower && (lower[k] < rhoLow || lower[k] > rhoHigh)) ||
            (hasUpper && (upper[k] < rhoLow || upper[k] > rhoHigh)))
          return outside(k);
        if (!hasLower) lower[k] = rhoLow;
        if (!hasUpper) upper[k] = rhoHigh;
        break;
      case ParameterRole::kLimit: {
        const auto index = static_cast<int32_t>(k);
        // Limits at positions 4, 5 and 6 of one equation, its first threshold not estimated, give
        // {4,4,3}, {4,5,2} and {5,6,2}. This relies on an equation's limits being consecutive.
        if (role.equation != limitEquation) {
          if (!role.firstLimitEstimated) ordering.push_back({index, index, 3});
        } else {
          ordering.push_back({previousLimit, index, 2});
        }
        limitEquation = role.equation;
        previousLimit = index;
        break;
      }
      case ParameterRole::kOrdinary:
        break;
    }
  }
  return 0;
}

}  // namespace limdep
