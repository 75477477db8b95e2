// The break statistics of one smoother time point, shared by both run paths.
#include "procs/statespace/smoothing/break_statistics.h"

#include <algorithm>
#include <cmath>

#include "statespace/shock_chi_square.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// x' G x for the order-w block of V and x that start at index f, G its generalized inverse:
// the block's copy and its scratch, then the inverse, in the shock's block work (2 w(w+1)/2 + w
// doubles).
double blockChiSquare(const SspBreakShock& shock, int32_t f, int32_t w, char* pivots) {
  double* inverse = shock.blockWork + packedSize(w) + w;
  return ssnBlockChiSquare({shock.x, shock.V, f, w}, kSspBreakTolerance, PivotOrder::InOrder,
                           {inverse, nullptr, shock.blockWork, pivots})
      .statistic;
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
  // x = r + R d; V = N - R S R' (x = r, V = N without augmented columns).
  if (n > 0) ssnCorrectedShock(cumulants.r, cumulants.N, cumulants.R, n, k, d, S, x, V, blockWork);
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
          w > 0 ? blockChiSquare(shock, f + j * w, w, pivots) : 0.0;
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
