// The closed forms of the TREND kinds whose entries depend on a parameter or on the spacing h
// between two time points, on plain numbers: the stationary variance of a damped or
// continuous-time second state, and the transition and disturbance covariance of the
// continuous-time kinds over h. The main path's per-time system and the stored-model path's
// system builder both write these values, each into its own matrices.
#pragma once

#include <cstdint>

namespace ssm {

// One series of a continuous-time trend (kinds 105 to 108) over a spacing h, with variance
// rate `variance` and rate `rate`: the second state's transition exp(rate h) and the entries of
// its disturbance covariance. The integrated kinds (105, 107) drive both states from one
// disturbance; the autoregressive kinds (106, 108) only the second state (q00 = q10 = 0).
struct SspRateTrendEntries {
  double transition;
  double q00, q10, q11;
};
SspRateTrendEntries sspRateTrendEntries(int32_t kind, double variance, double rate, double h);

// The damping that a damped slope's stationary variance v / (1 - phi^2) is formed with: phi when
// |phi| < 1, else 0.9999 with phi's sign (a slope of damping 1 or more has no stationary
// distribution; its start is then that of a damping just below, so that the likelihood exists
// for every damping a program gives it). A missing or non-finite damping stays as it is.
double sspTrendStationaryDamping(double phi);

// The stationary variance of the second state: v / (1 - phi^2) for the damped slope (kind 103,
// v its slope variance, phi from sspTrendStationaryDamping), -v / (2 rate^3) for kinds 105 and
// 107, -v / (2 rate) for kinds 106 and 108 (the limits of their covariance as h grows, for a
// negative rate). A rate of 0 or above has no stationary distribution (the covariance grows
// without bound): the second state then starts known, with variance 0
// (sspTrendRateHasStationaryStart).
double sspTrendStationaryVariance(int32_t kind, double variance, double rate);

// Whether a DECAY or GROWTH rate (kinds 105 to 108) gives its second state a stationary start:
// only a negative one does. False for a missing or NaN rate too.
bool sspTrendRateHasStationaryStart(double rate);

// Whether the kind integrates its second state into the first (105, 107), or is a
// continuous-time autoregressive kind (106, 108).
bool sspTrendIntegratedRate(int32_t kind);
bool sspTrendAutoregressiveRate(int32_t kind);

}  // namespace ssm
