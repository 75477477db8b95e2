// The companion transition's sandwiches, each the dense kernel's loop with the products by the
// zeros of T left out (companion_transition.h says why that keeps the bits).
#include "statespace/companion_transition.h"

#include <algorithm>

#include "statespace/packed_rows.h"

using ssn_detail::packedRowStart;
using ssn_detail::packedSymColumnDot;

namespace {

// Element (r, c) of the packed symmetric S.
inline double packedAt(const double* S, int32_t r, int32_t c) {
  return r >= c ? S[packedRowStart(r) + c] : S[packedRowStart(c) + r];
}

}  // namespace

void ssnCompanionSandwich(double* out, const SsnCompanion& T, const double* P) {
  const int32_t m = T.order;
  const double* phi = T.phi;
  if (m <= 0) return;
  // Row i of T P is phi' P for i = 0 (ssnPackedSandwich's column sums of P against all m values
  // of phi, so that each product lands in the same partial sum) and 0 + P_{i-1,.} below;
  // element (i, k) of T P T' is that row times row k of T.
  double s = 0.0;
  for (int32_t j = 0; j < T.degree; ++j) s += phi[j] * packedSymColumnDot(P, m, phi, j);
  out[0] = s;
  for (int32_t i = 1; i < m; ++i) {
    double* row = out + packedRowStart(i);
    double first = 0.0;
    for (int32_t j = 0; j < T.degree; ++j) first += phi[j] * (0.0 + packedAt(P, i - 1, j));
    row[0] = first;
    for (int32_t k = 1; k <= i; ++k) row[k] = 0.0 + packedAt(P, i - 1, k - 1);
  }
}

void ssnCompanionTransposedSandwich(double* out, const SsnCompanion& T, const double* N,
                                    double* work) {
  const int32_t m = T.order;
  const double* phi = T.phi;
  if (m <= 0) return;
  double* c = work;
  for (int32_t i = 0; i < m; ++i) {
    // c = row i of T' N: row i of T' is phi_i e_0 + e_{i+1}, so c_l = N_l0 phi_i + N_{l,i+1},
    // a sum of two products, which every order of the kernel's sums rounds alike. Row i of the
    // result needs c_0 .. c_{i+1}.
    const double a = phi[i];
    const bool next = i + 1 < m;
    const int32_t top = std::min(i + 1, m - 1);
    for (int32_t l = 0; l <= top; ++l)
      c[l] = (0.0 + packedAt(N, l, 0) * a) + (next ? packedAt(N, l, i + 1) : 0.0);
    // Element (i, k) is c times row k of T': 0 + phi_k c_0, then + c_{k+1}.
    double* row = out + packedRowStart(i);
    for (int32_t k = 0; k <= i; ++k) row[k] = (0.0 + phi[k] * c[0]) + (k + 1 < m ? c[k + 1] : 0.0);
  }
}
