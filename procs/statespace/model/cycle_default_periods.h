// The default starting periods of cycles whose period is neither fixed nor computed by the
// program: spread over the time the BY group covers, so that several cycles start apart. Both
// run paths apply the one rule to their own records.
#pragma once

#include <cstdint>

namespace ssm {

// The time a BY group covers: the sum of the spacings between its time points, or, when they
// are all equal (`spacings` null), the number of time points times the common spacing.
double sspTimeSpan(int32_t timePoints, const double* spacings, double commonSpacing);

// Whether a cycle keeps its current period `period` instead of taking a default: a fixed
// period that is not missing, or one computed by the program that is positive.
bool sspCyclePeriodKept(bool fixed, bool programmed, double period);

// The default periods of `cycles` cycle blocks over `span`, in model order. The first is the
// longest season plus 5 when there is a season shorter than the span, else the span over the
// number of cycles plus 2 (5 when that is below 2); each next one lies 0.75 times the last step
// further, and one beyond the span is brought back to span (span / (span + 5)).
class SspCyclePeriodDefaults {
 public:
  SspCyclePeriodDefaults(double span, int32_t longestSeason, int32_t cycles);
  // The next default period.
  double next();

 private:
  double span_;
  double period_;
  double step_;
};

}  // namespace ssm
