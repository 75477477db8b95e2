// The pivoted sweep of a packed symmetric matrix (lower triangle row by row): the one-pivot
// sweep of vector_kernels.h applied to a range of pivots, in order or by size, which leaves the
// inverse of the swept block (a g2-inverse when pivots are dropped as singular), the regression
// coefficients between the blocks and the residual matrix in the unswept block. The callers'
// rules differ where their results do (which pivot is singular, what a dropped pivot's row
// holds afterwards), and the options record says which rule applies.
#pragma once

#include <cstdint>

#include "runtime/numeric_limits.h"

// The order in which the pivots are taken.
enum class SsnSweepOrder : uint8_t {
  // first..last in turn: pivot k is swept when the one-pivot sweep accepts it with the
  // tolerance t_k = tolerance * max(|r_k|, referenceFloor) (r_k its reference; t_k = tolerance
  // without references): a diagonal above t_k, or of magnitude above -t_k when t_k < 0.
  kInOrder,
  // Repeatedly the unswept pivot with the largest diagonal, relative to |r_k| when references
  // are kept, above |tolerance| (a later candidate must beat the best so far by
  // kRtSqrtHalfEpsilonRounded; with tolerance < 0 the diagonals are compared by magnitude).
  // The one-pivot sweep then applies its own absolute test: min(tolerance, pivotFloor), or
  // magnitude above pivotFloor with tolerance < 0.
  kBySize,
};

// Where the reference diagonals r_k come from.
enum class SsnSweepReferences : uint8_t {
  kNone,   // no references
  kSave,   // the diagonals before the first sweep, saved into `referenceDiagonals`
  kGiven,  // the caller's `referenceDiagonals`; a zero reference is never swept by size
};

// What happens when the one-pivot sweep refuses a pivot that the order chose.
enum class SsnSweepRefused : uint8_t {
  kSkip,  // leave it unswept and try the others
  kStop,  // stop: nothing more is swept
};

// What the row and column of a pivot left unswept in first..last hold afterwards.
enum class SsnSweepDropped : uint8_t {
  kKeep,   // the residual matrix and the coefficients, as the sweeps left them
  kClear,  // zeros, so that the matrix is the generalized inverse on the swept pivots
};

struct SsnSweepOptions {
  SsnSweepOrder order = SsnSweepOrder::kBySize;
  // The singular-pivot tolerance (see SsnSweepOrder); NaN sweeps nothing.
  double tolerance = 0.0;
  SsnSweepReferences references = SsnSweepReferences::kNone;
  // n doubles: written with kSave, read with kGiven.
  double* referenceDiagonals = nullptr;
  // kSave: references of magnitude at most this are saved as 0 (negative: all as they are).
  double tinyReference = -1.0;
  // kInOrder: the smallest reference magnitude the tolerance is scaled by.
  double referenceFloor = 0.0;
  // kBySize: the floor of the one-pivot sweep's absolute test.
  double pivotFloor = kRtSmallestNormalRounded;
  SsnSweepRefused refused = SsnSweepRefused::kSkip;
  SsnSweepDropped dropped = SsnSweepDropped::kKeep;
  // Set all n flags to '0' (unswept) first.
  bool resetFlags = false;
};

// Sweeps pivots first..last of the order-n packed S in place under `options`. `flags` holds one
// character per pivot, '1' swept and '0' not; only pivots flagged '0' are candidates. `work`
// holds n doubles. *logDet (when given) receives the sum of the logs of the swept pivots, or the
// missing value with a negative tolerance. Returns the number of pivots swept, the rank of the
// swept block (0, with nothing changed, for n <= 0, an invalid range or a NaN tolerance).
int32_t ssnSweepPivots(double* S, int32_t n, int32_t first, int32_t last, char* flags,
                       double* work, const SsnSweepOptions& options, double* logDet = nullptr);
