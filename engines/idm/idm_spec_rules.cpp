// Defaults and validation of an intermittent demand specification.
#include "engines/idm/idm_spec_rules.h"

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// Fills a specification with its defaults and checks one without changing it. The check stops at
// the first broken rule, so a record that breaks several reports one code; within each group of
// rules the interval component comes before size, and size before rate. A missing number mostly
// counts as "not set" and passes. The exceptions are the transform parameters, the lower bound of
// the interval forecasts and, when discretization is on, the increment.
constexpr double kWeightLimit = 100.0;
constexpr double kSmallestIncrement = kRtSqrtSmallestRounded;

bool isComponentModel(int32_t code) {
  return code == kEsmSpecModelSimple || code == kEsmSpecModelLinear ||
         code == kEsmSpecModelDampTrend || code == kEsmSpecModelDouble || code == kIdmBestN;
}

bool isTransform(int32_t code) { return (code >= 0 && code <= 4) || code == 10; }

bool inLimits(double v) { return rtIsMissing(v) || (v >= -kWeightLimit && v <= kWeightLimit); }

// A missing side passes, so a chain of three values needs each pair tested.
bool ordered(double a, double b) { return rtIsMissing(a) || rtIsMissing(b) || a <= b; }

// LEVEL, TREND and DAMPING: every present value and bound within [-100, 100], and ordered.
bool weightsValid(const EsmModel& m) {
  for (int32_t kind : {kEsmSpecLevel, kEsmSpecTrend, kEsmSpecDamping}) {
    const EsmParameter& p = m.parameters[kind];
    if (!inLimits(p.value) || !inLimits(p.lower) || !inLimits(p.upper)) return false;
    // The third test matters when the value is missing: bounds 0.9 and 0.1 would pass the first
    // two.
    if (!ordered(p.lower, p.value) || !ordered(p.value, p.upper) || !ordered(p.lower, p.upper)) {
      return false;
    }
  }
  return true;
}

// Stricter than the check for size and rate: bounds can't be switched off, and the lower one must
// be present and at least 1, so 0.5 is refused. A missing upper bound leaves the interval open
// above.
bool intervalBoundsValid(const EsmModel& m) {
  if (m.boundsCode != kEsmSpecBoundsPredict && m.boundsCode != kEsmSpecBoundsAll) return false;
  if (rtIsMissing(m.boundsLower) || m.boundsLower < 1.0) return false;
  return ordered(m.boundsLower, m.boundsUpper);
}

// Without a bounds code the two limits aren't looked at, so even a reversed pair passes.
bool boundsValid(const EsmModel& m) {
  if (m.boundsCode == kEsmSpecBoundsNone) return true;
  if (m.boundsCode != kEsmSpecBoundsPredict && m.boundsCode != kEsmSpecBoundsAll) return false;
  return ordered(m.boundsLower, m.boundsUpper);
}

}  // namespace

int32_t idmSpecInit(IdmModel* spec) {
  if (spec == nullptr) return kIdmSpecNoRecord;
  specIdmSetDefaults(spec);
  spec->selectionCode = 3;  // RMSE
  return 0;
}

int32_t idmSpecValidate(const IdmModel* spec) {
  if (spec == nullptr) return kIdmSpecNoRecord;
  const IdmModel& s = *spec;
  if (s.modelCode != kIdmSpecModelCroston && s.modelCode != kIdmSpecModelAdem &&
      s.modelCode != kIdmSpecModelBest) {
    return kIdmSpecBadMethod;
  }
  if (!isComponentModel(s.interval.modelCode)) return kIdmSpecBadIntervalModel;
  if (!isComponentModel(s.size.modelCode)) return kIdmSpecBadSizeModel;
  if (!isComponentModel(s.adem.modelCode)) return kIdmSpecBadRateModel;
  if (!isTransform(s.interval.transformCode)) return kIdmSpecBadIntervalTransform;
  if (!isTransform(s.size.transformCode)) return kIdmSpecBadSizeTransform;
  if (!isTransform(s.adem.transformCode)) return kIdmSpecBadRateTransform;
  if (rtIsMissing(s.interval.transformParameter)) return kIdmSpecNoIntervalParameter;
  if (rtIsMissing(s.size.transformParameter) || rtIsMissing(s.adem.transformParameter)) {
    return kIdmSpecNoTransformParameter;
  }
  if (!weightsValid(s.interval)) return kIdmSpecBadIntervalWeights;
  if (!weightsValid(s.size)) return kIdmSpecBadSizeWeights;
  if (!weightsValid(s.adem)) return kIdmSpecBadRateWeights;
  if (!intervalBoundsValid(s.interval)) return kIdmSpecBadIntervalBounds;
  if (!boundsValid(s.size)) return kIdmSpecBadSizeBounds;
  if (!boundsValid(s.adem)) return kIdmSpecBadRateBounds;
  // With discretization off the increment is ignored, even when missing. Codes 1 to 5 need an
  // increment of at least the small floor, which rules out zero and negative steps.
  if (s.discretization == 0) return 0;
  if (s.discretization >= 1 && s.discretization <= 5 && !rtIsMissing(s.increment) &&
      s.increment >= kSmallestIncrement) {
    return 0;
  }
  return kIdmSpecBadDiscretization;
}
