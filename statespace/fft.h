// Real fast Fourier transform: the unnormalised cosine and sine sums of a real sequence by a
// mixed-radix transform in the manner of Singleton (in place, square factors placed
// symmetrically at both ends of the factor table so that reordering is mostly pair swaps), for
// lengths whose prime factors are at most 23. The UCM engine uses it for the sums at the
// Fourier frequencies and falls back to direct sums when a length cannot be transformed.
#pragma once

#include <cstdint>

// Fixed limits of every factoring: largest factor, largest product of the square-free factors,
// and the room of the factor table.
inline constexpr int32_t kSsnFftMaxFactor = 23;
inline constexpr int32_t kSsnFftMaxSquareFreeProduct = 209;
inline constexpr int32_t kSsnFftTableSize = 11;

// Statuses of the transforms.
enum SsnFftStatus : int32_t {
  kSsnFftOk = 0,
  kSsnFftBadLength = 1,    // n < 2, a prime factor above 23, a square-free part above 209, or a
                           // factor table of more than 11 entries
  kSsnFftBadArguments = 2  // a null array or a sign other than +1 and -1; nothing is touched
};

// Factor table of n: entries whose product is n, the square factors at both ends in mirrored
// order and the square-free ones between (12 -> 2 3 2, 16 -> 4 4, 32 -> 4 2 4). `table` has room
// for kSsnFftTableSize entries. *count receives the number of entries (0 on failure),
// *squareCount the number of square entries at each end; *largestFactor and
// *squareFreeProduct enter holding the limits (23 and 209) and receive the largest entry and the
// product of the square-free entries.
void ssnFftFactor(int32_t n, int32_t* table, int32_t* count, int32_t* squareCount,
                  int32_t* largestFactor, int32_t* squareFreeProduct);

// In-place complex transform of (re, im), n values each: X_k = sum_j (re_j + i im_j)
// e^(sign 2 pi i jk/n), unscaled. Status as SsnFftStatus; on a nonzero status nothing moved.
int32_t ssnFftComplex(double* re, double* im, int32_t n, int32_t sign);

// Completes the transform of 2N real values from the N-point complex transform Z of
// z_j = x_(2j) + i x_(2j+1): on return re[k] = 2 C_k and im[k] = 2 S_k for k = 0..N. Both
// arrays hold N + 1 values.
void ssnFftRealFinish(double* re, double* im, int32_t n);

// Cosine and sine sums of the real sequence data[0..n): with h = n/2 (rounded down),
// data[k] = C_k = sum_j x_j cos(2 pi jk/n) for k = 0..h and data[h + k] = S_k = sum_j x_j
// sin(2 pi jk/n) for k = 1..n-h-1; sign -1 negates the sine sums. `work` holds n doubles of
// scratch and is cleared first. On kSsnFftBadLength the data is unchanged (the caller computes
// the sums directly); on kSsnFftBadArguments nothing is touched.
int32_t ssnFftReal(double* data, double* work, int32_t n, int32_t sign);
