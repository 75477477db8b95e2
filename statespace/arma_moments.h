// ARMA moments of a state block: multiplicative AR and MA factor polynomials expanded, psi
// weights, autocovariances, the block's disturbance covariance, stationary initial covariance
// and transition coefficients, and their derivatives with respect to the expanded coefficients,
// the factor coefficients and the partial autocorrelations that parameterize them. Packed
// symmetric storage throughout; every routine works in the caller's workspace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/layout_pins.h"

// A factor polynomial 1 - sum_t coefficients[t] B^lags[t] (lags at least 1). Laid out like the
// specification readers' lag factors (termCount, lags, coefficients), so those can be passed
// as they are.
struct FactorPolynomial {
  int32_t termCount;
  int32_t* lags;
  double* coefficients;
};

// Status of the routines below that check their arguments (the others trust them).
inline constexpr int32_t kSsnArmaBadArguments = -1;

// ---- Partial autocorrelations ----

// The maps themselves are ivlPacfToAr and ivlArToPacf (interval/serial_correlation.h); these
// are the same recursions with their derivatives.

// The recursion of ivlPacfToAr with the derivative of every phi with respect to r_k (k 0-based)
// into deriv; coefficients holds n doubles of output followed by 2n doubles of workspace.
void ssnPacfToArDeriv(const double* pacf, int32_t n, int32_t k, double* deriv,
                      double* coefficients);

// The inverse recursion from phi_1..phi_n back to r_1..r_n and the Jacobian of it:
// jacobian[i n + j] = d r_j / d phi_i (row-major n by n). work holds 4n doubles. Gives 0, or
// kSsnArmaBadArguments when some |r_k| reaches 1 (the polynomial is not stationary).
int32_t ssnArToPacfJacobian(const double* phi, int32_t n, double* pacf, double* jacobian,
                            double* work);

// ---- Factor expansion ----

// Sorts `count` (lag, coefficient) terms by ascending lag (a Shell sort with the gaps 2^k - 1)
// and merges equal lags by adding their coefficients; a merged coefficient of zero keeps its
// lag. Returns the merged term count.
int32_t ssnSortMergeTerms(int32_t* lags, double* coefficients, int32_t count);

// Terms of the expanded product of the factors before merging, at most prod (termCount + 1) - 1:
// the room that the expansion workspaces need.
int64_t ssnExpandedTermBound(int32_t factorCount, const FactorPolynomial* factors);

// The product of the factors as one sparse polynomial in `out` (sorted distinct lags; a merged
// coefficient of zero keeps its lag). out's arrays need ssnExpandedTermBound entries. Returns
// its term count (0 without factors).
int32_t ssnExpandSparseFactors(int32_t factorCount, const FactorPolynomial* factors,
                               FactorPolynomial* out);

// The product of the factors densely: dense[k - 1] = expanded coefficient of lag k for
// k = 1..degree (zero where no term), *degree = largest lag (0 without factors). The
// coefficient and lag workspaces need ssnExpandedTermBound entries. Returns the number of
// distinct lags.
int32_t ssnExpandLagPolynomial(int32_t factorCount, const FactorPolynomial* factors, double* dense,
                               int32_t* degree, double* coefficientWork, int32_t* lagWork);

// ---- Moments ----

// psi_0..psi_L of m(B) / a(B) with additive coefficients a_0..a_p and m_0..m_q (a_0 = m_0 = 1):
// psi_0 = 1, psi_i = m_i - sum_(j=1..min(i,p)) a_j psi_(i-j), m_i = 0 beyond q.
void ssnPolyRatioSeries(int32_t p, int32_t q, int32_t length, const double* a, const double* m,
                        double* psi);

// The (p+1) by (p+1) autocovariance system A (row-major) from a_0..a_p:
// A(k, 0) = a_k, A(k, m) = a_(k+m) + a_(k-m) (a_j = 0 outside 0..p). a_0 is taken as 1 and
// not read. Row k is the equation sum_(i=0..p) a_i gamma_|k-i| = c_k of the autocovariances.
void ssnAutocovSystem(int32_t p, const double* a, double* A);
// Its derivative with respect to a_l: the system built from the unit vector at l.
void ssnAutocovSystemDeriv(int32_t p, int32_t l, double* dA);

