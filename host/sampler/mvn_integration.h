// The computation behind `vxsorbet`: the negative log of a multivariate normal term by the
// Genz-Bretz separation of variables (sequential conditioning over a Cholesky factor) on
// shifted Halton or pseudo-random points, and its finite-difference derivatives by the limits
// and the correlations with the same draws for every evaluation.
#pragma once

#include <cstdint>
#include <vector>

#include "tidemark/host/vxsorbet_abi.h"

namespace host {

// What one pass of the term over its points leaves for the passes that change only later
// components: per point and side (the point, then its antithetic partner) the conditional values
// of the components and the running product after each, and the leading values' log density.
// A pass that changes components from j on resumes every point after component j - 1 and
// repeats exactly the operations the full pass would make from there.
struct VxsorbetTrail {
  std::vector<double> work, product;  // n per point and side
  double total = 0;                   // sum over the leading value components
  int32_t first = 0;                  // the first component after the leading values
  bool valid = false;
};

// The factors of the correlation derivatives for one Cholesky factor L: R = L L' factored again
// (the rows above a perturbed row are those of this refactored matrix) and the factor of R with
// each correlation moved up and down, with whether each exists. They depend on L only, so
// consecutive observations with the same L reuse them.
struct VxsorbetPerturbedFactors {
  int32_t size = -1;
  std::vector<double> forCholesky;  // the L they were made for
  std::vector<double> correlation, refactored;
  bool refactoredExists = false;
  std::vector<double> factors;       // per pair (row order) and side (+, -), n(n+1)/2 each
  std::vector<uint8_t> exists;       // per pair and side
};

// Per-instance scratch space, reused across evaluations.
struct VxsorbetScratch {
  std::vector<double> uniforms, shift, limits;
  // The points of the current evaluation, drawn once and reused by its finite differences.
  std::vector<double> points;
  int32_t pointDimension = -1;
  // The trails of the term at L and at the refactored L, and the perturbed factors.
  VxsorbetTrail base, refactored;
  VxsorbetPerturbedFactors perturbed;
  std::vector<double> limitDerivatives, correlationDerivatives;
};

// The term -log(density of the value components times probability of the limited ones) for the
// problem's current contents into *value: 0; 1 when it is not finite; 2 when the problem is
// malformed or a draw failed. `guard` = (threshold, slope, intercept) for small probabilities.
int32_t vxsorbetNegLogTerm(const VxsorbetProblem& problem, const double* cholesky,
                           const double guard[3], VxsorbetScratch& scratch, double* value);

// The term with, when the problem asks for them, the central-difference derivatives by every
// limit (step `problem.step`) and every correlation (step 1e-5, one-sided when the perturbed
// matrix leaves the positive definite region). Status as vxsorbetNegLogTerm; nothing is stored
// unless 0.
int32_t vxsorbetEvaluate(VxsorbetProblem& problem, const double guard[3], VxsorbetScratch& scratch);

// The i-th (from 0) point of the Halton sequence in `dimension` dimensions (prime bases 2, 3,
// 5, ...; the sequence starts at index 1 so that no coordinate is 0). Up to 100 dimensions.
void vxsorbetHaltonPoint(int64_t index, int32_t dimension, double* out);

}  // namespace host
