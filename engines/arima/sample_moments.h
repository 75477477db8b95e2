// Moment kernels of the ARIMA preliminary estimates: sample autocovariances of a series and
// sample cross-covariances of two series (both with optional validity masks, averaging over the
// pairs that exist), and the Yule-Walker solve, ordinary or extended, by sweeps of a packed
// symmetric system. Every array is the caller's; nothing allocates.
#pragma once

#include <cstdint>

// Statuses of armSampleAutocov besides kArmStatusOk.
inline constexpr int32_t kArmMomentsLagLowered = 2101;   // L >= n: L lowered to n - 1
inline constexpr int32_t kArmMomentsLagWithoutPair = 1;  // some lag has no valid pair

// Autocovariances gamma[0..L] and pair counts[0..L] of x[0..n) about its mean. Without a mask
// every lag is divided by n; with a mask (1 = valid) the mean is over the valid positions and
// each lag is averaged over the pairs where both positions are valid (no pair: missing value,
// count 0). work holds n doubles (x itself is not changed). Returns 0; 2101 when L >= n (L is
// lowered to n - 1 and the rest computed); 1 when some lag, lag 0 included, has no pair.
int32_t armSampleAutocov(const double* x, const uint8_t* mask, int32_t n, int32_t maxLag,
                         double* work, int32_t* counts, double* gamma);

// Cross-covariances of y and x over their common span [max(yFirst, xFirst), min(yLast, xLast)]
// (positions inclusive, N of them). Both series are centred in place over that span (the
// caller passes working copies): without masks about their means over the span, with masks
// about the means of their own valid positions. *varY and *varX receive the variances (sum of
// squares over N, or over the valid count; missing when a series has no valid position). For
// h = -L..L, L = min(N - 1, maxLag), cross[L + h] averages x_t y_(t+h) (positive h: y follows
// x) over the N - |h| pairs divided by N, or with masks over the pairs where both are valid
// (no pair: missing), and counts[L + h] gets the pair count. A null mask counts as all valid.
// Returns L. An empty span sets *noOverlap = 1, returns 0 and writes nothing else.
int32_t armSampleCrossCov(int32_t maxLag, double* y, const uint8_t* yMask, int32_t yFirst,
                          int32_t yLast, double* x, const uint8_t* xMask, int32_t xFirst,
                          int32_t xLast, int32_t* counts, double* cross, double* varY, double* varX,
                          int32_t* noOverlap);

// Doubles of the armYuleWalkerSweep work area for order p.
constexpr int64_t armYuleWalkerWorkDoubles(int32_t p) {
  return p <= 0 ? 1 : (2 * int64_t{p} > int64_t{p} + 1 ? 2 * int64_t{p} : int64_t{p} + 1);
}

// Solves sum_j a_j gamma(|k + i - j|) = gamma(k + i), i = 1..p (k = 0 ordinary Yule-Walker,
// k = q the extended equations of an ARMA(p, q) model) by sweeping the packed symmetric system
// of order p + 1 (the Toeplitz block, then the border row of right-hand sides). gamma holds
// gamma_0..gamma_(k+p). A pivot refused at tolerance t gets the coefficient 0.1 at once; so does a
// coefficient left undefined by missing moments. On return border[0..p) (the last row of `packed`,
// packed + p(p+1)/2) holds a_1..a_p of 1 - sum a_i B^i pulled into the stationary region, flags the
// p + 1 sweep flags and lags 1..p. work holds armYuleWalkerWorkDoubles(p) doubles.
void armYuleWalkerSweep(double tolerance, int32_t p, int32_t k, double* packed, const double* gamma,
                        char* flags, int32_t* lags, double* work, double* border);
