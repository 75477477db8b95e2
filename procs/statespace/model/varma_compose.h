// The product that gives a full VARMA coefficient matrix from its factors, Phi = U W V' A with
// A = U diag(c) U', c_i = sqrt(1 - s_i^2), W = diag(s_i / c_i), and its derivative along given
// changes dU, dV, ds of the orthogonal factors and the cumulative factors.
#pragma once

#include <cstdint>

namespace ssm {

// A null U or V is the identity; a null dU, dV or ds is no change. With no change at all the
// product is Phi itself, else dPhi = dB A + B dA for B = U W V'.
struct SspVarmaCompose {
  int32_t k;
  const double* u;  // k x k
  const double* v;  // k x k
  const double* s;  // k factors, each strictly inside (-1, 1)
  const double* du;
  const double* dv;
  const double* ds;
};

// Doubles of work of sspVarmaCompose.
inline int64_t sspVarmaComposeWorkDoubles(int32_t k) {
  return 10 * static_cast<int64_t>(k) * k + 4 * static_cast<int64_t>(k);
}

// out (k x k) = Phi, or its derivative.
void sspVarmaCompose(const SspVarmaCompose& in, double* out, double* work);

}  // namespace ssm
