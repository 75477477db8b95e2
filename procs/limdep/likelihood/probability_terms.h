// The normal and logistic probability terms every likelihood of the procedure is built from:
// negative logs of densities and of probabilities above, below or between standardised limits,
// their derivatives, the plain probabilities for the predictions, and the bivariate normal term
// of a pair of responses. Pure functions: no allocation, no messages, finite far into the tails.
#pragma once

#include <cstdint>

// The value of a term or objective that cannot be computed.
inline constexpr double kLdvHuge = 1.3407807929942596e154;

// Limit codes (modes) of a term: the density at a point value, or the probability above a
// lower limit, below an upper limit, or between the two.
enum : int32_t {
  kLdvPointValue = 0,
  kLdvAboveLower = -1,
  kLdvBelowUpper = -2,
  kLdvBetweenLimits = -3,
};

// The tail guard: {epsilon, -1 / epsilon, 1 - log epsilon}. A probability P at or below epsilon
// enters -log as the tangent slope * P + intercept, so that vanishing probabilities still give
// finite, continuous values.
void ldvSetTailGuard(double epsilon, double tailGuard[3]);

// -log of a normal term. Modes 0, -1 and -2 read the standardised value or limit in pair[0];
// mode -3 reads the standardised midpoint and half-width of the interval. Always 0; an unknown
// mode leaves *out untouched.
int32_t ldvNormalNegLogProb(const double tailGuard[3], int32_t mode, const double pair[2],
                            double* out);

// Its derivatives: d[0] by the value (mode -3: by the midpoint), d[1] the second derivative
// (modes 0, -1, -2 only), d[2] by the half-width (mode -3 only). Always 0.
int32_t ldvNormalNegLogProbDeriv(const double tailGuard[3], int32_t mode, const double pair[2],
                                 double d[3]);

// The same two for the logistic distribution F(x) = 1 / (1 + e^-x). Its interval value takes
// no tail guard (it is formed in logs and stays finite), so its interval derivatives are the
// exact ones of -log P as well.
int32_t ldvLogisticNegLogProb(const double tailGuard[3], int32_t mode, const double pair[2],
                              double* out);
int32_t ldvLogisticNegLogProbDeriv(const double tailGuard[3], int32_t mode, const double pair[2],
                                   double d[3]);

// The density or probability itself (the first argument is not read). Mode -3 reads the
// standardised lower and upper limit; an empty interval has probability 0. Always 0.
int32_t ldvNormalProbability(const void* unused, int32_t mode, const double pair[2], double* out);
int32_t ldvLogisticProbability(const void* unused, int32_t mode, const double pair[2], double* out);

// -log of the bivariate normal term of a pair of standardised responses with codes k1 and k2.
// input = {rho, first variable's two slots, second variable's two slots}: a point value or a
// single limit stands in a variable's first slot, an interval as (lower, upper). A correlation
// beyond +-0.9999999 is clamped and charged 1e40 times the squared excess. deriv (five doubles,
// zeroed first; may be null) receives the derivatives by rho and by the four slots. Status 1
// when |rho| > 1 and both values are points, else 0 (the conditional term's status when one is
// limited). Unknown codes leave *out untouched.
int32_t ldvBivariateNegLogProb(const double tailGuard[3], int32_t k1, int32_t k2,
                               const double input[5], double* out, double* deriv);

// Guarded -log of the bivariate normal probability of the rectangle the codes describe
// (limits[0..1] the first variable's slots, limits[2..3] the second's), from at most four
// bivariate normal distribution function terms; deriv (five doubles, may be null) as above.
double ldvBivariateRectangleNegLogProb(const double tailGuard[3], double rho,
                                       const double limits[4], int32_t k1, int32_t k2,
                                       double* deriv);
