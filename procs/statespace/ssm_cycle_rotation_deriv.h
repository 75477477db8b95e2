// The derivative of a cycle's rotation pair (rho cos w, rho sin w) with respect to one parameter
// that reaches the damping rho and the period p, w = 2 pi / p per unit of time. In continuous
// time the pair over a spacing x is (r cos wx, r sin wx) with r = rho^x (rho itself when rho is
// 1 or more, the undamped form). Both run paths differentiate their cycle rows with it.
#pragma once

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
// second half (-b, a). A factor that is exactly 0 contributes nothing.
struct SspCycleRotationDeriv {
  double a;
  double b;
};

SspCycleRotationDeriv sspCycleRotationDerivative(const SspCycleRotationArgs& args);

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
