// The initial covariance P* that the layout gives a TREND of kinds 101 to 108, which both run
// paths write from their own records through a small view (an ARIMA-type trend's P* block comes
// with its rows). What the layout cannot know yet (an estimated value, a program symbol) the
// per-time system rewrites on the initial build (trend_series_system.h); the layout's values
// stand when every input is a number of the statements.
#pragma once

#include <cstdint>

namespace ssm {

// One series' values as the layout knows them; a missing value (runtime/missing.h) is not known.
struct SspTrendInitialValues {
  double variance;       // the level's (or the rate state's) disturbance variance
  double slopeVariance;  // a damped slope's
  double rate;           // the damping of DLL, the rate of DECAY and GROWTH
  double firstInitial;   // the given initial variances of a trend without diffuse start
  double secondInitial;
};

// The trend: kind, series (each `statesPerSeries` states from the first state), whether every
// state is diffuse (DIFFUSE) and whether its initial variances are given in place of the diffuse
// start (NODIFFUSE), and series j's values.
struct SspTrendInitialView {
  int32_t kind = 0;
  int32_t seriesCount = 1;
  int32_t statesPerSeries = 0;
  bool allDiffuse = false;
  bool initialVariancesGiven = false;
  SspTrendInitialValues (*values)(const void* user, int32_t series) = nullptr;
  const void* user = nullptr;
};

// The trend's P* diagonal from state t, per series:
// - RW, LL and PS with a diffuse start: 1 on every state (the non-diffuse part of a state a
//   diffuse column loads; the diffuse likelihood does not depend on it); DLL, DECAY and GROWTH
//   with DIFFUSE: 1 on both states;
// - DLL without DIFFUSE: 1 on the diffuse level, and v / (1 - phi^2) on the damped slope for
//   |phi| < 1 (none otherwise; a missing slope variance counts as 0, a missing damping as none);
// - DECAY and GROWTH without DIFFUSE: -v / (2 r^3) on the second state, -v / (2 r) for their
//   OU forms, for a rate r < 0 (a missing rate counts as -1, a missing variance as 1); the
//   diffuse level is left alone;
// - with given initial variances (NODIFFUSE: no diffuse column), the first state takes the
//   first, and the slope of LL and the second state of a polynomial trend of order 2 or more the
//   second (1 in their place while not known); the second state of DLL, DECAY and GROWTH keeps
//   its stationary variance of the rules above; the states of a polynomial trend past the
//   second start known, at 0: any fixed variance there would be a number in the data's units
//   and tie the likelihood to them.
// Entries it does not name stay as they are. 0, or -1 for a kind outside 101 to 108 or a series
// of no states.
int32_t sspTrendLayoutInitialCov(const SspTrendInitialView& trend, double* initialCov, int32_t t);

}  // namespace ssm
