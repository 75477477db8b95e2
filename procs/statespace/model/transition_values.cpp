// Cycle rotations and VARMA AR rows in the laid-out transition matrices.
#include "procs/statespace/model/transition_values.h"

#include <cmath>

#include "procs/statespace/model/varma_coefficients.h"
#include "runtime/trap_math.h"
#include "statespace/damped_rotation.h"
#include "statespace/rotation_block.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Element (i, j) of a VARMA block's AR matrix: the lower-right quarter of the block transition
// with an MA part, else the AR values themselves (k values when diagonal).
double varmaPhi(const SspVarmaSpec& v, int32_t i, int32_t j) {
  const int32_t k = v.seriesCount;
  if (v.q > 0) return v.transition[static_cast<int64_t>(k + i) * (2 * k) + k + j];
  if (v.arDiagonal != 0) return i == j ? v.transition[i] : 0.0;
  return v.transition[static_cast<int64_t>(i) * k + j];
}

// Element (a, b) of the block transition: the shift [0 I] above the AR rows with an MA part.
double varmaBlockValue(const SspVarmaSpec& v, int32_t a, int32_t b) {
  const int32_t k = v.seriesCount;
  if (v.q <= 0) return varmaPhi(v, a, b);
  if (a < k) return b == k + a ? 1.0 : 0.0;
  return b >= k ? varmaPhi(v, a - k, b - k) : 0.0;
}

}  // namespace

void sspWriteCycleRotation(const SspCycleRotation& cycle, int32_t first, int32_t series,
                           SparseRows* transition, SparseRows* transposed) {
  const double lambda = kTwoPi / cycle.period;
  const bool continuous = cycle.continuous != 0;
  const double r = continuous ? rtPow(cycle.rho, cycle.gap) : cycle.rho;
  const double angle = continuous ? lambda * cycle.gap : lambda;
  const DampedRotation turn = ssnDampedRotation(r, angle);
  ssnStoreRotation(transition, first, series, turn);
  ssnStoreRotation(transposed, first, series, {turn.c, -turn.s});
}

void sspWriteVarmaTransition(const SspVarmaSpec& spec, int32_t first, SparseRows* transition,
                             SparseRows* transposed) {
  const SspVarmaSpec& v = spec;
  if (transition == nullptr || v.p <= 0 || v.arValuesGiven != 0 || v.arIdentity != 0 ||
      v.transition == nullptr)
    return;
  const int32_t k = v.seriesCount, p = first;
  const int32_t e = v.q > 0 ? 2 * k : k;
  const int32_t arFirst = v.q > 0 ? k : 0;
  // The AR rows of T: their stored entries in order, each at its own column.
  for (int32_t a = arFirst; a < e; ++a) {
    if (p + a >= transition->rows) break;
    const SparseRowSlot& slot = transition->rowTable[p + a];
    for (int32_t s = 0; s < slot.count; ++s) {
      const int32_t b = slot.first[s].column - p;
      if (b >= 0 && b < e) slot.first[s].value = varmaBlockValue(v, a, b);
    }
  }
  if (transposed == nullptr) return;
  // Transposed row b holds column b of the block: (a, T(a, b)) for the rows a that store it.
  for (int32_t b = 0; b < e; ++b) {
    if (p + b >= transposed->rows) break;
    const SparseRowSlot& slot = transposed->rowTable[p + b];
    for (int32_t s = 0; s < slot.count; ++s) {
      const int32_t a = slot.first[s].column - p;
      if (a >= arFirst && a < e) slot.first[s].value = varmaBlockValue(v, a, b);
    }
  }
}

int32_t sspVarmaTransitionAt(SspVarmaSpec& spec, const double* values, double* work, int32_t first,
                             SparseRows* transition, SparseRows* transposed) {
  if (work == nullptr || sspArmaTransitionPart(spec, values, work) != 0) return 1;
  sspWriteVarmaTransition(spec, first, transition, transposed);
  return 0;
}

}  // namespace ssm
