// ARMA moments of state blocks: the Durbin-Levinson map from partial autocorrelations to AR
// coefficients (and back, with its Jacobian), the sparse expansion of multiplicative factors,
// psi weights, the linear system of the first autocovariances and its recursion, and the packed
// Q and P0 blocks with their derivatives.
#include "statespace/arma_moments.h"

#include <cstdint>

#include "interval/packed_index.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace {

// Element (i, j) of a packed symmetric matrix.
inline double& packed(double* M, int32_t i, int32_t j) { return M[ivlPackedIndex(i, j)]; }

// a_j for j outside 0..p is 0.
inline double coefficientAt(const double* a, int32_t p, int32_t j) {
  return j < 0 || j > p ? 0.0 : a[j];
}

// Shell sort of (lag, coefficient) pairs by lag, with the gaps 2^k - 1.
void sortTerms(int32_t* lags, double* coefficients, int32_t count) {
  int32_t gap = 1;
  while (2 * gap + 1 < count) gap = 2 * gap + 1;
  for (; gap >= 1; gap = (gap - 1) / 2) {
    for (int32_t i = gap; i < count; ++i) {
      const int32_t lag = lags[i];
      const double coefficient = coefficients[i];
      int32_t j = i;
      for (; j >= gap && lags[j - gap] > lag; j -= gap) {
        lags[j] = lags[j - gap];
        coefficients[j] = coefficients[j - gap];
      }
      lags[j] = lag;
      coefficients[j] = coefficient;
    }
  }
}

// Adds the coefficients of equal lags (sorted input); zero sums keep their lag.
int32_t mergeTerms(int32_t* lags, double* coefficients, int32_t count) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (kept > 0 && lags[kept - 1] == lags[i]) {
      coefficients[kept - 1] += coefficients[i];
    } else {
      lags[kept] = lags[i];
      coefficients[kept] = coefficients[i];
      ++kept;
    }
  }
  return kept;
}

// Expands the product into (lags, coefficients), "1 minus" form; returns the term count.
int32_t expandInto(int32_t factorCount, const FactorPolynomial* factors, int32_t* lags,
                   double* coefficients) {
  int32_t count = 0;
  for (int32_t f = 0; f < factorCount; ++f) {
    const FactorPolynomial& factor = factors[f];
    const int32_t present = count;
    // (1 - sum u B^a)(1 - sum v B^b): the factor's own terms, then -u v at lag a + b.
    for (int32_t t = 0; t < factor.termCount; ++t) {
      lags[count] = factor.lags[t];
      coefficients[count] = factor.coefficients[t];
      ++count;
    }
    for (int32_t i = 0; i < present; ++i) {
      for (int32_t t = 0; t < factor.termCount; ++t) {
        lags[count] = lags[i] + factor.lags[t];
        coefficients[count] = -coefficients[i] * factor.coefficients[t];
        ++count;
      }
    }
    sortTerms(lags, coefficients, count);
    count = mergeTerms(lags, coefficients, count);
  }
  return count;
}

bool factorsValid(int32_t count, const FactorPolynomial* factors) {
  if (count < 0 || (count > 0 && factors == nullptr)) return false;
  for (int32_t f = 0; f < count; ++f) {
    const FactorPolynomial& factor = factors[f];
    if (factor.termCount < 0) return false;
    if (factor.termCount > 0 && (factor.lags == nullptr || factor.coefficients == nullptr)) {
      return false;
    }
    for (int32_t t = 0; t < factor.termCount; ++t) {
      if (factor.lags[t] < 1) return false;
    }
  }
  return true;
}

// Degree of the expanded product: the sum of each factor's largest lag.
int32_t productDegree(int32_t count, const FactorPolynomial* factors) {
  int32_t degree = 0;
  for (int32_t f = 0; f < count; ++f) {
    int32_t largest = 0;
    for (int32_t t = 0; t < factors[f].termCount; ++t) {
      if (factors[f].lags[t] > largest) largest = factors[f].lags[t];
    }
    degree += largest;
  }
  return degree;
}

}  // namespace

void ucmPacfToAr(const double* pacf, int32_t n, double* out, double* work) {
  for (int32_t k = 0; k < n; ++k) {
    // phi_(k,j) = phi_(k-1,j) - r_k phi_(k-1,k-j), j < k; phi_(k,k) = r_k (0-based here).
    for (int32_t j = 0; j < k; ++j) work[j] = out[j] - pacf[k] * out[k - 1 - j];
    for (int32_t j = 0; j < k; ++j) out[j] = work[j];
    out[k] = pacf[k];
  }
}

