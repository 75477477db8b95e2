// The multivariate normal probability of a box by sequential conditioning (Genz's separation of
// variables, the GHK simulator): with the correlation matrix R = L L' (L lower, packed by rows),
// X = L Z for independent standard normal Z, so component j given the earlier ones is normal
// with mean m_j = sum_{k<j} l_jk z_k and standard deviation l_jj. Component by component the
// probability p_j that it falls within its limits given the conditional values before it is
// a factor of the product, and its conditional value z_j is drawn from the truncated normal
// by the inverse of the distribution function at a uniform, p_j = Phi(b_j) - Phi(a_j) and
// z_j = Phi^-1(Phi(a_j) + u_j p_j) with a_j = (lower_j - m_j) / l_jj and b_j likewise. The mean
// of the product over uniform points is the probability (exact with one limited component
// left, which needs no uniform); a component observed as a value gives its conditional
// density instead. Pure functions: no allocation, no state.
#pragma once

#include <cstdint>

// How a component enters the term.
enum IvlMvnKind : int32_t {
  kIvlMvnValue = 0,     // observed as a value: its conditional density
  kIvlMvnAbove = -1,    // above its limit
  kIvlMvnBelow = -2,    // below its limit
  kIvlMvnBetween = -3,  // between its two limits
};

// One term's components: n kinds, per component a pair of limits (the value or the single limit
// first; lower then upper for kIvlMvnBetween), centred on the components' means and divided by
// their scales; the lower Cholesky factor L of their correlations, packed by rows (element
// (j, k) at j(j+1)/2 + k); and `work` (n doubles), which receives the conditional standardised
// values z_j.
struct IvlMvnTerm {
  int32_t n = 0;
  const int32_t* kinds = nullptr;
  const double* limits = nullptr;
  const double* cholesky = nullptr;
  double* work = nullptr;
  // The limits already divided by their components' diagonals l_jj: the standardised limit is
  // then limit - m_j / l_jj rather than (limit - m_j) / l_jj (the same number but for rounding;
  // a caller that keeps its limits so gets the values it always had).
  bool limitsPerDiagonal = false;
};

// Where a pass over the components starts: the component, the uniforms already used and the
// product of the factors before it (the conditional values before `component` already in work).
struct IvlMvnStart {
  int32_t component = 0;
  int32_t uniform = 0;
  double product = 1.0;
};

// The product of the conditional factors of one point of uniforms (one per limited component
// but the last) from `start` on. A value component's factor is its density
// e^(-a^2/2) / (sqrt(2 pi) l_jj); a limited one's is p_j, the upper tail through the reflected
// argument (Phi(-a)), as is a pair of limits whose lower one lies above the conditional mean,
// so that probabilities far out keep their digits. The arguments of Phi^-1 are held in [0, 1].
// Returns 0 as soon as the product is not positive (NaN among it). With `productAfter` (n
// values) also the running product after each component, 0 from the one that made it vanish.
double ivlMvnConditionalProduct(const IvlMvnTerm& term, IvlMvnStart start, const double* uniforms,
                                double* productAfter = nullptr);
