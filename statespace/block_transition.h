// Products with a transition T that is block diagonal, with blocks of one or two states along
// its diagonal (the level and slope, the cycles and the autoregression of a structural model).
// A model that has T in this form describes it through its system table; the filter then forms
// T x inline in its per-step loops instead of calling the table once a vector, a call that costs
// more than the handful of products of a small state.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// T as its diagonal blocks: block I covers the layout[2I + 1] states (1 or 2) from state
// layout[2I]; values[4I..4I+3] is its matrix row by row (a block of one state in element 0).
struct BlockDiagonalTransition {
  int32_t count;
  const int32_t* layout;
  const double* values;
};

namespace ssn_detail {

// out = T in, or T' in when kTransposed, for one state vector; in and out distinct.
template <bool kTransposed>
inline void blockTimesVector(const BlockDiagonalTransition& T, const double* in, double* out) {
  for (int32_t I = 0; I < T.count; ++I) {
    const double* t = T.values + 4 * int64_t{I};
    const int64_t a = T.layout[2 * I];
    if (T.layout[2 * I + 1] == 1) {
      out[a] = t[0] * in[a];
      continue;
    }
    const double upper = kTransposed ? t[2] : t[1];
    const double lower = kTransposed ? t[1] : t[2];
    const double u = in[a];
    const double v = in[a + 1];
    out[a] = t[0] * u + upper * v;
    out[a + 1] = lower * u + t[3] * v;
  }
}

}  // namespace ssn_detail

// out (a by k, row-major) = T in (a by k); in and out distinct.
inline void ssnBlockTransitionTimesColumns(const BlockDiagonalTransition& T, const double* in,
                                           int32_t k, double* out) {
  if (k == 1) {
    // One column (a state vector), the common call: no loop over columns.
    ssn_detail::blockTimesVector<false>(T, in, out);
    return;
  }
  for (int32_t I = 0; I < T.count; ++I) {
    const double* t = T.values + 4 * int64_t{I};
    const int64_t a = T.layout[2 * I];
    const double* x0 = in + a * k;
    double* y0 = out + a * k;
    if (T.layout[2 * I + 1] == 1) {
      for (int32_t c = 0; c < k; ++c) y0[c] = t[0] * x0[c];
      continue;
    }
    const double* x1 = x0 + k;
    double* y1 = y0 + k;
    for (int32_t c = 0; c < k; ++c) {
      const double u = x0[c];
      const double v = x1[c];
      y0[c] = t[0] * u + t[1] * v;
      y1[c] = t[2] * u + t[3] * v;
    }
  }
}

// out = T' in for one state vector; in and out distinct.
inline void ssnBlockTransitionTransposeTimesVector(const BlockDiagonalTransition& T,
                                                   const double* in, double* out) {
  ssn_detail::blockTimesVector<true>(T, in, out);
}

// out = T in for one state vector: inline when the system describes T by its blocks, else
// through the system table. in and out distinct.
inline void ssnTransitionTimesVector(const StateSpaceSystemOps* ops, const double* in,
                                     double* out) {
  if (ops->blocks != nullptr) {
    ssnBlockTransitionTimesColumns(*ops->blocks, in, 1, out);
    return;
  }
  ops->transitionTimesColumns(ops, in, 1, out);
}
