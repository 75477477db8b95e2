// Scalar probability functions shared by the engines, the model manager, the diagnosis and the
// procedures: the constants of the normal density, the standard normal density and distribution
// with its log tails, Mills ratio, inverse Mills ratio and quantile, the regularized incomplete
// beta with the t and F tails on it, an estimate's two-sided p value, the regularized incomplete
// gamma with the chi-square tail and quantile, and the logs of gamma and beta.
// Pure functions: no allocation, no messages, no state; failures come back in the result, but
// for the Mills ratio's overflow, which traps through rtExp.
#pragma once

#include <cstddef>
#include <cstdint>

// Constants of the normal density phi(x) = e^(-x^2/2) / sqrt(2 pi), each the double nearest to
// its value (mpmath, 40 digits): ln sqrt(2 pi) = 0.91893853320467274178..., ln(2 pi) =
// 1.83787706640934548356... (twice the first, exactly, in doubles) and 1 / sqrt(2 pi) =
// 0.39894228040143267794...
inline constexpr double kIvlLogSqrtTwoPi = 0.9189385332046728;
inline constexpr double kIvlLogTwoPi = 1.8378770664093456;
static_assert(kIvlLogTwoPi == 2.0 * kIvlLogSqrtTwoPi);
inline constexpr double kIvlInvSqrtTwoPi = 0.3989422804014327;

// Statuses of ivlMillsRatio, ivlInverseMillsRatio and ivlNormalLogTail.
enum IvlMillsStatus : int32_t {
  kIvlMillsOk = 0,
  kIvlMillsNotConverged = 1  // the continued fraction did not settle in 100 steps
};

// Statuses of ivlIncompleteBeta.
enum IvlIncompleteBetaStatus : int32_t {
  kIvlBetaOk = 0,
  kIvlBetaBadArgument = -1,  // x outside [0, 1], a shape not positive, or no convergence
  kIvlBetaShapeTooLarge = 1  // a shape above 2147483647: nothing is written
};

// Standard normal density phi(x) = e^(-x^2/2) / sqrt(2 pi); 0 where the exponential underflows.
double ivlNormalDensity(double x);

// Standard normal distribution function Phi(x), through Cody's erf/erfc. Exactly 0 below about
// -37.6403 and 1 above about 8.3; a NaN argument (a missing value among them) gives the
// ordinary missing value.
double ivlNormalCdf(double x);

// erf(x) and erfc(x) by Cody's CALERF approximations for every x: erfc is 0 above
// 1003.7843389117924 and where e^(-x^2) underflows; the first interval (|x| <= 0.46875) gives
// erf with the sign of x directly, the others come from erfc(|x|) by symmetry. A NaN argument
// gives NaN.
double ivlErf(double x);
double ivlErfc(double x);
// ln Phi(x) into *lower, ln(1 - Phi(x)) into *upper and ln phi(x) into *logDensity; the
// logarithms of the tail below |x| < 5 and of 1 less the tail are runtime/log_kernel.h's (those of
// ivlNormalLogCdfInverseMills and its batches, which vectorise them). Status 0, or
// kIvlMillsNotConverged when the Mills ratio of the far tail fails (then only *logDensity is
// written). A NaN argument writes the missing value into all three and gives status 0.
int32_t ivlNormalLogTail(double x, double* lower, double* upper, double* logDensity);

// Mills ratio (1 - Phi(x)) / phi(x) into *out. Status 0; kIvlMillsNotConverged with the last
// convergent in *out when the continued fraction of x >= 5 does not settle. Below about -37.6
// (and at -infinity) the ratio is too large for a double: rtExp raises its overflow trap (the
// largest double in *out when the trap is declined). A NaN argument gives the missing value and
// status 0; +infinity gives 0. May throw host::TrapUnwind.
int32_t ivlMillsRatio(double x, double* out);

// The z with Phi(z) = p. p = 0 gives -37.64030867301702 (where Phi becomes 0) and p = 1 gives
// 7.941345326170997; below 1e-16 a Newton iteration on ln Phi, which gives -37.51776241585513
// when it fails. p outside [0, 1] or NaN gives the ordinary missing value.
double esmNormalQuantile(double p);

// ln(1 + x), accurate near 0 (the C library's log1p, within an ulp of the exact value).
double ivlLog1p(double x);

// The inverse Mills ratio lambda(x) = phi(x) / Phi(x) into *out (Heckman's lambda at the
// selection index x; phi(z) / (1 - Phi(z)) is lambda(-z)). From x = -5 down 1 / R(-x) with the
// continued fraction of ivlMillsRatio, so that the ratio stays accurate (near -x) where Phi
// underflows. Where |x| < 5 the density is e^(-x^2/2) by rtExp's inline form (the one the batches
// of ivlNormalLogCdfInverseMills vectorise). Status as ivlMillsRatio's at -x; -infinity gives
// +infinity, +infinity 0 and a NaN argument the missing value.
int32_t ivlInverseMillsRatio(double x, double* out);

// ln Phi(x) into *logCdf and, when `inverseMills` is not null, phi(x) / Phi(x) into it: the values
// of ivlNormalLogTail's *lower and of ivlInverseMillsRatio, bit for bit, from one evaluation of
// erf or erfc where |x| < 5 (a likelihood's pass needs both at every observation). Status as
// ivlNormalLogTail's (on failure *logCdf is not written).
int32_t ivlNormalLogCdfInverseMills(double x, double* logCdf, double* inverseMills);