void ssnPacfToArDeriv(const double* pacf, int32_t n, int32_t k, double* deriv,
                      double* coefficients) {
  double* phi = coefficients;
  double* nextPhi = coefficients + n;
  double* nextDeriv = coefficients + 2 * static_cast<int64_t>(n);
  for (int32_t level = 0; level < n; ++level) {
    const double r = pacf[level];
    for (int32_t j = 0; j < level; ++j) {
      nextPhi[j] = phi[j] - r * phi[level - 1 - j];
      nextDeriv[j] = deriv[j] - r * deriv[level - 1 - j];
      if (level == k) nextDeriv[j] -= phi[level - 1 - j];
    }
    for (int32_t j = 0; j < level; ++j) {
      phi[j] = nextPhi[j];
      deriv[j] = nextDeriv[j];
    }
    phi[level] = r;
    deriv[level] = level == k ? 1.0 : 0.0;
  }
}

int32_t ssnArToPacfJacobian(const double* phi, int32_t n, double* pacf, double* jacobian,
                            double* work) {
  double* current = work;
  double* below = work + n;
  double* dCurrent = work + 2 * static_cast<int64_t>(n);
  double* dBelow = work + 3 * static_cast<int64_t>(n);
  // Seed i = -1 computes the partial autocorrelations alone; seeds 0..n-1 the Jacobian rows.
  for (int32_t seed = -1; seed < n; ++seed) {
    for (int32_t j = 0; j < n; ++j) {
      current[j] = phi[j];
      dCurrent[j] = j == seed ? 1.0 : 0.0;
    }
    for (int32_t level = n - 1; level >= 0; --level) {
      const double r = current[level];
      const double dr = dCurrent[level];
      if (seed < 0) pacf[level] = r;
      if (seed >= 0) jacobian[static_cast<int64_t>(seed) * n + level] = dr;
      const double denominator = 1.0 - r * r;
      if (!(denominator > 0.0)) return kSsnArmaBadArguments;
      for (int32_t j = 0; j < level; ++j) {
        const double mirrored = current[level - 1 - j];
        const double numerator = current[j] + r * mirrored;
        below[j] = numerator / denominator;
        dBelow[j] = (dCurrent[j] + dr * mirrored + r * dCurrent[level - 1 - j]) / denominator +
                    2.0 * r * dr * numerator / (denominator * denominator);
      }
      for (int32_t j = 0; j < level; ++j) {
        current[j] = below[j];
        dCurrent[j] = dBelow[j];
      }
    }
  }
  return 0;
}

int64_t ssnExpandedTermBound(int32_t factorCount, const FactorPolynomial* factors) {
  int64_t bound = 1;
  for (int32_t f = 0; f < factorCount; ++f) bound *= factors[f].termCount + 1;
  return bound - 1;
}

int32_t ssnExpandSparseFactors(int32_t factorCount, const FactorPolynomial* factors,
                               FactorPolynomial* out) {
  out->termCount = expandInto(factorCount, factors, out->lags, out->coefficients);
  return out->termCount;
}

int32_t ssnExpandLagPolynomial(int32_t factorCount, const FactorPolynomial* factors, double* dense,
                               int32_t* degree, double* coefficientWork, int32_t* lagWork) {
  const int32_t count = expandInto(factorCount, factors, lagWork, coefficientWork);
  *degree = count > 0 ? lagWork[count - 1] : 0;
  for (int32_t k = 0; k < *degree; ++k) dense[k] = 0.0;
  for (int32_t t = 0; t < count; ++t) dense[lagWork[t] - 1] = coefficientWork[t];
  return count;
}

void ssnPolyRatioSeries(int32_t p, int32_t q, int32_t length, const double* a, const double* m,
                        double* psi) {
  psi[0] = 1.0;
  for (int32_t i = 1; i <= length; ++i) {
    double value = i <= q ? m[i] : 0.0;
    const int32_t top = i < p ? i : p;
    for (int32_t j = 1; j <= top; ++j) value -= a[j] * psi[i - j];
    psi[i] = value;
  }
}

void ssnAutocovSystem(int32_t p, const double* a, double* A) {
  const int32_t size = p + 1;
  for (int32_t k = 0; k < size; ++k) {
    A[k * size] = a[k];
    for (int32_t m = 1; m < size; ++m) {
      A[k * size + m] = coefficientAt(a, p, k + m) + coefficientAt(a, p, k - m);
    }
  }
}

