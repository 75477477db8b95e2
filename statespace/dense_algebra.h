// Dense kernels of the numeric library: small products of row-major and packed symmetric
// matrices (with the packed quadratic form and sandwich), ssnLuFactor, the LU factorization
// every library uses (Gaussian elimination with scaled partial pivoting), with its solve and
// inverse and ssnSolveLinear on them, and ssnCholesky, the Cholesky factorization every
// library uses, with ssnTriangularSolve, the solve with its factor. Dense matrices are
// row-major with a row stride equal to their column count; packed symmetric matrices are lower
// triangles row by row. Outputs never overlap inputs. Nothing allocates: scratch is the
// caller's.
#pragma once

#include <cstdint>

// m = 1: the scalar x'Ax into out[0]. m > 1: the packed m by m matrix X A X' (row i holds
// x_i'A x_0 .. x_i'A x_i). A is packed of order n, X is m by n, work holds n doubles (used only
// when m > 1). A non-zero `accumulate` adds to out instead of overwriting it. m <= 0 writes
// nothing; n <= 0 gives zeros.
void ssnPackedQuadraticForm(const double* A, int32_t n, const double* X, int32_t m, double* out,
                            double* work, int32_t accumulate);

// Packed lower triangle of A B' (n by n) for A and B n by k: out_ij = A_i . B_j, j <= i.
void ssnMatMulABtSquare(double* out, const double* A, const double* B, int32_t n, int32_t k);

// out (r by c) = A (r by n) B (n by c). n = 0 gives zeros.
void ssnMatMul(double* out, const double* A, const double* B, int32_t r, int32_t n, int32_t c);

// out (a by b) = A' B for A n by a and B n by b. n = 0 gives zeros.
void ssnMatMulAtB(double* out, const double* A, const double* B, int32_t a, int32_t n, int32_t b);

// out = packed lower triangle of A S B' (m by m) for A and B m by n and S packed of order n.
// Returns m (0 when m is not positive).
int32_t ssnPackedSandwich(double* out, const double* A, const double* S, const double* B, int32_t m,
                          int32_t n);

// out (a by b) = diag(v) M' for v of a values and M b by a: out_ij = v_i M_ji.
void ssnDiagTimesMatT(double* out, const double* v, const double* M, int32_t a, int32_t b);

// out (r by n) = A (r by n) S for S packed of order n. Returns r (0 when r is not positive).
int32_t ssnMatTimesSym(double* out, const double* A, const double* S, int32_t r, int32_t n);

// Statuses of ssnSolveLinear.
enum : int32_t {
  kSolveOk = 0,
  kSolveBadArguments = -1,  // n < 1, k < 0, a null array or a mode other than 0
  kSolveSingularPivot = 2,  // no candidate pivot reached the tolerance during elimination
  kSolveSingularLast = 3,   // the last pivot fell below the tolerance
};

// Scaled pivots below this are singular; one exactly equal is accepted.
inline constexpr double kSolvePivotTolerance = 5.684341886080804e-14;

// Bytes of the ssnSolveLinear workspace for order n: 3n doubles followed by n int32 values.
constexpr int64_t ssnSolveLinearWorkBytes(int32_t n) {
  return n <= 0 ? 0 : 24 * static_cast<int64_t>(n) + 4 * static_cast<int64_t>(n);
}
// The same workspace counted in doubles (rounded up), for callers that hold it as doubles.
constexpr int64_t ssnSolveLinearWorkDoubles(int32_t n) {
  return (ssnSolveLinearWorkBytes(n) + 7) / 8;
}

// Solves A X = B in place by Gaussian elimination with scaled partial pivoting: ssnLuFactor with
// the default options, then ssnLuSolve. A is n by n and on return holds the factors in the rows'
// own positions (rows are never moved; their order is in the permutation). B is n by k (column c
// is one right-hand side) and on success holds the solutions; on a singular status it is
// unchanged. k = 0 only factors. `work` is at least ssnSolveLinearWorkBytes(n) bytes, 8-byte
// aligned: 3n doubles (the solve's two vectors and the row scales) and then the permutation.
// Mode 0 (factor, then solve) is the only mode. Returns a status above.
int32_t ssnSolveLinear(double* A, double* B, int32_t n, int32_t k, void* work, int32_t mode);

