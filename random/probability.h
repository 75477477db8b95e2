// Probability functions of the random-number library: erf and erfc, the inverse Box-Cox
// transform, the bivariate normal distribution function with Owen's T function, and the
// trapezoidal quadrature after an exponential change of variable that they use. Pure
// functions: trouble is a status and a missing value, never a trap.
#pragma once

#include <cstdint>

double dstErf(double x);
double dstErfc(double x);

// (lambda y + 1)^(1/lambda), or e^y for |lambda| < 1e-8, into *out. 0 success, -1 y missing
// or not finite (missing stored), 1 overflow or domain error (missing stored); a missing
// lambda stores y and gives 0.
int dstInverseBoxCox(double y, double lambda, double* out);

// The ranges of dstAdaptiveIntegrate (the record's mode).
enum : int32_t {
  kDstQuadratureWholeLine = 1,  // (-infinity, infinity)
  kDstQuadratureHalfLine = 2,   // [lower, infinity)
  kDstQuadratureInterval = 3,   // [lower, upper]
};

// The request and work record of dstAdaptiveIntegrate; zero-fill it and set the inputs.
struct QuadratureRecord {
  double runningSum;
  double tolerance;  // input: relative tolerance
  double thirdTolerance;
  double lastTerm;
  double reference;
  double lower;  // input (half line and interval)
  double upper;  // input (interval)
  double width;
  double previous;
  int32_t lowerCount, upperCount;
  int32_t abort;
  int32_t strict;      // input: fail when a side ends while its terms still count
  double centre;       // input: where the sweeps start
  double initialStep;  // input: step in the substituted variable
  double step, halfStep;
  int32_t maxHalvings;  // input
  int32_t halvings;
  int32_t mode;             // input: one of the ranges above
  int32_t convergenceTest;  // input: 0 or 1
  double relativeChange;    // output
  double scaleBase;         // scaled mode (not used here)
  double inverseLogBase;
  int32_t currentExponent, reportedExponent;
  int32_t scaled;
  void* userData;                                           // input: passed to the integrand
  int (*integrand)(double u, void* userData, double* out);  // input; 0 on success
  double logBase;
  int32_t maxTermsPerSide;  // input; below 32767 counts as 32767
  int32_t scaledStop;
  int32_t precisionSwitch;  // input: 1234567 asks for tolerance^(3/4) in the convergence test
  int32_t endReached;
  double endAbscissa, endTerm;
};

// Trapezoidal rule after the change of variable of the record's mode, halving the step until
// the estimate settles. 0 with the integral in *out, 1 on failure (*out untouched).
int dstAdaptiveIntegrate(QuadratureRecord* record, double* out);
// a - atan(a), accurate for small a.
double dstSeriesCorrection(double a);
// exp(-(c - u)^2 / 2) Phi(s u + b) / sqrt(2 pi) with the block {c, b, -, s}.
int dstConditionalIntegrand(double u, void* block, double* out);
// exp(-k (1 + u^2)) / (2 pi (1 + u^2)) with k the fifth double of the block.
int dstOwenTIntegrand(double u, void* block, double* out);
// P(X <= x, Y <= y) for a standard bivariate normal pair with correlation rho; *status 0, or
// 1 when rho is outside [-1, 1] (result -1) or the direct quadrature fails (result 0).
double dstBivariateNormalCdf(double x, double y, double rho, int32_t* status);
// The same function for the likelihoods' inner loops: Gauss-Legendre quadrature of Plackett's
// identity (tens of exponentials where the Owen's T quadrature takes hundreds), with the same
// values to 1e-14 relative; where the rule cannot promise that (far tails, cancelling terms) and
// for the argument errors it returns dstBivariateNormalCdf's result and status.
double dstBivariateNormalCdfLegendre(double x, double y, double rho, int32_t* status);
