// Special functions beyond the shared probability library: the incomplete-beta tail probability
// of a studentised statistic, inverse and F quantiles, the Cramer-von Mises limiting
// distribution and its inverse, digamma, trigamma, K of order 1/4, Chebyshev series and a scaled
// norm. Failures are statuses or the missing value; nothing is logged.
#pragma once

#include <cstdint>

// 1 - I(min(1, z^2 / nu); 1/2, (nu - 1) / 2): the two-sided tail probability of a statistic
// whose square over nu is Beta(1/2, (nu - 1)/2) distributed (an internally studentised
// residual). The missing value for nu <= 1, |z| >= 1.3407807929943e154 or a failed incomplete
// beta.
double ldvTProbability(double z, double nu);

// Modes of CramerVonMisesRecord.
enum : int32_t {
  kLdvCvmDistribution = 1,  // statistic -> probability
  kLdvCvmQuantile = 2,      // probability -> statistic
};

struct CramerVonMisesRecord {
  int32_t mode;
  double statistic;             // input of mode 1, output of mode 2
  double probability;           // output of mode 1, input of mode 2
  double seriesTolerance;       // raised to at least 1e-12 and stored back
  double probabilityTolerance;  // mode 2; raised to at least 1.053671212772351e-8, stored back
  double targetProbability;     // mode 2: the requested probability, kept for the caller
};

// The limiting distribution function of the Cramer-von Mises statistic (mode 1) or its inverse
// (mode 2). 0 done, 1 failed.
int32_t ldvCramerVonMises(CramerVonMisesRecord* record);

// x with I(x; a, b) = p, by Newton or Halley steps from a normal-approximation start. 0, or 1
// when 30 evaluations do not settle or the incomplete beta fails.
int32_t ldvInverseIncompleteBeta(double p, double a, double b, double* x);

// The F(nu1, nu2) value whose upper-tail probability is q; -1 for q <= 0, q > 1, nu1 <= 0,
// nu2 <= 0 or a failed inversion; the largest double when the beta quantile is 0.
double ldvFQuantileFromBeta(double q, double nu1, double nu2);

// The F(nu1, nu2) quantile with lower-tail probability p into *quantile: 0, or 1 (and -1 in
// *quantile) for bad arguments or a failed inversion.
int32_t ldvUpperFQuantile(double p, double nu1, double nu2, double* quantile);

// psi(x) into *result: 0, or 1 at a pole (x a non-positive integer; result missing).
int32_t ldvDigamma(double x, double* result);

// psi'(x); at a pole *pole = 1 and the value is -1e35, else *pole = 0.
double ldvTrigamma(double x, int32_t* pole);

// K_{1/4}(x) for x > 0; -1 for x <= 0 (or not a number).
double ldvBesselK14(double x);

// Kinds of ldvChebyshevSeries.
enum : int32_t {
  kLdvChebyshevOdd = 1,        // sum c_k T_{2k+1}(x)
  kLdvChebyshevEven = 2,       // sum c_k T_{2k}(x)
  kLdvChebyshevShifted = 3,    // sum c_k T_k(2x - 1)
  kLdvChebyshevHalfFirst = 5,  // c_0 / 2 + sum_{k>=1} c_k T_k(x)
};

// The Chebyshev series of the n coefficients c at x by Clenshaw's recurrence; any other kind
// is the plain sum c_k T_k(x). *kind becomes 0, or 1 with the value 1.7976931348623157e308
// when |x| > 1 or n < 0.
double ldvChebyshevSeries(const double* c, int32_t n, double x, int32_t* kind);

// The Euclidean norm of n elements of v taken every `stride`, scaled by the largest magnitude so
// that nothing overflows or underflows on the way.
double ldvScaledNorm2(int32_t n, int32_t stride, const double* v);

// The largest magnitude of n elements of v taken every `stride`; |v[0]| for n = 1, 0 for n <= 0.
double ldvMaxAbsStrided(const double* v, int32_t stride, int32_t n);
