// The derivative of a cycle's rotation pair (rho cos w, rho sin w) with respect to one parameter
// that reaches the damping rho and the period p, w = 2 pi / p per unit of time. In continuous
// time the pair over a spacing x is (r cos wx, r sin wx) with r = rho^x (rho itself when rho is
// 1 or more, the undamped form). Both run paths differentiate their cycle rows with it.
#pragma once

#include <cstdint>

namespace ssm {

struct SspCycleRotationArgs {
  double rho;
  double period;
  int continuous;  // 1: continuous time over the spacing `gap`
  double gap;
  double dRho;     // derivative of the damping by the parameter
  double dPeriod;  // derivative of the period by the parameter
};

// The derivative (a, b) of the pair: the first half of the cycle's rows gets (a, b), the
// second half (-b, a): the rotation rows of statespace/rotation_block.h with (a, b) for
// (c, s). A factor that is exactly 0 contributes nothing.
struct SspCycleRotationDeriv {
  double a;
  double b;
};

SspCycleRotationDeriv sspCycleRotationDerivative(const SspCycleRotationArgs& args);

// What the stationary initial covariance Sigma / (1 - rho^2) of a discrete-time cycle multiplies
// its disturbance covariance Sigma by: 1 / (1 - rho^2) for rho below 1; 0 at 1 or more, where the
// variance of the undamped rotation is not finite and the builder (sspWritePredefinedCov) writes
// no stationary covariance, so that its derivatives are those of what the builder writes.
double sspCycleStationaryScale(double rho);

// The derivative of that stationary covariance through the damping (derivative dRho), on both
// halves of a cycle of k series starting at `first`: 2 rho dRho / (1 - rho^2)^2 times the
// current disturbance block of the first half (its lower triangle with `whole`, the full form;
// else its diagonal), added into the packed `out`; nothing for rho at 1 or more. Q and out are
// packed of the state order.
void sspCycleStationaryDampingDerivative(const double* Q, int32_t first, int32_t k, bool whole,
                                         double rho, double dRho, double* out);

// A continuous-time cycle's variance on each of its states: over a spacing x the disturbance
// variance v (rho^(2x) - 1) / (2 ln rho) and the stationary initial variance -v / (2 ln rho);
// with rho at 1 or more the undamped forms v x and none.
struct SspContinuousCycleArgs {
  double rho;
  double variance;
  double gap;
  int initial;       // 1: the initial variance
  double dRho;       // derivative of the damping by the parameter
  double dVariance;  // derivative of the variance by the parameter
};

// The derivative of that variance by the parameter; a factor that is exactly 0 contributes
// nothing.
double sspContinuousCycleVarianceDerivative(const SspContinuousCycleArgs& args);

}  // namespace ssm
