// Derivatives and small symmetric-matrix helpers shared by the host's bounded optimizers
// (`vxpirt`, `vxdoltan`): finite-difference gradients that keep their accuracy on a bound, the
// matrix of second derivatives from differences of gradients, the projected gradient, and the
// eigenvalues and inverse of a small packed symmetric matrix.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace host {

// The objective at x into *f; 0 or the caller's failure.
using ObjectiveAt = std::function<int32_t(const double* x, double* f)>;
// The objective and its gradient (n values) at x; 0 or the caller's failure.
using GradientAt = std::function<int32_t(const double* x, double* f, double* g)>;

// Relative step of the finite-difference gradient (about the cube root of the rounding unit)
// and of the differences of gradients that form the second derivatives.
inline constexpr double kDifferenceGradientStep = 6.0555e-6;
inline constexpr double kSecondDerivativeStep = 1e-4;

// The steps below are relative to max(unit_i, |x_i|) for coordinate i, where `unit` (n values)
// is the caller's; null takes 1 for every coordinate. A coordinate on a scale of its own (a
// variance near 1e-4, say) needs a unit below its size: against 1 the step would be as large
// as the value itself, and the differences would span a range the function bends across.

// The gradient at x by finite differences of the objective: central differences, and against a
// bound the second-order one-sided formula (-3 f0 + 4 f1 - f2) / 2h, so that the gradient keeps
// its accuracy on the bound as well; a box narrower than the steps gives 0. The objective is
// evaluated at x first (f0), then at the shifted points (through `point`, scratch of n values);
// it is not evaluated at x again at the end. Returns 0 or the objective's failure.
int32_t differenceGradient(int32_t n, const double* lower, const double* upper, const double* x,
                           const ObjectiveAt& objective, std::vector<double>& point,
                           double* gradient, const double* unit = nullptr);

// The packed matrix of second derivatives at x (element (i, j), j <= i, at i(i+1)/2 + j):
// central differences of the gradient with the relative step `step`, one-sided where a bound
// is nearer than the step, symmetrised. Returns 0 or the gradient's failure.
int32_t secondDerivativesFromGradients(int32_t n, const double* lower, const double* upper,
                                       const double* x, double step, const GradientAt& gradient,
                                       std::vector<double>& packed, const double* unit = nullptr);

// How secondDerivativesAroundX differences the gradient.
enum class GradientDifferences : uint8_t {
  kCentral,  // as secondDerivativesFromGradients: an error of the order of step^2
  kForward,  // against the gradient at x: half the evaluations, an error of the order of step
};

// The packed second derivatives at x as secondDerivativesFromGradients forms them (kCentral: the
// same numbers), where every difference against x itself (a coordinate on a bound) takes the
// one gradient at x: with `haveGx` the caller's *f and gx (n values) are that gradient, and x is
// not evaluated; without, x is evaluated once and last, into *f and gx, so that what the
// caller's callbacks keep belongs to x. kForward differences every column against x (backwards
// on an upper bound): n + 1 evaluations with x instead of 2n + 1, for a caller that needs the
// matrix only to a relative accuracy of about the step. A forward matrix that is not clearly
// positive definite (some pivot within 1e-6 of its diagonal, where that error could decide the
// inverse) is completed to the central one: the other ends, then the objective alone at x last
// (`gradient` called with a null gradient), 2n + 1 gradient evaluations and one of the
// objective in all. Returns 0 or the gradient's failure.
int32_t secondDerivativesAroundX(int32_t n, const double* lower, const double* upper,
                                 const double* x, double step, GradientDifferences differences,
                                 const GradientAt& gradient, std::vector<double>& packed,
                                 const double* unit, bool haveGx, double* f, double* gx);

// The largest gradient component that can still move its coordinate inside the bounds.
double projectedGradientNorm(int32_t n, const double* lower, const double* upper, const double* x,
                             const double* g);

// The eigenvalues (ascending) of a packed symmetric matrix of order n by cyclic Jacobi
// rotations, and for each eigenvalue the coordinate on which its eigenvector loads most.
void symmetricEigenvalues(int32_t n, const double* packed, double* eigenvalues,
                          int32_t* dominantCoordinate);

// The inverse of a packed symmetric positive definite matrix through its Cholesky factor, in
// place. Returns false (the matrix unchanged) when it is not positive definite.
bool invertPositiveDefinite(int32_t n, std::vector<double>& packed);

}  // namespace host