// Cross covariances c_k = sum_(j=k..q) m_j psi_(j-k) for k = 0..count-1 (0 beyond q): the
// covariances of a(B) x_t with x_(t-k) when psi are the psi weights of m(B) / a(B). m_0 and psi_0
// are taken as 1 and not read. With psi = m they are the autocovariances of the MA part alone.
void ssnCrossCovariances(int32_t q, int32_t count, const double* m, const double* psi, double* c);
// Their derivative from dm and dpsi.
void ssnCrossCovariancesDeriv(int32_t q, int32_t count, const double* m, const double* psi,
                              const double* dm, const double* dpsi, double* dc);

// The autocovariance equations solved in place: gamma[0..p] receives the solution of A gamma = c
// (c cut to its first min(p, q) + 1 entries, zero beyond) by ssnSolveLinear, which overwrites A
// (from ssnAutocovSystem) with its factors. solverWork: ssnSolveLinearWorkDoubles(p + 1). Returns
// the solver's status; after a failure gamma holds no meaningful values.
int32_t ssnSolveAutocovSystem(int32_t p, int32_t q, double* A, const double* c, double* gamma,
                              double* solverWork);

// gamma_0..gamma_(r-1) in units of sigma2: solves A gamma = c (c cut to its first min(p, q) + 1
// entries) with ssnSolveLinear, then gamma_k = c_k - sum_(j=1..p) a_j gamma_(k-j) for p < k < r.
// c holds max(p + 1, r) cross covariances. work: (p+1)^2 doubles for the copy of A, then the
// solver's workspace (ssnArmaSolveWorkDoubles). Returns the solver's status (0 when solved).
int32_t ssnSolveAutocovariances(int32_t p, int32_t q, int32_t r, const double* a, const double* A,
                                const double* c, double* gamma, double* work);
// Doubles of the workspace of ssnSolveAutocovariances and its derivative for order p.
int64_t ssnArmaSolveWorkDoubles(int32_t p);
// Solves A dgamma = dc - dA gamma and extends dgamma by the differentiated recursion; same
// workspace and status.
int32_t ssnSolveAutocovariancesDeriv(int32_t p, int32_t r, const double* a, const double* da,
                                     const double* A, const double* dA, const double* gamma,
                                     const double* dc, double* dgamma, double* work);

// dpsi_i = dm_i - sum_(j=1..min(i,p)) (da_j psi_(i-j) + a_j dpsi_(i-j)), dpsi_0 = 0, for
// i = 0..length.
void ssnPsiWeightsDeriv(int32_t p, int32_t q, int32_t length, const double* a, const double* da,
                        const double* dm, const double* psi, double* dpsi);

// The packed block x g g' of order r placed at (s, s) of the packed matrix `out`.
void ssnPackedOuterBlock(double* out, int32_t s, int32_t r, const double* g, double x);
// The packed block x (dg g' + g dg').
void ssnPackedOuterBlockDeriv(double* out, int32_t s, int32_t r, const double* g, const double* dg,
                              double x);
// The stationary initial covariance block x (gamma_(i-j) - sum_(k<j) psi_k psi_(k+i-j)).
void ssnStationaryCovBlock(double* out, int32_t s, int32_t r, const double* gamma,
                           const double* psi, double x);
// Its derivative x (dgamma_(i-j) - sum_(k<j) (dpsi_k psi_(k+i-j) + psi_k dpsi_(k+i-j))).
void ssnStationaryCovBlockDeriv(double* out, int32_t s, int32_t r, const double* dgamma,
                                const double* psi, const double* dpsi, double x);

// Workspace of ssnArmaAutocovariances for the given factors and block order.
struct ArmaWorkSize {
  int64_t doubles;
  int64_t ints;
};
ArmaWorkSize ssnArmaAutocovariancesWork(int32_t arCount, const FactorPolynomial* arFactors,
                                        int32_t maCount, const FactorPolynomial* maFactors,
                                        int32_t r);

