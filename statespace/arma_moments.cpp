// ARMA moments of state blocks: the derivatives of the Durbin-Levinson map from partial
// autocorrelations to AR coefficients (and the Jacobian of the map back), the sparse expansion
// of multiplicative factors, psi weights, the linear system of the first autocovariances and its
// recursion, the packed Q and P0 blocks with their derivatives, and the derivative tables of a
// whole ArmaBlock.
#include "statespace/arma_moments.h"

#include <cstdint>
#include <initializer_list>

#include "interval/packed_index.h"
#include "interval/serial_correlation.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace {

// Element (i, j) of a packed symmetric matrix.
inline double& packed(double* M, int32_t i, int32_t j) { return M[ivlPackedIndex(i, j)]; }

// The largest order whose packed indexes ivlPackedIndex forms without overflow: it computes
// i (i + 1) in 32 bits before halving, which holds for i up to 46340.
constexpr int64_t kLargestPackedOrder = 46341;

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

// Expands the product into (lags, coefficients), "1 minus" form, leaving factor `skip` out
// (-1 leaves none out); returns the term count.
int32_t expandInto(int32_t factorCount, const FactorPolynomial* factors, int32_t* lags,
                   double* coefficients, int32_t skip = -1) {
  int32_t count = 0;
  for (int32_t f = 0; f < factorCount; ++f) {
    if (f == skip) continue;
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
    count = ssnSortMergeTerms(lags, coefficients, count);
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

// Degree of the expanded product: the sum of each factor's largest lag (wide, so that absurd
// lags are refused by the order checks instead of wrapping).
int64_t productDegree(int32_t count, const FactorPolynomial* factors) {
  int64_t degree = 0;
  for (int32_t f = 0; f < count; ++f) {
    int32_t largest = 0;
    for (int32_t t = 0; t < factors[f].termCount; ++t) {
      if (factors[f].lags[t] > largest) largest = factors[f].lags[t];
    }
    degree += largest;
  }
  return degree;
}

// Terms of the unmerged product of the factors other than `skip`.
int64_t termBound(int32_t factorCount, const FactorPolynomial* factors, int32_t skip) {
  int64_t bound = 1;
  for (int32_t f = 0; f < factorCount; ++f) {
    if (f != skip) bound *= factors[f].termCount + 1;
  }
  return bound - 1;
}

}  // namespace

void ssnPacfToArDeriv(const double* pacf, int32_t n, int32_t k, double* deriv,
                      double* coefficients) {
  double* phi = coefficients;
  double* nextPhi = coefficients + n;
  double* nextDeriv = coefficients + 2 * static_cast<int64_t>(n);
  for (int32_t level = 0; level < n; ++level) {
    const double r = pacf[level];
    for (int32_t j = 0; j < level; ++j) {
      nextDeriv[j] = deriv[j] - r * deriv[level - 1 - j];
      if (level == k) nextDeriv[j] -= phi[level - 1 - j];
    }
    for (int32_t j = 0; j < level; ++j) deriv[j] = nextDeriv[j];
    deriv[level] = level == k ? 1.0 : 0.0;
    ivlLevinsonExtend(r, level + 1, phi, nextPhi);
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
        dBelow[j] = (dCurrent[j] + dr * mirrored + r * dCurrent[level - 1 - j]) / denominator +
                    2.0 * r * dr * numerator / (denominator * denominator);
      }
      ivlLevinsonShrink(r, level + 1, current, below);
      for (int32_t j = 0; j < level; ++j) {
        current[j] = below[j];
        dCurrent[j] = dBelow[j];
      }
    }
  }
  return 0;
}

int32_t ssnSortMergeTerms(int32_t* lags, double* coefficients, int32_t count) {
  sortTerms(lags, coefficients, count);
  return mergeTerms(lags, coefficients, count);
}

