// The break statistics of one smoother time point, shared by both run paths.
#include "procs/statespace/smoothing/break_statistics.h"

#include <algorithm>
#include <cmath>

#include "procs/statespace/model/matrix_routines.h"
#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// x' G x for the order-w block of V and x that start at index f: G is the block's generalized
// inverse. `work` holds 2 w(w+1)/2 + w doubles.
double blockChiSquare(const double* x, const double* V, int32_t f, int32_t w, double* work,
                      char* pivots) {
  double* block = work;
  double* inverse = work + packedSize(w);
  double* scratch = inverse + packedSize(w);
  sspPackedSubBlock(block, f, V, w);
  ssnSymGeneralInverse(block, w, inverse, nullptr, nullptr, kSspBreakTolerance, scratch, pivots,
                       0);
  double q = 0.0;
  ssnPackedSandwich(&q, x + f, inverse, x + f, 1, w);
  return q;
}

}  // namespace

int64_t sspBreakWorkDoubles(int32_t n) {
  const int64_t m = std::max(n, 0);
  return 3 * packedSize(m) + 2 * m;
}

SspBreakShock sspBreakShock(const SmootherCumulants& cumulants, const double* d, const double* S,
                            double* work) {
  const int32_t n = cumulants.a, k = cumulants.b;
  const int64_t packed = packedSize(std::max(n, 0));
  double* V = work;
  double* blockWork = work + packed;  // 2 packed blocks and a vector of n
  double* x = blockWork + 2 * packed + std::max(n, 0);
  if (n > 0) {
    if (k < 1 || d == nullptr || S == nullptr || cumulants.R == nullptr) {
      std::copy(cumulants.r, cumulants.r + n, x);
      std::copy(cumulants.N, cumulants.N + packed, V);
    } else {
      // x = r + R d; V = N - R S R'.
      ssnMatMul(x, cumulants.R, d, n, k, 1);
      ssnVecAdd(x, x, cumulants.r, n);
      ssnPackedSandwich(blockWork, cumulants.R, S, cumulants.R, n, k);
      ssnAxpyCopy(V, cumulants.N, blockWork, static_cast<int32_t>(packed), -1.0);
    }
  }
  return {x, V, blockWork};
}

void sspBreakBlockStatistics(const SspBreakShock& shock, int32_t n, int32_t t,
                             const SspBreakBlock& block, char* pivots) {
  const int32_t f = block.firstState, len = block.len;
  if (t < 0 || len <= 0 || f < 0 || int64_t{f} + len > n) return;
  if (block.overallChiSq != nullptr && block.subBlocks > 0) {
    // subBlocks equal groups of w = len / subBlocks elements (integer division).
    const int32_t h = block.subBlocks, w = len / h;
    for (int32_t j = 0; j < h; ++j)
      block.overallChiSq[int64_t{t} * h + j] =
          w > 0 ? blockChiSquare(shock.x, shock.V, f + j * w, w, shock.blockWork, pivots) : 0.0;
  }
  if (block.elementZ != nullptr) {
    double* out = block.elementZ + int64_t{t} * len;
    for (int32_t e = 0; e < len; ++e) {
      const int64_t i = f + e;
      const double v = shock.V[packedSize(i) + i];
      out[e] = v > kSspBreakVarianceFloor ? shock.x[i] / std::sqrt(v) : 0.0;
    }
  }
}

}  // namespace ssm