// The block of an ARMA process with the given AR and MA factors at state index s, order r
// (r >= max(p, q + 1)): Q(s+i, s+j) = sigma2 psi_i psi_j into the packed Q; when P0 is not null
// the stationary covariance block into the packed P0; transition[0..r) = 0 except entry
// r-1-k = phi_(k+1) for k < p. Returns 0, kSsnArmaBadArguments (r too small, s + r above
// 46341 where the packed indexes would overflow, a null array, a lag below 1), or the solver's
// nonzero status for a singular autocovariance system (the P0 block is then not meaningful; Q and
// the transition are still produced).
int32_t ssnArmaAutocovariances(double sigma2, const FactorPolynomial* arFactors, int32_t arCount,
                               const FactorPolynomial* maFactors, int32_t maCount, int32_t r,
                               int32_t s, double* Q, double* P0, double* transition,
                               int32_t* intWork, double* doubleWork);

// Copies the packed source of order size into rows and columns start..start+size-1 of the
// packed destination; a null source sets that block to zero.
void ucmPlacePackedBlock(double* destination, const double* source, int32_t start, int32_t size);

// ---- Derivative blocks of one ARMA state block ----

// The argument record of ssnArmaBlockMoments (C layout; the offsets are pinned below).
//
// AR factors are positional: arFactors[0] is the nonseasonal factor and arFactors[1] the
// seasonal one (a block with only a seasonal factor passes an empty nonseasonal factor,
// termCount 0, in front of it); the MA factors likewise. When excludeLagBlock is clear and
// lagOrderA + lagOrderB > 0 the list holds one more factor after the arFactorCount listed ones,
// the extra lag factor, which enters every AR expansion (lagFactor names it for the caller and
// is not read here). When excludeLagBlock is set, the block's order is dimension reduced by
// lagOrderA + lagOrderB lagSpan and the list holds no extra factor.
//
// Output entries, in this order: the derivative with respect to sigma2 (when
// varianceDerivatives is set), then one entry per coefficient, in term order, of each free
// factor: nonseasonal AR, seasonal AR, nonseasonal MA, seasonal MA. Entry e has
//   covDerivs[e]        the packed r by r derivative of the disturbance-covariance block,
//   initDerivs[e]       the packed r by r derivative of the stationary initial covariance
//                       block (only with wantInitial; the table may be null otherwise),
//   transitionDerivs[e] r doubles: the derivative of the transition coefficients (entry
//                       r-1-k for phi_(k+1), as ssnArmaAutocovariances lays them out).
// Every block sits at (0, 0) of its own buffer; blockStart is where the caller places it.
//
// For each free factor with n terms and its partial autocorrelations at parameters[index..
// index+n), coefDerivs[k] (n doubles) receives the derivatives of the factor's coefficients
// with respect to its k-th partial autocorrelation; the derivative of a block with respect to
// that partial autocorrelation is sum_j coefDerivs[k][j] times the block of coefficient j.
//
// Scratch the caller provides (sizes from ssnArmaBlockSizes): lagWork and lagFactorWork are
// factor records with room for lagWorkTerms and lagFactorWorkTerms terms; lagWork holds the
// sparse expansion in use (AR, then MA) and lagFactorWork the product of the factors other than
// the one whose chain rule is being applied. arLagCovDerivs and arLagInitDerivs are tables of
// lagEntryCount packed r by r blocks: the derivatives with respect to each distinct lag of the
// expanded AR polynomial, then reused for the lags of the expanded MA polynomial.
struct ArmaBlock {
  int32_t blockStart;
  uint8_t varianceDerivatives;
  int32_t lagSpan;
  int64_t reserved[2];  // carried for the caller, not read here
  int32_t lagOrderA;
  int32_t lagOrderB;
  const FactorPolynomial* lagFactor;
  int32_t arFactorCount;
  const FactorPolynomial* arFactors;
  int32_t maFactorCount;
  const FactorPolynomial* maFactors;
  uint8_t arFree;
  uint8_t seasonalArFree;
  uint8_t maFree;
  uint8_t seasonalMaFree;
  int32_t dimension;
  double** covDerivs;
  double** initDerivs;
  double** transitionDerivs;
  FactorPolynomial* lagWork;
  FactorPolynomial* lagFactorWork;
  double** arLagCovDerivs;
  double** arLagInitDerivs;
  int32_t arPacfIndex;
  double** arCoefDerivs;
  int32_t seasonalArPacfIndex;
  double** seasonalArCoefDerivs;
  int32_t maPacfIndex;
  double** maCoefDerivs;
  int32_t seasonalMaPacfIndex;
  double** seasonalMaCoefDerivs;
  int32_t excludeLagBlock;
};
TM_PIN_OFFSET(ArmaBlock, varianceDerivatives, 4);
TM_PIN_OFFSET(ArmaBlock, lagSpan, 8);
TM_PIN_OFFSET(ArmaBlock, reserved, 16);
TM_PIN_OFFSET(ArmaBlock, lagOrderA, 32);
TM_PIN_OFFSET(ArmaBlock, lagFactor, 40);
TM_PIN_OFFSET(ArmaBlock, arFactorCount, 48);
TM_PIN_OFFSET(ArmaBlock, maFactors, 72);
TM_PIN_OFFSET(ArmaBlock, arFree, 80);
TM_PIN_OFFSET(ArmaBlock, dimension, 84);
TM_PIN_OFFSET(ArmaBlock, covDerivs, 88);
TM_PIN_OFFSET(ArmaBlock, lagWork, 112);
TM_PIN_OFFSET(ArmaBlock, arLagInitDerivs, 136);
TM_PIN_OFFSET(ArmaBlock, arPacfIndex, 144);
TM_PIN_OFFSET(ArmaBlock, seasonalMaCoefDerivs, 200);
TM_PIN_OFFSET(ArmaBlock, excludeLagBlock, 208);
TM_PIN_SIZE(ArmaBlock, 216);

