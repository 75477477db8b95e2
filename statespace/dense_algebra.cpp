// Dense products over row-major and packed symmetric matrices, and ssnSolveLinear: Gaussian
// elimination with scaled partial pivoting (rows weighed by the reciprocal of their largest
// entry when the pivot is chosen), rows left in place and ordered by a permutation.
#include "statespace/dense_algebra.h"

#include <cmath>
#include <cstddef>

#include "statespace/packed_rows.h"
#include "statespace/vector_kernels.h"

using ssn_detail::packedRowStart;
using ssn_detail::packedSymColumnDot;
using ssn_detail::packedSymTimesVec;

namespace {

inline std::ptrdiff_t offset(int32_t row, int32_t stride) {
  return static_cast<std::ptrdiff_t>(row) * stride;
}

void clear(double* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) out[i] = 0.0;
}

}  // namespace

void ssnPackedQuadraticForm(const double* A, int32_t n, const double* X, int32_t m, double* out,
                            double* work, int32_t accumulate) {
  if (m <= 0) return;
  if (m == 1) {
    double value = 0.0;
    const double* row = A;
    for (int32_t l = 0; l < n; ++l) {
      value += X[l] * (row[l] * X[l] + 2.0 * ssnVecDot(row, X, l));
      row += l + 1;
    }
    out[0] = accumulate ? out[0] + value : value;
    return;
  }
  double* o = out;
  for (int32_t i = 0; i < m; ++i) {
    const double* xi = X + offset(i, n);
    if (n > 0) packedSymTimesVec(A, n, xi, work);
    for (int32_t k = 0; k <= i; ++k) {
      const double v = n > 0 ? ssnVecDot(X + offset(k, n), work, n) : 0.0;
      *o = accumulate ? *o + v : v;
      ++o;
    }
  }
}

void ssnMatMulABtSquare(double* out, const double* A, const double* B, int32_t n, int32_t k) {
  double* o = out;
  for (int32_t i = 0; i < n; ++i) {
    const double* ai = A + offset(i, k);
    for (int32_t j = 0; j <= i; ++j) *o++ = ssnVecDot(ai, B + offset(j, k), k);
  }
}

void ssnMatMul(double* out, const double* A, const double* B, int32_t r, int32_t n, int32_t c) {
  if (r <= 0 || c <= 0) return;
  for (int32_t i = 0; i < r; ++i) {
    double* oi = out + offset(i, c);
    const double* ai = A + offset(i, n);
    clear(oi, c);
    for (int32_t l = 0; l < n; ++l) {
      const double a = ai[l];
      const double* bl = B + offset(l, c);
      for (int32_t j = 0; j < c; ++j) oi[j] += a * bl[j];
    }
  }
}

void ssnMatMulAtB(double* out, const double* A, const double* B, int32_t a, int32_t n, int32_t b) {
  if (a <= 0 || b <= 0) return;
  clear(out, static_cast<int64_t>(a) * b);
  for (int32_t l = 0; l < n; ++l) {
    const double* al = A + offset(l, a);
    const double* bl = B + offset(l, b);
    for (int32_t i = 0; i < a; ++i) {
      double* oi = out + offset(i, b);
      const double f = al[i];
      for (int32_t j = 0; j < b; ++j) oi[j] += f * bl[j];
    }
  }
}

int32_t ssnPackedSandwich(double* out, const double* A, const double* S, const double* B, int32_t m,
                          int32_t n) {
  if (m <= 0) return 0;
  clear(out, packedRowStart(m));
  for (int32_t i = 0; i < m; ++i) {
    const double* ai = A + offset(i, n);
    double* oi = out + packedRowStart(i);
    for (int32_t j = 0; j < n; ++j) {
      const double c = packedSymColumnDot(S, n, ai, j);
      for (int32_t k = 0; k <= i; ++k) oi[k] += B[offset(k, n) + j] * c;
    }
  }
  return m;
}

void ssnDiagTimesMatT(double* out, const double* v, const double* M, int32_t a, int32_t b) {
  for (int32_t i = 0; i < a; ++i) {
    double* oi = out + offset(i, b);
    for (int32_t j = 0; j < b; ++j) oi[j] = v[i] * M[offset(j, a) + i];
  }
}

int32_t ssnMatTimesSym(double* out, const double* A, const double* S, int32_t r, int32_t n) {
  if (r <= 0) return 0;
  if (n <= 0) return r;
  for (int32_t i = 0; i < r; ++i) packedSymTimesVec(S, n, A + offset(i, n), out + offset(i, n));
  return r;
}

int32_t ssnSolveLinear(double* A, double* B, int32_t n, int32_t k, void* work, int32_t mode) {
  if (n < 1 || k < 0 || mode != 0 || A == nullptr || work == nullptr || (k > 0 && B == nullptr)) {
    return kSolveBadArguments;
  }
  double* y = static_cast<double*>(work);
  double* gathered = y + n;
  double* scale = gathered + n;
  int32_t* perm = reinterpret_cast<int32_t*>(scale + n);
  auto row = [&](int32_t r) { return A + offset(r, n); };

  for (int32_t r = 0; r < n; ++r) {
    perm[r] = r;
    double largest = 0.0;
    const double* ar = row(r);
    for (int32_t j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(ar[j]));
    // A zero row (or one holding an infinity) gets scale 0 and never passes a pivot test.
    scale[r] = largest > 0.0 ? 1.0 / largest : 0.0;
  }

  for (int32_t u = 0; u + 1 < n; ++u) {
    int32_t chosen = u;
    double best = std::fabs(row(perm[u])[u]) * scale[perm[u]];
    for (int32_t i = u + 1; i < n; ++i) {
      const double candidate = std::fabs(row(perm[i])[u]) * scale[perm[i]];
      if (candidate > best) {
        best = candidate;
        chosen = i;
      }
    }
    if (!(best >= kSolvePivotTolerance)) return kSolveSingularPivot;
    if (chosen != u) {
      const int32_t t = perm[u];
      perm[u] = perm[chosen];
      perm[chosen] = t;
    }
    const double* ap = row(perm[u]);
    for (int32_t w = u + 1; w < n; ++w) {
      double* ar = row(perm[w]);
      const double multiplier = ar[u] / ap[u];
      ar[u] = multiplier;
      ssnVecAxpy(ar + u + 1, ar + u + 1, ap + u + 1, n - u - 1, -multiplier);
    }
  }
  const int32_t last = perm[n - 1];
  if (!(std::fabs(row(last)[n - 1]) * scale[last] >= kSolvePivotTolerance)) {
    return kSolveSingularLast;
  }

  for (int32_t c = 0; c < k; ++c) {
    ssnGatherStrided(gathered, B + c, k, n);
    for (int32_t v = 0; v < n; ++v) {
      y[v] = gathered[perm[v]] - ssnVecDot(row(perm[v]), y, v);
    }
    for (int32_t l = n - 1; l >= 0; --l) {
      const double* ap = row(perm[l]);
      y[l] = (y[l] - ssnVecDot(ap + l + 1, y + l + 1, n - l - 1)) / ap[l];
    }
    ssnCopyStrided(B + c, k, y, 1, n);
  }
  return kSolveOk;
}
