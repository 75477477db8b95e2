// Components of a state record for the callers' output callbacks: the mean and covariance of
// G x + G_beta beta + offset (collapsing a still-diffuse record first), the negligibility test
// of a row-by-matrix product, and the diffuse-corrected product of a smoothed record.
#include <cstring>

#include "statespace/dense_algebra.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/small_kernels.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

using ssn_detail::packedSize;

void ssnStepOutputs(const FilterComponent* component, const double* x, const double* P,
                    const double* A, const double* betaHat, const double* betaCovariance,
                    double* cross, int32_t notCollapsed, double* work1, double* work2,
                    double* output) {
  const int32_t a = component->a;
  const int32_t b = component->b;
  const int32_t k = component->k;
  if (k <= 0) return;
  const double* G = a > 0 ? component->G : nullptr;
  const double* Gb = b > 0 ? component->Gbeta : nullptr;
  const bool withBeta = b > 0 && betaHat != nullptr && betaCovariance != nullptr;

  // A still-diffuse record is collapsed on a copy: x + A beta-hat, P + A P_beta A', C = A P_beta.
  const double* xs = x;
  const double* Ps = P;
  const double* C = withBeta ? cross : nullptr;
  if (notCollapsed && withBeta && a > 0 && A != nullptr) {
    double* xc = work1;
    double* Pc = work1 + a;
    ssnMatMul(xc, A, betaHat, a, b, 1);
    ssnVecAdd(xc, xc, x, a);
    ssnMatTimesSym(cross, A, betaCovariance, a, b);
    ssnMatMulABtSquare(Pc, cross, A, a, b);
    ssnVecAdd(Pc, Pc, P, static_cast<int32_t>(packedSize(a)));
    xs = xc;
    Ps = Pc;
    C = cross;
  }

  double* mean = output;
  double* covariance = output + k;
  // The products of a few rows go by the kernels' inline forms (small_kernels.h), the same
  // products and sums: these outputs are formed at every time point.
  if (G != nullptr)
    ssn_detail::matrixTimesVector(mean, G, xs, k, a);
  else
    std::memset(mean, 0, sizeof(double) * k);
  if (Gb != nullptr && withBeta) {
    ssnMatMul(work2, Gb, betaHat, k, b, 1);
    ssnVecAdd(mean, mean, work2, k);
  }
  if (component->offset != nullptr) ssnVecAdd(mean, mean, component->offset, k);

  auto added = [&](int32_t i) {
    if (component->addedVariance == nullptr) return 0.0;
    return component->perRowVariance ? component->addedVariance[i] : component->addedVariance[0];
  };

  if (component->variancesOnly) {
    for (int32_t i = 0; i < k; ++i) {
      const double* g = G != nullptr ? G + int64_t{i} * a : nullptr;
      const double* gb = Gb != nullptr ? Gb + int64_t{i} * b : nullptr;
      double value = 0.0;
      if (g != nullptr) value = value + ssn_detail::packedQuadratic(Ps, a, g);
      if (gb != nullptr && withBeta) {
        value = value + ssn_detail::packedQuadratic(betaCovariance, b, gb);
        if (g != nullptr && C != nullptr) {
          ssn_detail::rowTimesMatrix(work2, g, C, a, b);
          value += 2.0 * ssnVecDot(work2, gb, b);
        }
      }
      covariance[i] = value + added(i);
    }
    return;
  }

  const int64_t packedK = packedSize(k);
  if (G != nullptr)
    ssnPackedSandwich(covariance, G, Ps, G, k, a);
  else
    std::memset(covariance, 0, sizeof(double) * packedK);
  if (Gb != nullptr && withBeta) {
    double* GC = work2;                  // k by b
    double* M = work2 + int64_t{k} * b;  // k by k (first the packed G_beta sandwich)
    ssnPackedSandwich(M, Gb, betaCovariance, Gb, k, b);
    ssnVecAdd(covariance, covariance, M, static_cast<int32_t>(packedK));
    if (G != nullptr && C != nullptr) {
      ssnMatMul(GC, G, C, k, a, b);
      ssnMatMulABt(M, GC, Gb, k, b, k);
      ssnPackedAddSymmetric(covariance, M, k);
    }
  }
  for (int32_t i = 0; i < k; ++i) covariance[packedSize(i) + i] += added(i);
}

int32_t ssnIsNegligible(const double* row, const double* matrix, int32_t a, int32_t k,
                        double tolerance, double* work) {
  if (k <= 0) return 1;
  ssnMatMul(work, row, matrix, 1, a, k);
  for (int32_t j = 0; j < k; ++j) {
    if (!(work[j] <= tolerance && work[j] >= -tolerance)) return 0;
  }
  return 1;
}

void ssnPredictProduct(int32_t k, int32_t m, int32_t flag, const double* A, const double* R,
                       const double* P, const double* M, double* out, double* work) {
  if (k <= 0 || m <= 0) return;
  if (flag == 0) {
    ssnMatMul(out, A, M, k, m, m);
    return;
  }
  ssnSymTimesMat(work, P, R, k, m);
  ssnVecAdd(work, work, A, k * m);
  ssnMatMul(out, work, M, k, m, m);
}
