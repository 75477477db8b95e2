// The products of a companion transition of order m: row 0 of T holds phi_1 .. phi_m and row
// i > 0 the unit row e_{i-1}, so that x' = T x moves the state down one place and forms its
// first element from the AR coefficients (the state form of an ARMA series). The products are
// formed from phi alone, in O(m k) for T X and T' X and O(m^2) for T P T' and T' N T instead of
// the dense kernels' O(m^2 k) and O(m^3). Each result is that of the dense kernel over the
// dense T bit for bit when the inputs are finite: ssnMatMul(out, T, X, m, m, k),
// ssnMatMul(out, T', X, m, m, k), ssnPackedSandwich(out, T, P, T, m, m) and
// ssnPackedSandwich(out, T', N, T', m, m). Their nonzero products are formed and added in the
// kernels' order, from the same +0 start; the products with the zeros of T (and of phi beyond
// the AR degree), which add +-0 to a sum that (started at +0) is never -0, change nothing, so
// an element the kernel forms as 0 + x + 0 .. is 0.0 + x (a -0 becomes +0 there as in the
// kernel). Outputs never overlap inputs.
#pragma once

#include <cstdint>

// The transition: phi holds m values (phi[l] the coefficient of lag l + 1), those from the AR
// degree on zero.
struct SsnCompanion {
  const double* phi = nullptr;
  int32_t order = 0;   // m
  int32_t degree = 0;  // p <= m
};

// out (m by k) = T X for X m by k, row-major. Inline: the outlier scan takes it of a state
// vector at every step of its pattern pass.
inline void ssnCompanionTimes(double* __restrict out, const SsnCompanion& T,
                              const double* __restrict X, int32_t k) {
  const int32_t m = T.order;
  if (m <= 0 || k <= 0) return;
  // Row 0 is ssnMatMul's row: the columns' sums over l of phi_l X_l, from +0.
  if (k == 1) {
    double s = 0.0;
    for (int32_t l = 0; l < T.degree; ++l) s += T.phi[l] * X[l];
    out[0] = s;
  } else {
    for (int32_t j = 0; j < k; ++j) out[j] = 0.0;
    for (int32_t l = 0; l < T.degree; ++l) {
      const double a = T.phi[l];
      const double* row = X + static_cast<int64_t>(l) * k;
      for (int32_t j = 0; j < k; ++j) out[j] += a * row[j];
    }
  }
  // Row i > 0 is 0 + 1 X_{i-1}.
  for (int64_t e = k; e < static_cast<int64_t>(m) * k; ++e) out[e] = 0.0 + X[e - k];
}

// out (m by k) = T' X for X m by k, row-major. Row j of T' is phi_j e_0 + e_{j+1} (e_m = 0):
// 0 + phi_j X_0, then + X_{j+1}.
inline void ssnCompanionTransposeTimes(double* __restrict out, const SsnCompanion& T,
                                       const double* __restrict X, int32_t k) {
  const int32_t m = T.order;
  if (m <= 0 || k <= 0) return;
  for (int32_t j = 0; j < m; ++j) {
    double* o = out + static_cast<int64_t>(j) * k;
    const double a = T.phi[j];
    if (j + 1 < m) {
      const double* next = X + static_cast<int64_t>(j + 1) * k;
      for (int32_t c = 0; c < k; ++c) o[c] = (0.0 + a * X[c]) + next[c];
    } else {
      for (int32_t c = 0; c < k; ++c) o[c] = 0.0 + a * X[c];
    }
  }
}

// out (packed of order m) = T P T' for the packed symmetric P.
void ssnCompanionSandwich(double* out, const SsnCompanion& T, const double* P);

// out (packed of order m) = T' N T for the packed symmetric N. `work` holds m doubles.
void ssnCompanionTransposedSandwich(double* out, const SsnCompanion& T, const double* N,
                                    double* work);
