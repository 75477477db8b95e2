// Scalar special functions that the state-space kernels share with the engines and procedures:
// the regularized incomplete gamma function with both tails and the gamma density (under the
// chi-square tail probability), the log binomial coefficient, and the nonzero B-spline basis
// functions at a point (the spline components' design rows). Pure functions, no allocation.
#pragma once

#include <cstdint>

// Statuses of ssnIncompleteGamma.
enum SsnIncompleteGammaStatus : int32_t {
  kSsnGammaOk = 0,
  kSsnGammaFailed = 1  // a negative or NaN argument, or a series / fraction that did not settle
};

// Lower tail P(a, x), upper tail Q(a, x) = 1 - P and the gamma density at x for shape a: the
// interval library's ivlIncompleteGamma (interval/probability.h), which the filter's users
// reach here.
int32_t ssnIncompleteGamma(double x, double a, double* lower, double* upper, double* density);

// ln C(n, k) into *out: status 0, or 1 when n < 0, k < 0 or k > n (then *out is not written).
int32_t ssnLogBinomial(int32_t n, int32_t k, double* out);

// Statuses of ssnBsplineBasis.
enum SsnBsplineStatus : int32_t {
  kSsnBsplineLeftOfRange = -1,  // x lies left of t[k-1]: evaluated at t[k-1]
  kSsnBsplineInside = 0,
  kSsnBsplineRightOfRange = 1,  // x lies beyond the last knot searched: evaluated at that knot
  kSsnBsplineBadArguments = 2   // k < 0, too few knots for degree k, or a null array; nothing
                                // is written
};

// The k + 1 B-splines of degree k that are nonzero on the knot interval [t[i-1], t[i]) holding x,
// by de Boor's recursion, into values[0..k] (from the one starting at t[i-1-k] to the one
// starting at t[i-1]). `knots` holds `knotCount` nondecreasing values, at least 2k of them (1
// for k = 0). `*interval` is where the knot search starts and receives i; a start outside
// [k, knotCount - max(k, 1)] is moved into it, and the search moves back as well as forward, so
// any start finds the interval of x. `right` and `left` are scratch of k doubles each.
// Inside the knot range the values sum to 1.
int32_t ssnBsplineBasis(double x, int32_t k, int32_t knotCount, int32_t* interval,
                        const double* knots, double* values, double* right, double* left);