// What ssnLuFactor accepts as a pivot. The pivot of column u is the remaining row whose entry in
// u is largest relative to the largest magnitude of that row in A as given (scaled partial
// pivoting, which makes the choice independent of the rows' units; ties go to the earlier row,
// a row of zeros or with an infinity weighs 0). It passes when that relative magnitude is at
// least scaledTolerance and its own magnitude is above absoluteTolerance; a NaN never passes.
struct SsnLuOptions {
  double scaledTolerance = kSolvePivotTolerance;
  double absoluteTolerance = 0.0;
  bool continueAfterFailure = false;  // count every failed column (left unreduced) instead of
                                      // stopping at the first; the factors are then unusable
};

// The LU factorization P A = L U of the n by n row-major A in place: row permutation[i] of A
// holds row i of L (the multipliers, left of the diagonal; L has a unit diagonal) and of U (on
// and right of the diagonal). Each multiplier is a_ru / u_uu and each update a_rj - m u_uj, in
// the order of the columns. `permutation` and `rowScale` hold n values each. Returns the number
// of pivots that failed (0: the factors are complete); without continueAfterFailure that is 0 or
// 1, and *failedColumn (when given) receives the column that failed (n - 1: the last pivot).
int32_t ssnLuFactor(double* A, int32_t n, const SsnLuOptions& options, int32_t* permutation,
                    double* rowScale, int32_t* failedColumn = nullptr);

// Solves A X = B with the factors of a successful ssnLuFactor: B is n by k (column c one
// right-hand side) and is overwritten by X. Forward substitution through L in the pivots' order,
// then back substitution through U, each sum a dot product in the order of the columns. `work`
// holds 2n doubles.
void ssnLuSolve(const double* A, const int32_t* permutation, int32_t n, double* B, int32_t k,
                double* work);

// Replaces the factors of a successful ssnLuFactor by the inverse of A: inv(U) in place of U,
// then X = inv(U) inv(L) column by column from the last, then inv(A) = X P with the rows moved to
// their own positions. `permutation` is used up (left as the identity); `work` holds n doubles.
void ssnLuInverse(double* A, int32_t* permutation, int32_t n, double* work);

// Storage of a symmetric matrix or of a lower triangular factor: packed lower triangle row by
// row (element (i, j), j <= i, at i(i+1)/2 + j), or row-major n by n of which the factorization
// reads and writes the lower triangle only (and the diagonal).
enum class SsnStorage : int32_t { kPacked, kDense };

// What ssnCholesky does with a pivot that fails its test.
enum class SsnFailedPivot : int32_t {
  kStop,        // stop there: the factor is unfinished
  kZeroColumn,  // the factor's column is zero (its diagonal too) and the factorization goes on
  kReplace,     // the pivot is replaced by `replacement` (a ridge on that element)
};

// How ssnCholesky factors and what it accepts as a pivot. A pivot d_j, the diagonal element
// a_jj less the squares of the factor's row j, passes when d_j > absoluteTolerance and, with a
// relativeTolerance r other than 0, also d_j > r a_jj (a test that keeps a small variance beside
// large ones; as d_j <= a_jj, it needs a_jj > 0 for 0 <= r < 1), and, with requireFinite, when
// d_j is finite. A NaN pivot never passes.
struct SsnCholeskyOptions {
  SsnStorage input = SsnStorage::kPacked;
  SsnStorage output = SsnStorage::kPacked;
  double absoluteTolerance = 0.0;
  double relativeTolerance = 0.0;
  bool requireFinite = false;
  SsnFailedPivot onFailure = SsnFailedPivot::kStop;
  double replacement = 0.0;         // kReplace: the pivot used instead of one that failed
  bool keepNegativePivots = false;  // kZeroColumn: a pivot below -absoluteTolerance stays on the
                                    // diagonal (as it is, not its root) to show the matrix
                                    // indefinite rather than singular
  bool clearUpper = false;          // dense output: zeros above the diagonal
  bool pivoting = false;            // symmetric pivoting: at step j the largest remaining pivot
                                    // comes first (ties to the first), recorded in `permutation`
};