// The largest batch of ivlNormalLogCdfInverseMillsBatch.
inline constexpr int32_t kIvlNormalBatch = 8;

// ivlNormalLogCdfInverseMills of x[0], ..., x[count - 1] (count at most kIvlNormalBatch), the
// same bits value by value, into logCdf[i] and, when `inverseMills` is not null, into
// inverseMills[i]: where |x| < 5 the rational forms of erf and erfc, their exponential, the
// density's exponential, the logarithm and the ratio's division go side by side in vector
// instructions. Status kIvlMillsOk, or the first value's status that is not (that value's
// logCdf[i] is then not written).
int32_t ivlNormalLogCdfInverseMillsBatch(const double* x, int32_t count, double* logCdf,
                                         double* inverseMills);

// The largest count of ivlNormalLogCdfInverseMillsGrouped.
inline constexpr int32_t kIvlNormalGroup = 256;

// ivlNormalLogCdfInverseMillsBatch of x[0], ..., x[count - 1] (count at most kIvlNormalGroup),
// the same bits value by value, with the values taken in runs of like ones: those of erf's
// first range, of erfc's second range and the far tails, so that a run takes one rational form
// in vector instructions where values of every kind come in any order. Status kIvlMillsOk, or the
// status of a value that is not (its logCdf[i] is then not written). The `ahead` bytes from `next`
// on (none when null) are asked of the memory a part after each chunk of a run, so that the
// caller's next data arrive while the values are evaluated rather than all at once (a prefetch
// never faults, wherever it points).
int32_t ivlNormalLogCdfInverseMillsGrouped(const double* x, int32_t count, double* logCdf,
                                           double* inverseMills, const void* next = nullptr,
                                           size_t ahead = 0);

// Correction term of Stirling's series for ln Gamma at x (six terms in 1/x^2).
double ivlStirlingCorrection(double x);

// ln Gamma(x) for x > 0; -99 (an error value, not a logarithm) when x <= 2.225073858507202e-308
// or x is NaN; +infinity gives +infinity.
double ivlLogGamma(double x);

// ln B(a, b); 99 (an error value) when a or b is not positive or is NaN.
double ivlLogBeta(double a, double b);

// Regularized incomplete beta I_x(a, b) into *out and the beta density
// x^(a-1) (1-x)^(b-1) / B(a, b) into *density, by a continued fraction of at most 399 steps (with
// Paulson's normal approximation for very large shapes). Status as IvlIncompleteBetaStatus: on
// -1 *out = -1 and *density = 0; on 1 (a shape above 2147483647) nothing is written.
int32_t ivlIncompleteBeta(double x, double a, double b, double* out, double* density);

// Two-sided tail probability P(|T| > sqrt(x)) of a t variable with n degrees of freedom, x the
// squared t statistic; -2 when the incomplete beta fails (x negative, n not positive among them).
double esmTwoSidedTProb(double x, int32_t n);

// The distribution an estimate's t value is referred to for its p value.
enum class IvlTestReference : int32_t {
  kNormal,    // large-sample tests: P(|Z| > |t|)
  kStudentT,  // P(|T| > |t|) with the given degrees of freedom
};

// The two-sided p value of an estimate's t value (estimate / standard error): for the normal
// reference the chi-square(1) upper tail at t^2, for Student's t esmTwoSidedTProb(t^2, df). The
// ordinary missing value when t is not finite (missing among them), for Student's t with fewer
// than 1 degree of freedom, and when the incomplete beta fails; 0 where t^2 overflows.
double ivlTwoSidedPValue(double tValue, IvlTestReference reference, int32_t degreesOfFreedom);

// Upper tail probability of an F(d1, d2) variable at f; -1 for f < 0 or a degree of freedom not
// positive (NaN arguments included), -2 when the incomplete beta fails.
double ivlFTailProb(double f, double d1, double d2);

// P(chi-square with df degrees of freedom > x): the regularized upper incomplete gamma
// Q(df / 2, x / 2). 1 at x = 0; the ordinary missing value for df not positive, x negative or
// a NaN argument.
double ivlChiSquareUpperTail(double x, double df);

// Statuses of ivlIncompleteGamma.
enum IvlIncompleteGammaStatus : int32_t {
  kIvlGammaOk = 0,
  kIvlGammaFailed = 1  // a negative or NaN argument, or a series / fraction that did not settle
};

// Lower tail P(a, x), upper tail Q(a, x) = 1 - P and the gamma density x^(a-1) e^(-x) / Gamma(a)
// at x for shape a. On failure both tails are -2 and the density 0. Shape 0 gives P = 1; x = 0
// gives P = 0 with density 1 for a = 1 and 0 otherwise; x = +infinity gives P = 1, density 0.
// An infinite shape fails. Shapes of 1e9 and more near the mode use a corrected normal
// approximation; otherwise a series (x below the shape) or Legendre's continued fraction.
int32_t ivlIncompleteGamma(double x, double a, double* lower, double* upper, double* density);

// The p-quantile of chi-square(df), the c with P(chi-square(df) <= c) = p, into *quantile: 0, or
// 1 with *quantile untouched when p < 0, p >= 0.9999999999999, df <= 0, df >= 1e14 (NaN
// arguments among them) or the iteration does not settle. p = 0 gives 0; df need not be whole.
// Accurate to a relative 1e-7 of the smaller tail probability.
int32_t ivlChiSquareQuantile(double p, double df, double* quantile);
