// Generalised inverse and rank of a packed symmetric matrix. Sweep path: scale by the diagonal's
// absolute sum, sweep pivots by the share of their first diagonal they keep (Goodnight's
// reversible sweep, collinear rows dropped: a g2-inverse), undo the scaling by blocks.
// Decomposition path: the Moore-Penrose inverse from the singular value decomposition.
#include <cmath>
#include <cstdint>

#include "interval/packed_index.h"
#include "procs/limdep/numeric/sweep.h"
#include "procs/limdep/frame/host_thunks.h"
#include "runtime/numeric_limits.h"
#include "statespace/packed_sweep.h"
#include "statespace/svd.h"

namespace {

constexpr double kLargestElement = 5.643803094122288e102;
constexpr double kClampValue = 1.3407807929942596e154;
constexpr double kTinyDiagonal = kRtSqrtSmallestRounded;
// DBL_MIN: the one-pivot sweep's absolute floor.
constexpr double kSweepTolerance = kRtSmallestNormal;
constexpr double kRelativeSingularValue = 1.110223024625157e-14;

int64_t packedSize(int32_t order) { return static_cast<int64_t>(order) * (order + 1) / 2; }

// x / s, with quotients that would pass kClampValue clamped when s < 1.
double guardedDivide(double x, double s) {
  if (s < 1 && std::fabs(x) >= s * kClampValue) {
    if (x > 0) return kClampValue;
    return x == 0 ? 0 : -kClampValue;
  }
  return x / s;
}

bool tooLarge(const double* matrix, int32_t order) {
  const int64_t size = packedSize(order);
  if (size > INT32_MAX) return true;
  const int32_t k = ldvMaxAbsIndex(matrix, static_cast<int32_t>(size));
  return std::fabs(matrix[k]) > kLargestElement;
}

int32_t sweepPath(double* matrix, int32_t pivotCount, int32_t order, SweepWorkspace* ws, double s) {
  const int64_t size = packedSize(order);
  if (s != 0)
    for (int64_t p = 0; p < size; ++p) matrix[p] = guardedDivide(matrix[p], s);
  double* reference = ws->work + 2 * static_cast<int64_t>(order);
  for (int32_t i = 0; i < order; ++i) {
    const double d = matrix[ivlPackedIndex(i, i)];
    reference[i] = std::fabs(d) < kTinyDiagonal ? 0 : d;
  }
  if (tooLarge(matrix, order)) return 1;
  // Repeatedly the unswept row below pivotCount that keeps the largest share a(i,i) / |r(i)| of
  // its reference diagonal (near ties go to the lower index) while that share exceeds the
  // tolerance; a pivot the one-pivot sweep refuses ends the sweep.
  SsnSweepOptions sweep;
  sweep.order = SsnSweepOrder::kBySize;
  sweep.tolerance = ws->tolerance;
  sweep.references = SsnSweepReferences::kGiven;
  sweep.referenceDiagonals = reference;
  sweep.pivotFloor = kSweepTolerance;
  sweep.refused = SsnSweepRefused::kStop;
  if (ssnSweepPivots(matrix, order, 0, pivotCount - 1, ws->pivotFlags, ws->work, sweep) > 0)
    limdep::ldvMarkServiceGroup(limdep::kLdvGroupSweep);
  int32_t rank = 0;
  for (int32_t i = 0; i < pivotCount; ++i) rank += ws->pivotFlags[i] == '1';
  ws->rank = rank;
  // Undo the scaling: the inverse block scales by 1/s, the residual block by s, the
  // coefficients between them not at all.
  auto swept = [&](int32_t i) { return ws->pivotFlags[i] == '1'; };
  for (int32_t i = 0; i < order; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double& x = matrix[ivlPackedIndex(i, j)];
      const bool rowSwept = i < pivotCount && swept(i);
      const bool columnSwept = j < pivotCount && swept(j);
      if (rowSwept && columnSwept) {
        if (s != 0) x = guardedDivide(x, s);
      } else if (!rowSwept && !columnSwept) {
        x *= s;
      }
    }
  }
  return 0;
}

int32_t decompositionPath(double* matrix, int32_t order, SweepWorkspace* ws) {
  if (tooLarge(matrix, order)) return 1;
  const int64_t n = order;
  double* u = ws->scratch;
  double* v = ws->scratch + n * n;
  double* singular = ws->work;
  for (int32_t i = 0; i < order; ++i)
    for (int32_t j = 0; j < order; ++j) u[i * n + j] = matrix[ivlPackedIndex(i, j)];
  if (ssnLeastSquaresSolve(order, order, u, v, singular, ws->work + n) != kSsnSvdOk) {
    ws->rank = 0;
    return 0;
  }
  const double threshold = std::fmax(kTinyDiagonal, n * kRelativeSingularValue * singular[0]);
  int32_t rank = 0;
  for (int32_t k = 0; k < order; ++k) {
    if (singular[k] <= threshold) {
      singular[k] = 0;
      ws->pivotFlags[k] = '0';
    } else {
      singular[k] = 1 / singular[k];
      ws->pivotFlags[k] = '1';
      ++rank;
    }
  }
  ws->rank = rank;
  for (int32_t i = 0; i < order; ++i)
    for (int32_t j = 0; j <= i; ++j)
      matrix[ivlPackedIndex(i, j)] = ldvTripleDot(u + i * n, singular, v + j * n, order);
  return 0;
}

}  // namespace

int32_t zswpn(double* matrix, int32_t pivotCount, int32_t order, SweepWorkspace* workspace) {
  if (workspace == nullptr || order > workspace->capacity) return 1;
  if (order < 1) {
    workspace->rank = 0;
    return 0;
  }
  if (workspace->useDecomposition) pivotCount = order;
  if (pivotCount < 0 || pivotCount > order) return 1;
  // Every call starts from unswept pivots, whatever the last one left.
  for (int32_t i = 0; i < order; ++i) workspace->pivotFlags[i] = '0';
  double s = 0;
  for (int32_t i = 0; i < order; ++i) s += std::fabs(matrix[ivlPackedIndex(i, i)]);
  if (workspace->useDecomposition) return decompositionPath(matrix, order, workspace);
  return sweepPath(matrix, pivotCount, order, workspace, s);
}
