// Derivatives of the system matrices with respect to one component parameter (a parameter that
// a STATE, TREND, IRREG or DEPLAG declaration creates): the disturbance covariance derivative
// dQ (elementDerivCov), the initial covariance derivative dP0 (elementDerivCov2), both packed,
// and the transition derivative dT (elementDerivTransition, rows of entries taken from its pool
// in the order written). The gradient passes call it once per parameter for dP0 and then at
// every time point for dQ and dT.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Results besides 0 and a VARMA or ARMA routine's own nonzero status.
inline constexpr int32_t kSspCompDerivNoRoom = 1;  // dT's pool cannot hold the rows

// Fills the derivatives of component parameter `parm` (0-based in the component table): dP0
// when `initial` is 1, else dQ and dT at the time gap `gap`; with initial 0 the rows of the
// states that carry a response's signal are extended with the loading rows of time point t + 1.
// Every matrix it fills is cleared first.
int32_t sspComponentParmDerivative(SspContext& context, int32_t parm, int32_t initial, double gap,
                                   int32_t t);

// The same without the carried rows: the dispatch on the parameter's owner kind and role.
int32_t sspComponentDerivative(SspContext& context, int32_t parm, int32_t initial, double gap);

// The two-state continuous-time trend covariance of a level and a mean-reverting rate (rate a,
// negative when the second state is stationary), or its derivative with respect to a, added
// into the packed target (a parameter that reaches both the variance and the rate gets the sum
// of both terms).
struct SspContTrendArgs {
  double rate;
  double scale;     // the variance that multiplies the rate derivative
  int32_t initial;  // 1: the stationary initial variance of the second state only
  double gap;
  int32_t derivative;  // 1: the derivative with respect to the rate
  int32_t first;       // the level's state
  double multiplier;
};
void sspContTrendCovariance(const SspContTrendArgs& args, double* packed);

}  // namespace ssm
