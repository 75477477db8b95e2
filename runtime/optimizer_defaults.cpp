/*
 * Fills the caller's options record in place; the whole record is cleared first, so a field with
 * no assignment here holds zero bytes, not whatever the memory held before.
 */
#include "runtime/optimizer_defaults.h"

#include <cstring>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

void rtDefaultOptimizerOptions(OptimizerOptions& o) {
  std::memset(&o, 0, sizeof o);
  o.updateMemory = 0;
  o.maxFunctionCalls = 2147483647;
  o.stepFraction = 0.5;
  o.stepTolerance = 1.110223024625157e-15;  // 5 * DBL_EPSILON
  o.gradientTolerance = 1e-6;
  o.maxStep = kRtMissing;
  o.maxIterations = kRtMissing;
  o.targetObjective = kRtMissing;
  o.objectiveCeiling = kRtLargestDouble;  // DBL_MAX: no ceiling
  o.functionTolerance = kRtMissing;
  o.differenceStep = kRtMissing;
}