// What a block needs, from its factors and flags.
struct ArmaBlockSizes {
  int32_t arOrder;             // p, the extra lag factor included when it is part of the block
  int32_t maOrder;             // q
  int32_t dimension;           // r, after the extra lag block is excluded
  int32_t entryCount;          // entries of covDerivs, initDerivs and transitionDerivs
  int32_t lagEntryCount;       // entries of arLagCovDerivs and arLagInitDerivs
  int32_t packedSize;          // doubles of each packed block, r (r + 1) / 2
  int64_t lagWorkTerms;        // room of lagWork's arrays
  int64_t lagFactorWorkTerms;  // room of lagFactorWork's arrays
  int64_t workDoubles;         // the workspace of ssnArmaBlockMoments
};

// Fills `sizes` for the block's factors, flags and dimension. Returns 0, or
// kSsnArmaBadArguments for a record that ssnArmaBlockMoments would refuse on those grounds
// (a factor with a lag below 1, a negative order or span, a free flag for a factor the list
// does not hold, r below max(1, p, q + 1) or above 46341, where the packed indexes would
// overflow).
int32_t ssnArmaBlockSizes(const ArmaBlock* block, ArmaBlockSizes* sizes);

// Doubles of the ssnArmaBlockMoments workspace for AR order p, MA order q, block order r and
// the largest term count of a free factor. Layout, in order (n = max(p + 1, r)): a (p + 1),
// m (q + 1), psi (r), c (n), gamma (n), A ((p + 1)^2), dA ((p + 1)^2), da (p + 1), dm (q + 1),
// dpsi (r), dc (n), dgamma (n), the partial-autocorrelation recursion (3 maxFactorTerms), the
// solve (ssnArmaSolveWorkDoubles(p)).
int64_t ssnArmaBlockWorkDoubles(int32_t p, int32_t q, int32_t r, int32_t maxFactorTerms);

// Fills the derivative tables of the block for disturbance variance sigma2 and the parameter
// vector that holds the free factors' partial autocorrelations. The derivatives are those of
// the blocks that ssnArmaAutocovariances gives for the same factors, r and sigma2. Returns 0,
// kSsnArmaBadArguments (see ssnArmaBlockSizes; also a null table, table entry, scratch record
// or workspace that the call needs, or null parameters with a free factor), or, when
// wantInitial is set, the solver's nonzero status for a singular autocovariance system: the
// covariance and transition derivatives are still produced, while every initDerivs block is
// set to zero and is not meaningful.
int32_t ssnArmaBlockMoments(ArmaBlock* block, double sigma2, const double* parameters,
                            int32_t wantInitial, double* work);