// The lower Cholesky factor L of the symmetric order-n matrix A, A = L L' (with pivoting
// P A P' = L L', where row j of P A P' is row permutation[j] of A). Column j is
// l_jj = sqrt(d_j), l_ij = (a_ij - sum_{k<j} l_ik l_jk) / l_jj (0 below a zero l_jj), every sum
// taken term by term in the order of k. `in` and `out` are in their options' storage; they may
// be the same array when the storages are the same (in place), else `out` must not overlap
// `in` (a dense `out` keeps its upper triangle unless clearUpper). `permutation` (n values) is
// needed with pivoting only. Returns the number of pivots that failed (0: positive definite to
// the tolerances); after kStop that is 1, and the factor is complete only in its columns before
// the failed one. n <= 0 returns 0 and writes nothing.
int32_t ssnCholesky(const double* in, double* out, int32_t n, const SsnCholeskyOptions& options,
                    int32_t* permutation = nullptr);

// Which system ssnTriangularSolve solves with a lower triangular L.
enum class SsnTriangle : int32_t {
  kLower,            // L x = b, forward from the first element
  kLowerTransposed,  // L' x = b, back from the last
  kBoth,             // L L' x = b: kLower, then kLowerTransposed (a Cholesky factor's solve)
};

// What ssnTriangularSolve does with a diagonal element of L.
enum class SsnZeroDiagonal : int32_t {
  kDivide,  // always divides (a zero diagonal gives an infinity or NaN)
  kZero,    // an element whose diagonal is zero becomes 0 (a factor's zero column)
};

struct SsnTriangularSolveOptions {
  SsnStorage storage = SsnStorage::kPacked;  // L packed by rows, or row-major n by n
  SsnTriangle triangle = SsnTriangle::kBoth;
  SsnZeroDiagonal zeroDiagonal = SsnZeroDiagonal::kDivide;
};

// Solves with the lower triangular L of order n (as ssnCholesky leaves it, only the lower
// triangle read) in place of b. Element i of L x = b is x_i = (b_i - sum_{k<i} l_ik x_k) / l_ii
// and of L' x = b x_i = (b_i - sum_{k>i} l_ki x_k) / l_ii, every sum taken out of b_i one
// product at a time in increasing k. n <= 0 does nothing.
void ssnTriangularSolve(const double* L, int32_t n, double* b,
                        const SsnTriangularSolveOptions& options);

// Row k of the same factorization for a caller that grows the factor a row at a time: the
// packed A whose rows 0..k-1 already hold their rows of L is given row k of L in place, with a
// pivot that fails d_k > t left as a zero diagonal (a zero column: later rows get zeros
// beneath it). Returns the pivot d_k (0 for a negative k).
double ssnCholeskyRow(int32_t k, double* packed, double t);

// The pivot that row i (i >= j) would have at step j of the same factorization, for the packed
// A whose columns before j hold L and whose others still hold A: d = a_ii - sum_{k<j} l_ik^2,
// the squares taken out one at a time in the order of k.
double ssnCholeskyPivot(const double* packed, int32_t i, int32_t j);

// Step j of the pivoted factorization with the pivot chosen by the caller, who ranks the
// candidate rows by a measure of its own (ssnCholesky's pivoting takes the largest pivot): in
// the packed order-n A as above, rows and columns j and `pick` (j <= pick < n) are exchanged,
// the finished columns included, as ssnCholesky's pivoting exchanges them, and column j of L is
// formed from the pivot when it passes d_j > t (a failed pivot leaves column j as A's). Returns
// the pivot d_j.
double ssnCholeskyPivotedStep(double* packed, int32_t n, int32_t j, int32_t pick, double t);
