// The sweep of a packed symmetric matrix on one pivot (Goodnight's sweep operator in packed
// storage). The state string records which pivots are swept; because only the lower triangle
// is stored, the sign of an element between a swept and an unswept row depends on those
// states, so the same routine both sweeps a pivot and sweeps it back. The pivoted sweep takes
// a range of pivots through it, in order or by size.
#include "statespace/packed_sweep.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"
#include "statespace/packed_rows.h"
#include "statespace/vector_kernels.h"

using ssn_detail::packedRowStart;

namespace {

// True when the pivot passes the tolerance test; NaN pivots and tolerances never pass, so
// a zero or undefined pivot is never divided by.
bool pivotPasses(double d, double tol) {
  if (tol >= 0.0) return d > tol;
  if (tol < 0.0) return std::fabs(d) > -tol;
  return false;
}

}  // namespace

void ssnPackedSweep(double* A, int32_t k, int32_t n, char* state, double* work, double tol) {
  if (n <= 0 || k < 0 || k >= n) return;
  double* rowK = A + packedRowStart(k);
  const double d = rowK[k];
  if (!pivotPasses(d, tol)) return;
  const bool f = state[k] == '1';
  auto sameState = [&](int32_t j) { return (state[j] == '1') == f; };

  rowK[k] = 1.0 / d;
  state[k] = f ? '0' : '1';

  // Row k left of the diagonal: keep the old values, scale by the pivot with the sign that
  // turns them into the full matrix's column k.
  for (int32_t j = 0; j < k; ++j) {
    work[j] = rowK[j];
    rowK[j] = sameState(j) ? rowK[j] / d : -rowK[j] / d;
  }
  work[k] = 0.0;
  // Column k below the diagonal.
  for (int32_t r = k + 1; r < n; ++r) {
    double& ark = A[packedRowStart(r) + k];
    work[r] = sameState(r) ? ark : -ark;
    ark /= d;
  }
  // Rows above the pivot: a_ij -= a_kj a_ki / d.
  for (int32_t i = 0; i < k; ++i) {
    double* rowI = A + packedRowStart(i);
    const double factor = rowK[i];
    if (factor == 0.0) continue;
    for (int32_t j = 0; j <= i; ++j) rowI[j] -= work[j] * factor;
  }
  // Rows below the pivot (work[k] = 0 leaves a_rk itself as set above).
  for (int32_t r = k + 1; r < n; ++r) {
    double* rowR = A + packedRowStart(r);
    const double factor = rowR[k];
    if (factor == 0.0) continue;
    for (int32_t j = 0; j <= r; ++j) rowR[j] -= work[j] * factor;
  }
  for (int32_t j = 0; j < k; ++j) {
    if (sameState(j)) rowK[j] = -rowK[j];
  }
}

namespace {

// The margin by which a later candidate must beat the best one so far (near ties go to the
// lower index).
constexpr double kSelectMargin = kRtSqrtHalfEpsilonRounded;
// Flag of a pivot the sweep refused during a by-size sweep; turned back to '0' at the end.
constexpr char kRefused = 'r';

// Clears row i and column i of the packed S of order n, the diagonal included.
void clearRowAndColumn(double* S, int32_t i, int32_t n) {
  double* row = S + packedRowStart(i);
  for (int32_t j = 0; j <= i; ++j) row[j] = 0.0;
  for (int32_t r = i + 1; r < n; ++r) S[packedRowStart(r) + i] = 0.0;
}

struct SweepRun {
  double* S;
  int32_t n, first, last;
  char* flags;
  double* work;
  const SsnSweepOptions& options;
  const double* references;  // null without references
  bool wantLogs;              // sum the logs of the pivots (positive with tolerance >= 0)

