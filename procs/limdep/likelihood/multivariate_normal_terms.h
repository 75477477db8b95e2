// Multivariate normal terms of one observation: the joint density of the components observed as
// values times the probability that the others fall within their limits, by sequential
// conditioning over a Cholesky factor (interval/multivariate_normal.h; exact when one limited
// component remains, a Monte Carlo
// integral over uniform draws when more do), with finite-difference derivatives by the limits
// and the correlations. Also the small Monte Carlo integrator that does the integration.
#pragma once

#include <cstdint>
#include <vector>

#include "interval/multivariate_normal.h"

struct RandomStream;

namespace limdep {

// ---- Monte Carlo integration ----------------------------------------------------------------

struct McAllocator {
  void* (*allocate)(McAllocator* allocator, int64_t bytes, uint32_t flags);
};
using McDrawFn = int32_t (*)(void* context, int32_t count, double* buffer);
using McIntegrandFn = int32_t (*)(void* context, int32_t count, const double* buffer,
                                  double* value);

struct McIntegrationSpec {
  int32_t dimension = 0;       // uniforms per draw
  int32_t maxEvaluations = 0;  // budget of the adaptive mode
  uint8_t fixedCount = 0;      // 1: exactly `fixedEvaluations` evaluations, no stopping test
  uint8_t modeFlag = 0;        // refused together with fixedCount
  uint8_t antithetic = 0;      // 1: every evaluation averages the integrand at u and 1 - u
  int32_t fixedEvaluations = 0;
  double absoluteTolerance = 0;
  double relativeTolerance = 0;
  double* buffer = nullptr;  // `dimension` doubles; from `allocator` on first use when null
  McAllocator* allocator = nullptr;
  void* drawContext = nullptr;
  void* integrandContext = nullptr;
  McDrawFn draw = nullptr;
  McIntegrandFn integrand = nullptr;
};

struct McEstimate {
  double mean = 0;
  double meanVariance = 0;  // the estimated variance of `mean`
  double errorBound = 0;    // 3 sqrt(meanVariance)
  int32_t evaluations = 0;  // an antithetic pair counts once
};

// 0; 1 the adaptive budget ran out before the error target (the estimate is kept); -1 a
// dimension below 1; -2 no buffer; -3 fixed count with the mode flag, or an empty budget.
int32_t ldvMcIntegrate(McIntegrationSpec& spec, McEstimate& estimate);

// ---- Multivariate normal terms --------------------------------------------------------------

// The kinds of the shared conditioning (interval/multivariate_normal.h).
enum : int32_t {
  kMvnValue = kIvlMvnValue,      // observed as a value
  kMvnAbove = kIvlMvnAbove,      // above its limit
  kMvnBelow = kIvlMvnBelow,      // below its limit
  kMvnBetween = kIvlMvnBetween,  // between its two limits
};

struct MvnOrdering {
  std::vector<int32_t> order;  // position -> component
  double weight = 0;
};

struct MvnProblem {
  int32_t componentCount = 0;
  int32_t leadingValueCount = 0;  // written by the value routine
  int32_t simulatedCount = 0;     // uniforms per draw; written by the value routine
  int32_t* kinds = nullptr;
  // Per component a pair, centred on the component's mean and divided by its scale: the value or
  // the single limit first; lower then upper limit for kMvnBetween.
  double* limits = nullptr;
  double* work = nullptr;      // conditional standardised values of the current draw
  double* cholesky = nullptr;  // lower factor of the correlations, packed by rows, unit rows
  double* limitDerivatives = nullptr;        // 2n
  double* choleskyDerivatives = nullptr;     // element (r, c), c < r, at c + r(r-1)/2
  double* correlationDerivatives = nullptr;  // the same indexing
  double* jacobian = nullptr;                // d(correlations)/d(lower elements), packed
  double* jacobianInverse = nullptr;
  double value = 0;  // -log(density of the values times probability of the limited components)
  int32_t seed = 0;  // of this evaluation's draws
  double step = 0;   // finite-difference step of the limits (set-up: 1e-6 by default)
  McIntegrationSpec integration;
  // The orders in which the sampler conditions the components and their blend weights, and
  // the factor, kinds and limits of the order being evaluated.
  std::vector<MvnOrdering> orderings;
  std::vector<int32_t> orderedKinds;
  std::vector<double> orderedCholesky, orderedLimits;
};

// The orders of the record's components that the sampler's estimate blends, with weights that
// sum to 1: the leading values keep their places, and each stage weighs the remaining limited
// components by a steep power of their conditional probability given the truncated means of
// those before, so that nearly all weight lies on the most restrictive first (a single order,
// the components' own, when fewer than three limited components follow the values).
void ldvMvnOrderings(const MvnProblem& problem, std::vector<MvnOrdering>& out);
// The record's factor, kinds and limits in `order`, into its ordered buffers; false when a
// pivot of the reordered factor vanishes.
bool ldvMvnReorder(MvnProblem& problem, const std::vector<int32_t>& order);

// The term for the record's current contents; the missing value when the sum of the value
// components overflows. Leaves `limits` as it found them.
double ldvMvnNegLogProbability(const double tailGuard[3], MvnProblem& problem);
// 0 with `value` (and the derivatives when wanted) stored; 1 when the term is not finite
// (nothing stored).
int32_t ldvMvnEvaluate(const double tailGuard[3], MvnProblem& problem, bool wantDerivatives);
// Recomputes `jacobian` and `jacobianInverse` from the Cholesky factor.
int32_t ldvMvnCorrelationJacobian(MvnProblem& problem);
// Zero-fills the record and installs the draw and integrand callbacks.
int32_t ldvRegisterMvnCallbacks(MvnProblem& problem);

// The callbacks: a block of uniforms from the stream (which holds the block's length and
// destination), and the conditional product of one draw.
int32_t ldvMvnDrawCallback(void* stream, int32_t count, double* buffer);
int32_t ldvMvnIntegrandCallback(void* problem, int32_t count, const double* uniforms,
                                double* value);

}  // namespace limdep
