// The shock chi-square statistic of the smoothing stage.
#include "procs/statespace/smoothing/shock_statistic.h"

#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

namespace ssm {

double sspShockChiSquare(const SspShockEffect& effect, const double* p, const double* Q,
                         double tolerance, char* pivots, double* work) {
  const int32_t k = effect.k, m = effect.m;
  if (m < 0 || k <= 0) return 0.0;
  const int64_t packed = int64_t{k} * (k + 1) / 2;
  double* G = work;
  double* u = G + packed;
  double* D = u + k;
  double* C = D + packed;
  double q = 0.0;
  if (m == 0) {
    ssnSymGeneralInverse(effect.V, k, G, nullptr, nullptr, tolerance, u, pivots, 0);
    ssnPackedSandwich(&q, effect.s, G, effect.s, 1, k);
    return q;
  }
  ssnMatMul(u, effect.B, p, k, m, 1);
  ssnVecAdd(u, u, effect.s, k);
  ssnPackedSandwich(C, effect.B, Q, effect.B, k, m);
  ssnAxpyCopy(D, effect.V, C, static_cast<int32_t>(packed), -1.0);
  ssnSymGeneralInverse(D, k, G, nullptr, nullptr, tolerance, C, pivots, 0);
  ssnPackedSandwich(&q, u, G, u, 1, k);
  return q;
}

}  // namespace ssm