int64_t ssnExpandedTermBound(int32_t factorCount, const FactorPolynomial* factors) {
  return termBound(factorCount, factors, -1);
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
  auto at = [a](int32_t j) { return j == 0 ? 1.0 : a[j]; };
  for (int32_t k = 0; k < size; ++k) {
    double* row = A + static_cast<int64_t>(k) * size;
    for (int32_t m = 0; m < size; ++m) {
      // a_(k+m) + a_(k-m), adding only the terms inside 0..p (a lone term is not added to 0).
      double value = k + m <= p ? at(k + m) : 0.0;
      if (m >= 1 && m <= k) value += at(k - m);
      row[m] = value;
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
    if (k <= q) sum += k == 0 ? 1.0 : m[k];  // m_k psi_0 with psi_0 = 1
    for (int32_t j = k + 1; j <= q; ++j) sum += m[j] * psi[j - k];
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

int32_t ssnSolveAutocovSystem(int32_t p, int32_t q, double* A, const double* c, double* gamma,
                              double* solverWork) {
  const int32_t size = p + 1;
  const int32_t kept = (p < q ? p : q) + 1;
  for (int32_t k = 0; k < size; ++k) gamma[k] = k < kept ? c[k] : 0.0;
  return ssnSolveLinear(A, gamma, size, 1, solverWork, 0);
}

int32_t ssnSolveAutocovariances(int32_t p, int32_t q, int32_t r, const double* a, const double* A,
                                const double* c, double* gamma, double* work) {
  const int32_t size = p + 1;
  double* copy = work;
  for (int64_t i = 0; i < static_cast<int64_t>(size) * size; ++i) copy[i] = A[i];
  const int32_t status =
      ssnSolveAutocovSystem(p, q, copy, c, gamma, work + static_cast<int64_t>(size) * size);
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
  const int64_t arDegree = productDegree(arCount, arFactors);
  const int64_t maDegree = productDegree(maCount, maFactors);
  if (r < 1 || r < arDegree || r < maDegree + 1 || int64_t{s} + r > kLargestPackedOrder)
    return kSsnArmaBadArguments;
  const int32_t p = static_cast<int32_t>(arDegree);
  const int32_t q = static_cast<int32_t>(maDegree);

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

// ---- Derivative blocks of one ARMA state block ----

namespace {

// A factor that may carry free parameters, in the order of the output entries.
struct FactorSlot {
  bool isMa;
  int32_t position;  // in its factor list
  bool free;
  int32_t pacfIndex;
  double** coefDerivs;
};

void factorSlots(const ArmaBlock& b, FactorSlot slots[4]) {
  slots[0] = {false, 0, b.arFree != 0, b.arPacfIndex, b.arCoefDerivs};
  slots[1] = {false, 1, b.seasonalArFree != 0, b.seasonalArPacfIndex, b.seasonalArCoefDerivs};
  slots[2] = {true, 0, b.maFree != 0, b.maPacfIndex, b.maCoefDerivs};
  slots[3] = {true, 1, b.seasonalMaFree != 0, b.seasonalMaPacfIndex, b.seasonalMaCoefDerivs};
}

// The block's shape as read from its record.
struct BlockLayout {
  int32_t arCount;  // AR factors that are expanded, the extra lag factor included
  int32_t maCount;
  bool arFreeAny;
  bool maFreeAny;
  int32_t maxFreeTerms;
  ArmaBlockSizes sizes;
};

int32_t layoutBlock(const ArmaBlock& b, BlockLayout* out) {
  if (b.arFactorCount < 0 || b.maFactorCount < 0 || b.lagOrderA < 0 || b.lagOrderB < 0 ||
      b.lagSpan < 0 || b.arFactorCount == INT32_MAX) {
    return kSsnArmaBadArguments;
  }
  const int64_t lagOrders = static_cast<int64_t>(b.lagOrderA) + b.lagOrderB;
  const bool extraFactor = b.excludeLagBlock == 0 && lagOrders > 0;
  const int32_t arCount = b.arFactorCount + (extraFactor ? 1 : 0);
  if (!factorsValid(arCount, b.arFactors) || !factorsValid(b.maFactorCount, b.maFactors)) {
    return kSsnArmaBadArguments;
  }
  // An excluded extra lag block keeps its states out of this block.
  const int64_t reduction =
      b.excludeLagBlock != 0 ? b.lagOrderA + static_cast<int64_t>(b.lagOrderB) * b.lagSpan : 0;
  const int64_t r = b.dimension - reduction;
  const int64_t arDegree = productDegree(arCount, b.arFactors);
  const int64_t maDegree = productDegree(b.maFactorCount, b.maFactors);
  if (r < 1 || r < arDegree || r < maDegree + 1 || r > kLargestPackedOrder)
    return kSsnArmaBadArguments;
  const int32_t p = static_cast<int32_t>(arDegree);
  const int32_t q = static_cast<int32_t>(maDegree);

  FactorSlot slots[4];
  factorSlots(b, slots);
  BlockLayout layout{};
  layout.arCount = arCount;
  layout.maCount = b.maFactorCount;
  int64_t entries = b.varianceDerivatives != 0 ? 1 : 0;
  int64_t othersBound = 0;
  for (const FactorSlot& slot : slots) {
    if (!slot.free) continue;
    const int32_t listed = slot.isMa ? b.maFactorCount : b.arFactorCount;
    if (slot.position >= listed) return kSsnArmaBadArguments;
    const FactorPolynomial* list = slot.isMa ? b.maFactors : b.arFactors;
    const int32_t count = slot.isMa ? b.maFactorCount : arCount;
    const int32_t terms = list[slot.position].termCount;
    entries += terms;
    if (terms > layout.maxFreeTerms) layout.maxFreeTerms = terms;
    const int64_t bound = termBound(count, list, slot.position);
    if (bound > othersBound) othersBound = bound;
    (slot.isMa ? layout.maFreeAny : layout.arFreeAny) = true;
  }
  const int64_t arBound = ssnExpandedTermBound(arCount, b.arFactors);
  const int64_t maBound = ssnExpandedTermBound(b.maFactorCount, b.maFactors);
  const int64_t arLags = layout.arFreeAny ? (arBound < p ? arBound : p) : 0;
  const int64_t maLags = layout.maFreeAny ? (maBound < q ? maBound : q) : 0;
  if (entries > INT32_MAX || arBound > INT32_MAX || maBound > INT32_MAX) {
    return kSsnArmaBadArguments;
  }

  ArmaBlockSizes& sizes = layout.sizes;
  sizes.arOrder = p;
  sizes.maOrder = q;
  sizes.dimension = static_cast<int32_t>(r);
  sizes.entryCount = static_cast<int32_t>(entries);
  sizes.lagEntryCount = static_cast<int32_t>(arLags > maLags ? arLags : maLags);
  sizes.packedSize = static_cast<int32_t>(r * (r + 1) / 2);
  sizes.lagWorkTerms = arBound > maBound ? arBound : maBound;
  sizes.lagFactorWorkTerms = othersBound;
  sizes.workDoubles = ssnArmaBlockWorkDoubles(p, q, sizes.dimension, layout.maxFreeTerms);
  *out = layout;
  return 0;
}

bool tableValid(double* const* table, int64_t count) {
  if (count <= 0) return true;
  if (table == nullptr) return false;
  for (int64_t i = 0; i < count; ++i) {
    if (table[i] == nullptr) return false;
  }
  return true;
}

bool recordValid(const FactorPolynomial* record, int64_t room) {
  return record != nullptr &&
         (room <= 0 || (record->lags != nullptr && record->coefficients != nullptr));
}

// The tables, scratch records and parameters that the call will touch are all there.
bool buffersValid(const ArmaBlock& b, const BlockLayout& layout, const double* parameters,
                  bool wantInitial) {
  const ArmaBlockSizes& sizes = layout.sizes;
  if (!tableValid(b.covDerivs, sizes.entryCount) ||
      !tableValid(b.transitionDerivs, sizes.entryCount) ||
      (wantInitial && !tableValid(b.initDerivs, sizes.entryCount))) {
    return false;
  }
  if (sizes.lagWorkTerms > 0 && !recordValid(b.lagWork, sizes.lagWorkTerms)) return false;
  if (!layout.arFreeAny && !layout.maFreeAny) return true;
  if (parameters == nullptr || !recordValid(b.lagFactorWork, sizes.lagFactorWorkTerms) ||
      !recordValid(b.lagWork, sizes.lagWorkTerms) ||
      !tableValid(b.arLagCovDerivs, sizes.lagEntryCount) ||
      (wantInitial && !tableValid(b.arLagInitDerivs, sizes.lagEntryCount))) {
    return false;
  }
  FactorSlot slots[4];
  factorSlots(b, slots);
  for (const FactorSlot& slot : slots) {
    if (!slot.free) continue;
    const FactorPolynomial* list = slot.isMa ? b.maFactors : b.arFactors;
    if (slot.pacfIndex < 0 || !tableValid(slot.coefDerivs, list[slot.position].termCount)) {
      return false;
    }
  }
  return true;
}

// The block's polynomials, psi weights, autocovariance system and the scratch of one derivative,
// carved from the caller's workspace in the order ssnArmaBlockWorkDoubles documents.
struct BlockState {
  int32_t p, q, r, n, packedSize;
  double sigma2;
  bool initial;  // gamma was solved and the initial-covariance derivatives are wanted
  double *a, *m, *psi, *c, *gamma, *A, *dA, *da, *dm, *dpsi, *dc, *dgamma, *pacfWork, *solveWork;
};

BlockState carveWorkspace(const ArmaBlockSizes& sizes, int32_t maxFreeTerms, double* work) {
  BlockState s{};
  s.p = sizes.arOrder;
  s.q = sizes.maOrder;
  s.r = sizes.dimension;
  s.n = s.p + 1 > s.r ? s.p + 1 : s.r;
  s.packedSize = sizes.packedSize;
  const int64_t square = static_cast<int64_t>(s.p + 1) * (s.p + 1);
  s.a = work;
  s.m = s.a + (s.p + 1);
  s.psi = s.m + (s.q + 1);
  s.c = s.psi + s.r;
  s.gamma = s.c + s.n;
  s.A = s.gamma + s.n;
  s.dA = s.A + square;
  s.da = s.dA + square;
  s.dm = s.da + (s.p + 1);
  s.dpsi = s.dm + (s.q + 1);
  s.dc = s.dpsi + s.r;
  s.dgamma = s.dc + s.n;
  s.pacfWork = s.dgamma + s.n;
  s.solveWork = s.pacfWork + 3 * static_cast<int64_t>(maxFreeTerms);
  return s;
}

void zero(double* x, int64_t n) {
  for (int64_t i = 0; i < n; ++i) x[i] = 0.0;
}

// The derivative blocks of Q and (when s.initial) P0 with respect to the additive coefficient
// at each lag of the sorted expansion: a_l when !isMa, m_l otherwise. Block t of the tables
// belongs to expansion term t. Returns the derivative solve's status.
int32_t perLagBlocks(BlockState& s, const FactorPolynomial& expansion, bool isMa,
                     double* const* covTable, double* const* initTable) {
  int32_t status = 0;
  for (int32_t t = 0; t < expansion.termCount; ++t) {
    const int32_t lag = expansion.lags[t];
    zero(s.da, s.p + 1);
    zero(s.dm, s.q + 1);
    (isMa ? s.dm : s.da)[lag] = 1.0;
    // The system A depends on the AR coefficients only.
    if (isMa) {
      zero(s.dA, static_cast<int64_t>(s.p + 1) * (s.p + 1));
    } else {
      ssnAutocovSystemDeriv(s.p, lag, s.dA);
    }
    ssnPsiWeightsDeriv(s.p, s.q, s.r - 1, s.a, s.da, s.dm, s.psi, s.dpsi);
    ssnPackedOuterBlockDeriv(covTable[t], 0, s.r, s.psi, s.dpsi, s.sigma2);
    if (!s.initial) continue;
    ssnCrossCovariancesDeriv(s.q, s.n, s.m, s.psi, s.dm, s.dpsi, s.dc);
    const int32_t solved = ssnSolveAutocovariancesDeriv(s.p, s.r, s.a, s.da, s.A, s.dA, s.gamma,
                                                        s.dc, s.dgamma, s.solveWork);
    if (solved != 0) {
      zero(initTable[t], s.packedSize);
      if (status == 0) status = solved;
      continue;
    }
    ssnStationaryCovBlockDeriv(initTable[t], 0, s.r, s.dgamma, s.psi, s.dpsi, s.sigma2);
  }
  return status;
}

// Index of `lag` among the sorted distinct lags of the expansion, or -1.
int32_t lagPosition(const FactorPolynomial& expansion, int32_t lag) {
  int32_t low = 0;
  int32_t high = expansion.termCount - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    if (expansion.lags[middle] == lag) return middle;
    if (expansion.lags[middle] < lag) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

// Chain rule from the per-lag blocks to the coefficients of factor `position` of the list. The
// product of the factors is P = F O with O the product of the others (sparse, 1 - sum o_u B^L_u,
// built in `others`); d P / d c_t = -B^(l_t) O, so the additive coefficients move by -1 at l_t
// and by o_u at l_t + L_u, and each output entry is the per-lag blocks summed with those
// weights. The transition holds phi_k = -a_k at position r - k.
void chainToFactor(const ArmaBlock& b, const BlockState& s, const FactorPolynomial* factors,
                   int32_t count, int32_t position, bool isMa, const FactorPolynomial& expansion,
                   int32_t* entry) {
  FactorPolynomial& others = *b.lagFactorWork;
  others.termCount = expandInto(count, factors, others.lags, others.coefficients, position);
  const FactorPolynomial& factor = factors[position];
  for (int32_t t = 0; t < factor.termCount; ++t) {
    const int32_t e = (*entry)++;
    double* cov = b.covDerivs[e];
    double* init = s.initial ? b.initDerivs[e] : nullptr;
    double* transition = b.transitionDerivs[e];
    zero(cov, s.packedSize);
    if (init != nullptr) zero(init, s.packedSize);
    zero(transition, s.r);
    auto add = [&](int32_t lag, double weight) {
      const int32_t k = lagPosition(expansion, lag);
      if (k < 0) return;  // every such lag is a lag of the full expansion
      ssnVecAxpy(cov, cov, b.arLagCovDerivs[k], s.packedSize, weight);
      if (init != nullptr) ssnVecAxpy(init, init, b.arLagInitDerivs[k], s.packedSize, weight);
      if (!isMa) transition[s.r - lag] -= weight;
    };
    add(factor.lags[t], -1.0);
    for (int32_t u = 0; u < others.termCount; ++u) {
      add(factor.lags[t] + others.lags[u], others.coefficients[u]);
    }
  }
}

}  // namespace

int64_t ssnArmaBlockWorkDoubles(int32_t p, int32_t q, int32_t r, int32_t maxFactorTerms) {
  const int64_t n = p + 1 > r ? p + 1 : r;
  const int64_t square = static_cast<int64_t>(p + 1) * (p + 1);
  return 2 * static_cast<int64_t>(p + 1) + 2 * static_cast<int64_t>(q + 1) + 2 * r + 4 * n +
         2 * square + 3 * static_cast<int64_t>(maxFactorTerms) + ssnArmaSolveWorkDoubles(p);
}

int32_t ssnArmaBlockSizes(const ArmaBlock* block, ArmaBlockSizes* sizes) {
  if (block == nullptr || sizes == nullptr) return kSsnArmaBadArguments;
  BlockLayout layout{};
  const int32_t status = layoutBlock(*block, &layout);
  if (status != 0) return status;
  *sizes = layout.sizes;
  return 0;
}

int32_t ssnArmaBlockMoments(ArmaBlock* block, double sigma2, const double* parameters,
                            int32_t wantInitial, double* work) {
  if (block == nullptr || work == nullptr) return kSsnArmaBadArguments;
  const ArmaBlock& b = *block;
  BlockLayout layout{};
  if (layoutBlock(b, &layout) != 0 || !buffersValid(b, layout, parameters, wantInitial != 0)) {
    return kSsnArmaBadArguments;
  }
  BlockState s = carveWorkspace(layout.sizes, layout.maxFreeTerms, work);
  s.sigma2 = sigma2;

  // Step 1: the additive polynomials (expanded through lagWork, which ends up holding the AR
  // expansion) and psi_0..psi_(r-1).
  FactorPolynomial none{0, nullptr, nullptr};
  FactorPolynomial& expansion = b.lagWork != nullptr ? *b.lagWork : none;
  int32_t degree = 0;
  s.m[0] = 1.0;
  expansion.termCount = ssnExpandLagPolynomial(layout.maCount, b.maFactors, s.m + 1, &degree,
                                               expansion.coefficients, expansion.lags);
  ssnVecScale(s.m + 1, s.m + 1, s.q, -1.0);
  s.a[0] = 1.0;
  expansion.termCount = ssnExpandLagPolynomial(layout.arCount, b.arFactors, s.a + 1, &degree,
                                               expansion.coefficients, expansion.lags);
  ssnVecScale(s.a + 1, s.a + 1, s.p, -1.0);
  ssnPolyRatioSeries(s.p, s.q, s.r - 1, s.a, s.m, s.psi);

  // Step 2: gamma for the initial-covariance derivatives.
  int32_t status = 0;
  if (wantInitial != 0) {
    ssnAutocovSystem(s.p, s.a, s.A);
    ssnCrossCovariances(s.q, s.n, s.m, s.psi, s.c);
    status = ssnSolveAutocovariances(s.p, s.q, s.r, s.a, s.A, s.c, s.gamma, s.solveWork);
    s.initial = status == 0;
  }

  // Step 3: Q and P0 are linear in sigma2.
  int32_t entry = 0;
  if (b.varianceDerivatives != 0) {
    ssnPackedOuterBlock(b.covDerivs[0], 0, s.r, s.psi, 1.0);
    if (s.initial) {
      ssnStationaryCovBlock(b.initDerivs[0], 0, s.r, s.gamma, s.psi, 1.0);
    } else if (wantInitial != 0) {
      zero(b.initDerivs[0], s.packedSize);
    }
    zero(b.transitionDerivs[0], s.r);
    entry = 1;
  }

  // Steps 4, 5 and 7: per-lag blocks of each expanded polynomial, then the chain rule to the
  // free factors' coefficients in output order (nonseasonal AR, seasonal AR, then MA).
  FactorSlot slots[4];
  factorSlots(b, slots);
  for (const bool isMa : {false, true}) {
    if (!(isMa ? layout.maFreeAny : layout.arFreeAny)) continue;
    const FactorPolynomial* list = isMa ? b.maFactors : b.arFactors;
    const int32_t count = isMa ? layout.maCount : layout.arCount;
    if (isMa) ssnExpandSparseFactors(count, list, &expansion);
    const int32_t lagStatus = perLagBlocks(s, expansion, isMa, b.arLagCovDerivs, b.arLagInitDerivs);
    if (status == 0) status = lagStatus;
    for (const FactorSlot& slot : slots) {
      if (slot.free && slot.isMa == isMa) {
        chainToFactor(b, s, list, count, slot.position, isMa, expansion, &entry);
      }
    }
  }
  if (wantInitial != 0 && status != 0) {
    // A failed solve leaves no meaningful initial-covariance derivative: make them all zero.
    for (int32_t e = 0; e < layout.sizes.entryCount; ++e) zero(b.initDerivs[e], s.packedSize);
  }

  // Step 6: derivatives of each free factor's coefficients with respect to its partial
  // autocorrelations.
  for (const FactorSlot& slot : slots) {
    if (!slot.free) continue;
    const FactorPolynomial* list = slot.isMa ? b.maFactors : b.arFactors;
    const int32_t terms = list[slot.position].termCount;
    for (int32_t k = 0; k < terms; ++k) {
      ssnPacfToArDeriv(parameters + slot.pacfIndex, terms, k, slot.coefDerivs[k], s.pacfWork);
    }
  }
  return status;
}