  double diag(int32_t i) const { return S[packedRowStart(i) + i]; }
};

// In order: the tolerance of pivot k scales with its reference.
void sweepInOrder(const SweepRun& run, int32_t* swept, double* logSum) {
  const SsnSweepOptions& o = run.options;
  for (int32_t k = run.first; k <= run.last; ++k) {
    if (run.flags[k] != '0') continue;
    const double tol = run.references == nullptr
                           ? o.tolerance
                           : o.tolerance * std::max(std::fabs(run.references[k]), o.referenceFloor);
    const double pivot = run.diag(k);
    ssnPackedSweep(run.S, k, run.n, run.flags, run.work, tol);
    if (run.flags[k] != '1') {
      if (o.refused == SsnSweepRefused::kStop) return;
      continue;
    }
    if (run.wantLogs) *logSum += std::log(pivot);
    ++*swept;
  }
}

// By size: the largest remaining diagonal (share of its reference) first.
void sweepBySize(const SweepRun& run, int32_t* swept, double* logSum) {
  const SsnSweepOptions& o = run.options;
  const bool byMagnitude = o.tolerance < 0.0;
  const double threshold = byMagnitude ? -o.tolerance : o.tolerance;
  const double sweepTol = byMagnitude ? -o.pivotFloor : std::fmin(o.tolerance, o.pivotFloor);
  const int32_t wanted = run.last - run.first + 1;
  while (*swept < wanted) {
    int32_t best = -1;
    double bestValue = 0.0;
    for (int32_t i = run.first; i <= run.last; ++i) {
      if (run.flags[i] != '0') continue;
      double value = run.diag(i);
      if (run.references != nullptr) {
        const double r = run.references[i];
        if (r == 0.0) continue;
        value = byMagnitude ? std::fabs(value / r) : value / std::fabs(r);
      } else if (byMagnitude) {
        value = std::fabs(value);
      }
      if (best < 0 ? value > threshold : value > bestValue + kSelectMargin) {
        best = i;
        bestValue = value;
      }
    }
    if (best < 0) break;
    const double pivot = run.diag(best);
    ssnPackedSweep(run.S, best, run.n, run.flags, run.work, sweepTol);
    if (run.flags[best] != '1') {
      if (o.refused == SsnSweepRefused::kStop) break;
      // Too small in absolute terms: never tried again.
      run.flags[best] = kRefused;
      continue;
    }
    if (run.wantLogs) *logSum += std::log(pivot);
    ++*swept;
  }
  for (int32_t i = run.first; i <= run.last; ++i) {
    if (run.flags[i] == kRefused) run.flags[i] = '0';
  }
}

}  // namespace

int32_t ssnSweepPivots(double* S, int32_t n, int32_t first, int32_t last, char* flags,
                       double* work, const SsnSweepOptions& options, double* logDet) {
  if (n <= 0 || first < 0 || last >= n || first > last || std::isnan(options.tolerance)) return 0;
  if (options.resetFlags) {
    for (int32_t i = 0; i < n; ++i) flags[i] = '0';
  }
  const double* references = nullptr;
  if (options.references == SsnSweepReferences::kSave) {
    for (int32_t i = 0; i < n; ++i) {
      const double d = S[packedRowStart(i) + i];
      options.referenceDiagonals[i] = std::fabs(d) <= options.tinyReference ? 0.0 : d;
    }
  }
  if (options.references != SsnSweepReferences::kNone) references = options.referenceDiagonals;

  const SweepRun run{S,       n,       first,      last, flags, work,
                     options, references, logDet != nullptr && options.tolerance >= 0.0};
  int32_t swept = 0;
  double logSum = 0.0;
  if (options.order == SsnSweepOrder::kInOrder) {
    sweepInOrder(run, &swept, &logSum);
  } else {
    sweepBySize(run, &swept, &logSum);
  }
  if (options.dropped == SsnSweepDropped::kClear) {
    for (int32_t i = first; i <= last; ++i) {
      if (flags[i] == '0') clearRowAndColumn(S, i, n);
    }
  }
  if (logDet != nullptr) *logDet = options.tolerance < 0.0 ? kRtMissing : logSum;
  return swept;
}