void ssnAutocovSystemDeriv(int32_t p, int32_t l, double* dA) {
  const int32_t size = p + 1;
  for (int32_t k = 0; k < size; ++k) {
    dA[k * size] = k == l ? 1.0 : 0.0;
    for (int32_t m = 1; m < size; ++m) {
      dA[k * size + m] = (k + m == l ? 1.0 : 0.0) + (k - m == l ? 1.0 : 0.0);
    }
  }
}

void ssnCrossCovariances(int32_t q, int32_t count, const double* m, const double* psi, double* c) {
  for (int32_t k = 0; k < count; ++k) {
    double sum = 0.0;
    for (int32_t j = k; j <= q; ++j) sum += m[j] * psi[j - k];
    c[k] = sum;
  }
}

void ssnCrossCovariancesDeriv(int32_t q, int32_t count, const double* m, const double* psi,
                              const double* dm, const double* dpsi, double* dc) {
  for (int32_t k = 0; k < count; ++k) {
    double sum = 0.0;
    for (int32_t j = k; j <= q; ++j) sum += dm[j] * psi[j - k] + m[j] * dpsi[j - k];
    dc[k] = sum;
  }
}

int64_t ssnArmaSolveWorkDoubles(int32_t p) {
  const int64_t size = p + 1;
  return size * size + ssnSolveLinearWorkDoubles(p + 1);
}

int32_t ssnSolveAutocovariances(int32_t p, int32_t q, int32_t r, const double* a, const double* A,
                                const double* c, double* gamma, double* work) {
  const int32_t size = p + 1;
  double* copy = work;
  for (int64_t i = 0; i < static_cast<int64_t>(size) * size; ++i) copy[i] = A[i];
  const int32_t kept = (p < q ? p : q) + 1;
  for (int32_t k = 0; k < size; ++k) gamma[k] = k < kept ? c[k] : 0.0;
  const int32_t status =
      ssnSolveLinear(copy, gamma, size, 1, work + static_cast<int64_t>(size) * size, 0);
  if (status != kSolveOk) return status;
  for (int32_t k = size; k < r; ++k) {
    double value = c[k];
    for (int32_t j = 1; j <= p; ++j) value -= a[j] * gamma[k - j];
    gamma[k] = value;
  }
  return 0;
}

int32_t ssnSolveAutocovariancesDeriv(int32_t p, int32_t r, const double* a, const double* da,
                                     const double* A, const double* dA, const double* gamma,
                                     const double* dc, double* dgamma, double* work) {
  const int32_t size = p + 1;
  double* copy = work;
  for (int64_t i = 0; i < static_cast<int64_t>(size) * size; ++i) copy[i] = A[i];
  for (int32_t k = 0; k < size; ++k) {
    dgamma[k] = dc[k] - ssnVecDot(dA + static_cast<int64_t>(k) * size, gamma, size);
  }
  const int32_t status =
      ssnSolveLinear(copy, dgamma, size, 1, work + static_cast<int64_t>(size) * size, 0);
  if (status != kSolveOk) return status;
  for (int32_t k = size; k < r; ++k) {
    double value = dc[k];
    for (int32_t j = 1; j <= p; ++j) value -= da[j] * gamma[k - j] + a[j] * dgamma[k - j];
    dgamma[k] = value;
  }
  return 0;
}

void ssnPsiWeightsDeriv(int32_t p, int32_t q, int32_t length, const double* a, const double* da,
                        const double* dm, const double* psi, double* dpsi) {
  dpsi[0] = 0.0;
  for (int32_t i = 1; i <= length; ++i) {
    double value = i <= q ? dm[i] : 0.0;
    const int32_t top = i < p ? i : p;
    for (int32_t j = 1; j <= top; ++j) value -= da[j] * psi[i - j] + a[j] * dpsi[i - j];
    dpsi[i] = value;
  }
}

void ssnPackedOuterBlock(double* out, int32_t s, int32_t r, const double* g, double x) {
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) packed(out, s + i, s + j) = x * g[i] * g[j];
  }
}

void ssnPackedOuterBlockDeriv(double* out, int32_t s, int32_t r, const double* g, const double* dg,
                              double x) {
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) packed(out, s + i, s + j) = x * (dg[i] * g[j] + g[i] * dg[j]);
  }
}

void ssnStationaryCovBlock(double* out, int32_t s, int32_t r, const double* gamma,
                           const double* psi, double x) {
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double value = gamma[i - j];
      for (int32_t k = 0; k < j; ++k) value -= psi[k] * psi[k + i - j];
      packed(out, s + i, s + j) = x * value;
    }
  }
}

