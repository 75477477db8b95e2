// Orthonormal basis of a sequence of vectors by modified Gram-Schmidt, in place: the one home
// of the orthonormalisation that the UCM input screen, the class codings, the constraint
// projections of the optimizers and the projected gradients build on. Nothing allocates.
#pragma once

#include <cstdint>

// When the part r of a vector v outside the span of the kept vectors before it counts as
// nothing, so that v is dropped as a combination of them.
enum class SsnDependenceRule : int32_t {
  kSquaredShare,            // kept when |r|^2 > tolerance |v|^2 (a zero or NaN r is dropped)
  kLengthAbove,             // kept when |r| > tolerance (a NaN |r| is dropped)
  kLengthNotBelow,          // dropped when |r| <= tolerance (a NaN |r| is kept)
  kLengthNotBelowUnitScale  // dropped when |r| <= tolerance max(1, |v|) (a NaN |r| is kept)
};

// How |v| and |r| are measured: the plain sum of squares in entry order (and its square root),
// or a sum scaled by the largest entry so far, which neither overflows nor underflows.
enum class SsnLengthMeasure : int32_t { kSumOfSquares, kScaled };

// How a kept residual becomes a unit vector: r / |r| entry by entry, or r (1 / |r|).
enum class SsnNormalisation : int32_t { kDivideByLength, kMultiplyByReciprocal };

struct SsnOrthonormalOptions {
  int32_t length = 0;        // entries of each vector (the dimension n)
  int64_t entryStride = 1;   // from one entry of a vector to the next
  int64_t vectorStride = 0;  // from one vector to the next: rows or columns of a matrix
  int32_t passes = 2;        // projections of each vector on the basis: 1, or 2 for
                             // orthogonality to rounding ("twice is enough")
  SsnDependenceRule rule = SsnDependenceRule::kSquaredShare;
  double tolerance = 0.0;
  SsnLengthMeasure measure = SsnLengthMeasure::kSumOfSquares;
  SsnNormalisation normalisation = SsnNormalisation::kDivideByLength;
  // After the given vectors, the unit vectors e_0, e_1, ... are offered under the same rule
  // until the basis has `length` vectors: the kept ones span the orthogonal complement.
  bool completeWithComplement = false;
};

// Euclidean length of x[0], x[stride], ..., x[(n - 1) stride] as scale sqrt(sum (x_i/scale)^2),
// scale the largest |x_i| so far (the LAPACK dnrm2 recurrence), without overflow or underflow.
double ssnScaledLength(const double* x, int64_t stride, int64_t n);

// Orthonormalises `count` vectors in place, in order: each is projected `passes` times on the
// kept vectors before it (v -= (q.v) q, one q after the other, a coefficient from the current v),
// then kept and normalised, or dropped and set to 0, by the dependence rule. With
// completeWithComplement, `vectors` has room for count + length vectors, the routine writes e_i
// into vector count + i, and a unit vector not offered because the basis was full is set to 0.
// `kept` (count, or count + length, flags) says which vectors were kept; `lower` (optional,
// count (count + 1) / 2 doubles, packed lower triangle row by row) receives for vector j the
// coefficients on the kept vectors i < j (summed over the passes) and |r| on its diagonal, 0
// in the column of a dropped vector and on its diagonal: v_j = sum_i lower(j, i) q_i for a
// kept v_j. Gives the number of kept
// vectors (the rank, with the complement the full dimension when nothing is NaN).
int32_t ssnOrthonormalBasis(const SsnOrthonormalOptions& options, int32_t count, double* vectors,
                            bool* kept, double* lower);
