// Sparse lag-polynomial products and in-place differencing for the ARIMA engine. Products are
// formed in the caller's arrays and merged by lag with the state-space kernels' term sort, so
// the routines allocate nothing.
#include "engines/arima/lag_polynomial.h"

#include <algorithm>

#include "runtime/missing.h"

void armFactorDegree(int32_t factorCount, const LagFactor* factors, int32_t* degree,
                     int32_t* termProduct) {
  int32_t sum = 0;
  int32_t product = factorCount > 0 ? 1 : 0;
  for (int32_t f = 0; f < factorCount; ++f) {
    const LagFactor& factor = factors[f];
    if (factor.termCount > 0) sum += factor.lags[factor.termCount - 1];
    product *= std::max(factor.termCount, 0) + 1;
  }
  *degree = sum;
  *termProduct = product;
}

void armMultiplyFactor(int32_t termCount, const int32_t* lags, const double* coefficients,
                       LagFactor* polynomial) {
  const int32_t p = polynomial->termCount;
  const int32_t t = std::max(termCount, 0);
  int32_t* outLags = polynomial->lags;
  double* outCoefficients = polynomial->coefficients;
  // (1 - sum a_i B^l_i)(1 - sum b_j B^m_j) = 1 - sum a_i B^l_i - sum b_j B^m_j
  //   + sum a_i b_j B^(l_i + m_j): in the "1 - sum" convention the cross terms carry -a_i b_j.
  int32_t n = p;
  for (int32_t j = 0; j < t; ++j) {
    outLags[n] = lags[j];
    outCoefficients[n] = coefficients[j];
    ++n;
  }
  for (int32_t i = 0; i < p; ++i) {
    for (int32_t j = 0; j < t; ++j) {
      outLags[n] = outLags[i] + lags[j];
      outCoefficients[n] = -outCoefficients[i] * coefficients[j];
      ++n;
    }
  }
  polynomial->termCount = ssnSortMergeTerms(outLags, outCoefficients, n);
}

void armExpandDifferencing(const int32_t* lags, int32_t lagCount, LagFactor* polynomial) {
  polynomial->termCount = 0;
  const double one = 1.0;
  for (int32_t k = 0; k < lagCount; ++k) {
    if (lags[k] <= 0) continue;
    armMultiplyFactor(1, &lags[k], &one, polynomial);
  }
}

void armSparseFromDense(const double* dense, int32_t degree, LagFactor* factor) {
  factor->termCount = std::max(degree, 0);
  for (int32_t l = 1; l <= degree; ++l) {
    factor->lags[l - 1] = l;
    factor->coefficients[l - 1] = -dense[l];
  }
}

void armApplyDifferencing(double** values, int32_t* length, int32_t lagCount, const int32_t* lags,
                          uint8_t** mask) {
  double* x = *values;
  uint8_t* m = mask != nullptr ? *mask : nullptr;
  int32_t n = *length;
  for (int32_t k = 0; k < lagCount; ++k) {
    const int32_t d = lags[k];
    if (d <= 0) continue;
    if (d >= n) {  // nothing is left: the whole series is dropped
      x += std::max(n, 0);
      if (m != nullptr) m += std::max(n, 0);
      n = 0;
      break;
    }
    for (int32_t t = n - 1; t >= d; --t) {
      if (m == nullptr) {
        x[t] -= x[t - d];
      } else if (m[t] != 0 && m[t - d] != 0) {
        x[t] -= x[t - d];
      } else {
        x[t] = kRtMissing;
        m[t] = 0;
      }
    }
    x += d;
    if (m != nullptr) m += d;
    n -= d;
  }
  *values = x;
  if (mask != nullptr) *mask = m;
  *length = n;
}