void ssnStationaryCovBlockDeriv(double* out, int32_t s, int32_t r, const double* dgamma,
                                const double* psi, const double* dpsi, double x) {
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double value = dgamma[i - j];
      for (int32_t k = 0; k < j; ++k) value -= dpsi[k] * psi[k + i - j] + psi[k] * dpsi[k + i - j];
      packed(out, s + i, s + j) = x * value;
    }
  }
}

ArmaWorkSize ssnArmaAutocovariancesWork(int32_t arCount, const FactorPolynomial* arFactors,
                                        int32_t maCount, const FactorPolynomial* maFactors,
                                        int32_t r) {
  const int64_t arTerms = ssnExpandedTermBound(arCount, arFactors);
  const int64_t maTerms = ssnExpandedTermBound(maCount, maFactors);
  const int64_t terms = arTerms > maTerms ? arTerms : maTerms;
  const int64_t p = productDegree(arCount, arFactors);
  const int64_t q = productDegree(maCount, maFactors);
  const int64_t length = (p + 1 > r ? p + 1 : r) + q + 1;
  // expansion coefficients, a, m, psi, c, gamma, then A and the solve.
  ArmaWorkSize size{};
  size.doubles = terms + (p + 1) + (q + 1) + 3 * length + (p + 1) * (p + 1) +
                 ssnArmaSolveWorkDoubles(static_cast<int32_t>(p));
  size.ints = terms;
  return size;
}

int32_t ssnArmaAutocovariances(double sigma2, const FactorPolynomial* arFactors, int32_t arCount,
                               const FactorPolynomial* maFactors, int32_t maCount, int32_t r,
                               int32_t s, double* Q, double* P0, double* transition,
                               int32_t* intWork, double* doubleWork) {
  if (!factorsValid(arCount, arFactors) || !factorsValid(maCount, maFactors) || Q == nullptr ||
      transition == nullptr || intWork == nullptr || doubleWork == nullptr || s < 0) {
    return kSsnArmaBadArguments;
  }
  const int32_t p = productDegree(arCount, arFactors);
  const int32_t q = productDegree(maCount, maFactors);
  if (r < 1 || r < p || r < q + 1) return kSsnArmaBadArguments;

  // Additive forms a_0..a_p and m_0..m_q: the expanded "1 minus" coefficients negated.
  const int64_t terms =
      ssnExpandedTermBound(arCount, arFactors) > ssnExpandedTermBound(maCount, maFactors)
          ? ssnExpandedTermBound(arCount, arFactors)
          : ssnExpandedTermBound(maCount, maFactors);
  const int32_t length = (p + 1 > r ? p + 1 : r) + q + 1;
  double* expansion = doubleWork;
  double* a = expansion + terms;
  double* m = a + (p + 1);
  double* psi = m + (q + 1);
  double* c = psi + length;
  double* gamma = c + length;
  double* A = gamma + length;
  double* solveWork = A + static_cast<int64_t>(p + 1) * (p + 1);

  int32_t degree = 0;
  a[0] = 1.0;
  ssnExpandLagPolynomial(arCount, arFactors, a + 1, &degree, expansion, intWork);
  ssnVecScale(a + 1, a + 1, p, -1.0);
  m[0] = 1.0;
  ssnExpandLagPolynomial(maCount, maFactors, m + 1, &degree, expansion, intWork);
  ssnVecScale(m + 1, m + 1, q, -1.0);

  ssnPolyRatioSeries(p, q, r - 1, a, m, psi);
  ssnPackedOuterBlock(Q, s, r, psi, sigma2);

  for (int32_t i = 0; i < r; ++i) transition[i] = 0.0;
  for (int32_t k = 0; k < p; ++k) transition[r - 1 - k] = -a[k + 1];

  if (P0 == nullptr) return 0;
  ssnAutocovSystem(p, a, A);
  const int32_t count = p + 1 > r ? p + 1 : r;
  ssnCrossCovariances(q, count, m, psi, c);
  const int32_t status = ssnSolveAutocovariances(p, q, r, a, A, c, gamma, solveWork);
  if (status != 0) return status;
  ssnStationaryCovBlock(P0, s, r, gamma, psi, sigma2);
  return 0;
}

void ucmPlacePackedBlock(double* destination, const double* source, int32_t start, int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      packed(destination, start + i, start + j) =
          source == nullptr ? 0.0 : source[ivlPackedIndex(i, j)];
    }
  }
}
