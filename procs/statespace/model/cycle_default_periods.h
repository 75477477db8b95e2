// The default starting periods of cycles whose period is neither fixed nor computed by the
// program: spread over the time the BY group covers, so that several cycles start apart. Both
// run paths apply the one rule to their own records.
#pragma once

#include <algorithm>
#include <cstdint>

#include "procs/statespace/statements/component_records.h"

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

// Gives each used cycle among either path's STATE records (the records name the fields alike)
// that keeps no period of its own the next default over `span`, in model order, the longest
// used season and `cycles` setting the defaults; periodOf(block) is where the block's period
// lives (a program symbol's value, a parameter's slot or its own value), null when it cannot be
// reached. Nothing when the model has no cycle.
template <class Block, class PeriodOf>
void sspSetDefaultCyclePeriods(Block* blocks, int32_t count, int32_t cycles, double span,
                               PeriodOf&& periodOf) {
  if (cycles <= 0) return;
  int32_t season = 1;
  for (int32_t b = 0; b < count; ++b)
    if (blocks[b].used != 0 && blocks[b].kind == kSspStateSeason)
      season = std::max(season, blocks[b].seasonLength);
  SspCyclePeriodDefaults defaults(span, season, cycles);
  for (int32_t b = 0; b < count; ++b) {
    Block& block = blocks[b];
    if (block.used == 0 || block.kind != kSspStateCycle) continue;
    double* period = periodOf(block);
    if (period == nullptr ||
        sspCyclePeriodKept(block.periodFixed != 0, block.periodSymbol != nullptr, *period))
      continue;
    *period = defaults.next();
  }
}

}  // namespace ssm
