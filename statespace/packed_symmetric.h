// Operations on packed symmetric matrices (lower triangle row by row, element (i, j), j <= i,
// at i(i+1)/2 + j) for the filter, the smoother and the gradient filter: the rank-revealing
// factorization with its log determinant, a generalized inverse by pivoted sweeping, rank-one
// and rank-two updates, and products of packed matrices with each other and with row-major
// dense matrices. Orders n <= 0 leave every output untouched. Outputs must not overlap the
// inputs unless a function says otherwise. Nothing allocates.
#pragma once

#include <cstdint>

struct StateSpaceSystemOps;

// Factorizes the order-n packed S by sweeping its pivots in order into `result` (a copy of S).
// Pivot i is swept when its current diagonal exceeds tau d_i (d_i its diagonal in S) when
// d_i > tau, else tau^2 (a negative tolerance counts as 0, so only positive pivots are swept).
// With a `unit` u other than 1 (S in units of 1/u) the diagonals are measured in it: the test is
// relative when d_i u > tau, else the floor is tau^2 / u, so that S / u factorizes as S does.
// Swept pivots add the log of the pivot to *logDet and count in *rank; *leading counts them up
// to the first failed pivot. The rows and columns of failed pivots are cleared, so `result`
// holds the generalized inverse of S on the swept pivots and zeros elsewhere. `flags` receives
// '1' for swept and '0' for failed pivots (n characters); `work` holds n doubles. Any of the
// three outputs may be null. Returns n - rank (0 when n <= 0).
int32_t ssnSymFactorRank(const double* S, int32_t n, double* result, double* logDet, int32_t* rank,
                         int32_t* leading, double tau, double* work, char* flags,
                         double unit = 1.0);

// Generalized inverse of S into `result`. Mode 0: as ssnSymFactorRank (work: n doubles).
// Mode 1: sweeps pivots by size through ssnPackedSweepSolve with options 1 | 2 | 8 (work: 2n
// doubles, the saved diagonals then the sweep work). Returns n - rank, or -1 for another mode
// (outputs untouched).
int32_t ssnSymGeneralInverse(const double* S, int32_t n, double* result, double* logDet,
                             int32_t* rank, double tau, double* work, char* flags, int32_t mode);

// Option bits of ssnPackedSweepSolve.
enum : uint32_t {
  kSweepClearUnswept = 1,        // clear the rows and columns of pivots left unswept
  kSweepSaveReferences = 2,      // save the current diagonals as references for the ratio test
  kSweepZeroTinyReferences = 4,  // with 2: references of magnitude <= 2^-53 are saved as 0
  kSweepResetFlags = 8,          // set all n flags to '0' first
};

// Sweeps pivots first..last of the order-n packed S in place, chosen by size: repeatedly the
// unswept pivot with the largest diagonal (relative to its saved reference when references
// are kept) above the threshold |tol|. `savedDiag` holds n doubles (used with option 2), `work`
// n doubles. With tol >= 0, *logDet (when given) receives the sum of the logs of the swept
// pivots; with tol < 0 pivots are compared by magnitude and *logDet receives the missing value.
// A pivot that the sweep refuses is left unswept and not tried again. Returns the number of
// pivots swept (0, with nothing changed, for an empty or invalid range).
int32_t ssnPackedSweepSolve(double* S, int32_t first, int32_t last, int32_t n, char* flags,
                            double* savedDiag, double* work, double tol, double* logDet,
                            uint32_t options);

// Rank-one update: out = in + alpha x x' when out and in differ, out += alpha x x' when they
// are the same array; a non-zero `mode` gives out += in + alpha x x'. `outer`, when not null,
// receives the unscaled x x'.
void ssnPackedRank1Update(double* out, const double* in, const double* x, int32_t n, double alpha,
                          int32_t mode, double* outer);

// Rank-two update: out = alpha (x y' + y x'), or out += alpha (x y' + y x') when accumulating.
// `outer`, when not null, receives the unscaled x y' + y x'.
void ssnPackedRank2Update(double* out, const double* x, const double* y, int32_t n, double alpha,
                          int32_t accumulate, double* outer);

// out += alpha (x y' + y x'), then out += beta z z': ssnPackedRank2Update accumulating followed
// by ssnPackedRank1Update in place, in one pass over out when it shares no memory with x, y or
// z (the same products and sums, so the same bits).
void ssnPackedRank2ThenRank1(double* out, const double* x, const double* y, double alpha,
                             const double* z, double beta, int32_t n);

// tr(S R) = sum over i, j of S[i,j] R[i,j] for packed symmetric S and R of order n.
double ssnPackedTraceProduct(const double* S, const double* R, int32_t n);

// out += M + M' for a full n by n matrix M (only the lower triangle of the sum is stored).
void ssnPackedAddSymmetric(double* out, const double* M, int32_t n);

// Holds parameter i of the second derivatives (packed S of order n) of an estimation: its row
// and column cleared, so that a generalized inverse of S gives it no variance and the other
// parameters the covariance of their own block, that of the parameters left free. A parameter
// estimated on a bound is held so: the likelihood's curvature along it there says nothing of its
// sampling error, and its couplings to the others depend on where the search stopped and so on
// the units of the data. An i outside 0..n-1 changes nothing.
void ssnHoldPackedParameter(double* S, int32_t n, int32_t i);

// out (n values) = row i of the packed S of order n. An i outside 0..n-1 writes nothing.
void ssnUnpackSymRow(double* out, const double* S, int32_t i, int32_t n);

// out (n by n) = S T': row i of out is the transition T (slot 3 of the system operations)
// applied to column i of S. `work` holds n doubles.
void ssnApplyPerColumn(const StateSpaceSystemOps* ops, int32_t n, const double* S, double* work,
                       double* out);

// out (n by k) = S B' for B k by n; k = 1 gives S times a vector.
void ssnSymTimesMatT(double* out, const double* S, const double* B, int32_t n, int32_t k);

// out (n by k) = S M for M n by k. Nothing when k < 1.
void ssnSymTimesMat(double* out, const double* S, const double* M, int32_t n, int32_t k);

// out (m by k) = A B' for A m by l and B k by l.
void ssnMatMulABt(double* out, const double* A, const double* B, int32_t m, int32_t l, int32_t k);

// out (full n by n) = S R for packed S and R.
void ssnSymTimesSym(double* out, const double* S, const double* R, int32_t n);

// out (packed) = lower triangle of S R (used for traces).
void ssnSymTimesSymPacked(double* out, const double* S, const double* R, int32_t n);

// out (packed) = lower triangle of S R Q for packed S, R and Q (symmetric when Q = S). The
// unwritten tail of `out` serves as scratch, so out must not overlap S, R or Q.
void ssnSymSandwichPacked(double* out, const double* S, const double* R, const double* Q,
                          int32_t n);

// out (n values) = S z for a selection-like z: zero entries are skipped and rows for entries
// equal to 1 are added without multiplying. `work` holds n doubles.
void ssnSymTimesSelVec(double* out, const double* S, const double* z, double* work, int32_t n);

// out (k values) = r' M for M m by k, skipping zero entries of r and adding rows for entries
// equal to 1 without multiplying.
void ssnVecTimesMatSkipZero(double* out, const double* M, const double* r, int32_t m, int32_t k);
