// The derivative rows of the states that carry a response's signal.
#include "procs/statespace/derivatives/carried_deriv_rows.h"

#include <algorithm>

#include "procs/statespace/model/system_assembly.h"

namespace ssm {

void sspLoadedTransitionRow(const SparseRows& dT, const double* z, int32_t L, double* sum) {
  std::fill(sum, sum + L, 0.0);
  for (int32_t j = 0; j < L && j < dT.rows; ++j) {
    // A zero loading adds nothing, so its row is not walked.
    if (z[j] == 0.0) continue;
    const SparseRowSlot& row = dT.rowTable[j];
    // Entries at column L or beyond are dropped here, which keeps the writes within the L doubles
    // of `sum`.
    for (int32_t e = 0; e < row.count; ++e)
      if (row.first[e].column < L) sum[row.first[e].column] += z[j] * row.first[e].value;
  }
}

void sspCarriedDerivRows(const SspCarriedDerivRows& g, SspDerivRowWriter& transition) {
  const int32_t L = g.loadingWidth;
  if (g.states == nullptr || g.loadings == nullptr || g.count <= 0 || L <= 0 ||
      L > g.stateDim || g.work == nullptr)
    return;
  double* work = g.work;
  const SparseRows* dT = transition.rows();
  if (g.transition && dT != nullptr && dT->rowTable != nullptr) {
    for (int32_t i = 0; i < g.count; ++i) {
      const int32_t s = g.states[i];
      if (s < 0 || s >= g.stateDim) continue;
      // The sum is finished in `work` before the row is replaced, so the rows being read are not
      // changed halfway.
      sspLoadedTransitionRow(*dT, g.loadings[i], L, work);
      transition.replaceLeading(s, work, L);
    }
  }
  double* out = g.covDeriv;
  if (!g.covariance || out == nullptr) return;
  for (int32_t i = 0; i < g.count; ++i) {
    const int32_t s = g.states[i];
    // A state below L is skipped, because writing its row would change the leading block that the
    // following states still read.
    if (s < L || s >= g.stateDim) continue;
    const double* z = g.loadings[i];
    // w = z' dQ over the leading block.
    for (int32_t k = 0; k < L; ++k) {
      // With z = (1, 1) and a leading block of 2, 1, 1, 3, w is (3, 4) and the diagonal below 7.
      double sum = 0.0;
      for (int32_t j = 0; j < L; ++j) sum += z[j] * sspPackedAt(out, j, k);
      work[k] = sum;
    }
    double diagonal = 0.0;
    for (int32_t k = 0; k < L; ++k) {
      sspPackedAt(out, s, k) = work[k];
      diagonal += work[k] * z[k];
    }
    sspPackedAt(out, s, s) = diagonal;
    // Each pair is written once, while `work` still holds the row of state i.
    for (int32_t j = i + 1; j < g.count; ++j) {
      const int32_t r = g.states[j];
      if (r < L || r >= g.stateDim) continue;
      double cross = 0.0;
      for (int32_t k = 0; k < L; ++k) cross += work[k] * g.loadings[j][k];
      sspPackedAt(out, s, r) = cross;
    }
  }
}

}  // namespace ssm
