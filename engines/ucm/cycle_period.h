// A cycle's period from its frequency, as tables show it.
#pragma once

#include <numbers>

#include "runtime/missing.h"

// The search estimates a cycle's frequency lambda (radians per observation); tables show its
// period 2 pi / lambda, with the standard error carried over by the delta method,
// |d period / d lambda| * se = 2 pi / lambda^2 * se. A missing value stays missing.
struct UcmCyclePeriod {
  double period;
  double standardError;
};

inline UcmCyclePeriod ucmCyclePeriod(double lambda, double lambdaStandardError) {
  if (rtIsMissing(lambda) || lambda == 0.0) return {kRtMissing, kRtMissing};
  const double period = 2.0 * std::numbers::pi / lambda;
  const double se = rtIsMissing(lambdaStandardError)
                        ? kRtMissing
                        : 2.0 * std::numbers::pi / (lambda * lambda) * lambdaStandardError;
  return {period, se};
}
