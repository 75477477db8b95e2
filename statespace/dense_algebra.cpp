// Dense products over row-major and packed symmetric matrices; ssnLuFactor: Gaussian
// elimination with scaled partial pivoting (rows weighed by the reciprocal of their largest
// entry when the pivot is chosen), rows left in place and ordered by a permutation, with its
// solve and inverse and ssnSolveLinear on them; and
// ssnCholesky with its row step, in plain loops (no BLAS call, so no floating-point trap: its
// callers decide what a failed pivot means).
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

int32_t ssnLuFactor(double* A, int32_t n, const SsnLuOptions& options, int32_t* permutation,
                    double* rowScale, int32_t* failedColumn) {
  if (n <= 0) return 0;
  int32_t* perm = permutation;
  double* scale = rowScale;
  auto row = [&](int32_t r) { return A + offset(r, n); };
  // Written so that a NaN pivot fails too.
  auto passes = [&](double magnitude, double scaled) {
    return scaled >= options.scaledTolerance && magnitude > options.absoluteTolerance;
  };
  int32_t failed = 0;
  auto fail = [&](int32_t column) {
    if (failed++ == 0 && failedColumn != nullptr) *failedColumn = column;
  };

  for (int32_t r = 0; r < n; ++r) {
    perm[r] = r;
    double largest = 0.0;
    const double* ar = row(r);
    for (int32_t j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(ar[j]));
    // A zero row (or one holding an infinity) gets scale 0 and never wins a pivot choice.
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
    if (!passes(std::fabs(row(perm[chosen])[u]), best)) {
      fail(u);
      if (!options.continueAfterFailure) return failed;
      continue;  // the column stays unreduced
    }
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
  const double lastPivot = std::fabs(row(last)[n - 1]);
  if (!passes(lastPivot, lastPivot * scale[last])) fail(n - 1);
  return failed;
}

void ssnLuSolve(const double* A, const int32_t* permutation, int32_t n, double* B, int32_t k,
                double* work) {
  const int32_t* perm = permutation;
  double* y = work;
  double* gathered = work + n;
  auto row = [&](int32_t r) { return A + offset(r, n); };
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
}

void ssnLuInverse(double* A, int32_t* permutation, int32_t n, double* work) {
  if (n <= 0) return;
  int32_t* perm = permutation;
  // Element (i, j) of the factors, i in the pivots' order.
  auto at = [&](int32_t i, int32_t j) -> double& { return A[offset(perm[i], n) + j]; };
  // inv(U) in place of U, column by column: x_kk = 1 / u_kk and, above it,
  // x_ik = -(sum_{i<=m<k} x_im u_mk) / u_kk.
  for (int32_t k = 0; k < n; ++k) {
    at(k, k) = 1.0 / at(k, k);
    const double d = -at(k, k);
    for (int32_t i = 0; i < k; ++i) {
      double sum = 0.0;
      for (int32_t m = i; m < k; ++m) sum += at(i, m) * at(m, k);
      work[i] = sum;
    }
    for (int32_t i = 0; i < k; ++i) at(i, k) = work[i] * d;
  }
  // X = inv(U) inv(L): from the last column back, X_j = inv(U)_j - sum_{i>j} X_i l_ij, the
  // multipliers of column j taken out first.
  for (int32_t j = n - 2; j >= 0; --j) {
    for (int32_t i = j + 1; i < n; ++i) {
      work[i] = at(i, j);
      at(i, j) = 0.0;
    }
    for (int32_t r = 0; r < n; ++r) {
      double sum = at(r, j);
      for (int32_t i = j + 1; i < n; ++i) sum -= at(r, i) * work[i];
      at(r, j) = sum;
    }
  }
  // inv(A) = X P: column k of X is column perm[k] of the inverse, and row i of X (held in row
  // perm[i]) is its row i.
  for (int32_t r = 0; r < n; ++r) {
    double* ar = A + offset(r, n);
    for (int32_t k = 0; k < n; ++k) work[k] = ar[k];
    for (int32_t k = 0; k < n; ++k) ar[perm[k]] = work[k];
  }
  // Rows to their own positions along the cycles of the permutation.
  for (int32_t i = 0; i < n; ++i) {
    if (perm[i] == i) continue;
    double* start = A + offset(i, n);
    for (int32_t c = 0; c < n; ++c) work[c] = start[c];
    int32_t j = i;
    while (perm[j] != i) {
      const int32_t next = perm[j];
      double* to = A + offset(j, n);
      const double* from = A + offset(next, n);
      for (int32_t c = 0; c < n; ++c) to[c] = from[c];
      perm[j] = j;
      j = next;
    }
    double* to = A + offset(j, n);
    for (int32_t c = 0; c < n; ++c) to[c] = work[c];
    perm[j] = j;
  }
}

int32_t ssnSolveLinear(double* A, double* B, int32_t n, int32_t k, void* work, int32_t mode) {
  if (n < 1 || k < 0 || mode != 0 || A == nullptr || work == nullptr || (k > 0 && B == nullptr)) {
    return kSolveBadArguments;
  }
  double* vectors = static_cast<double*>(work);
  double* scale = vectors + 2 * n;
  int32_t* perm = reinterpret_cast<int32_t*>(scale + n);
  int32_t failedColumn = 0;
  if (ssnLuFactor(A, n, SsnLuOptions{}, perm, scale, &failedColumn) != 0) {
    return failedColumn == n - 1 ? kSolveSingularLast : kSolveSingularPivot;
  }
  ssnLuSolve(A, perm, n, B, k, vectors);
  return kSolveOk;
}

namespace {

// a - sum_{k<j} x_k y_k, subtracting the products one by one in the order of k: the sums of
// every Cholesky element.
inline double lessProducts(double a, const double* x, const double* y, int32_t j) {
  for (int32_t k = 0; k < j; ++k) a -= x[k] * y[k];
  return a;
}

// The lower triangle of a packed or dense matrix by rows: row i's first i + 1 elements are
// contiguous in both storages.
struct LowerRows {
  double* base;
  int32_t n;
  bool packed;
  double* row(int32_t i) const { return base + (packed ? packedRowStart(i) : offset(i, n)); }
  // Element (i, j) of the symmetric matrix whose lower triangle this is.
  double& at(int32_t i, int32_t j) const { return i >= j ? row(i)[j] : row(j)[i]; }
};

bool pivotPasses(double d, double diagonal, const SsnCholeskyOptions& o) {
  if (!(d > o.absoluteTolerance)) return false;
  if (o.relativeTolerance != 0.0 && !(d > o.relativeTolerance * diagonal)) return false;
  return !o.requireFinite || std::isfinite(d);
}

// Exchanges rows and columns a < b of the symmetric matrix (the factor's finished columns
// included), so that the factorization goes on with them in each other's place.
void exchange(const LowerRows& m, int32_t a, int32_t b) {
  for (int32_t k = 0; k < m.n; ++k) {
    if (k == a || k == b) continue;
    const double t = m.at(a, k);
    m.at(a, k) = m.at(b, k);
    m.at(b, k) = t;
  }
  const double t = m.at(a, a);
  m.at(a, a) = m.at(b, b);
  m.at(b, b) = t;
}

// Column j of the factor from its pivot's root: l_jj = root, l_ij = (a_ij - sum_{k<j} l_ik l_jk)
// / root below it (0 below a zero root).
void formColumn(const LowerRows& m, int32_t j, double root) {
  double* rj = m.row(j);
  rj[j] = root;
  for (int32_t i = j + 1; i < m.n; ++i) {
    double* ri = m.row(i);
    const double s = lessProducts(ri[j], ri, rj, j);
    ri[j] = root == 0.0 ? 0.0 : s / root;
  }
}

}  // namespace

int32_t ssnCholesky(const double* in, double* out, int32_t n, const SsnCholeskyOptions& options,
                    int32_t* permutation) {
  if (n <= 0) return 0;
  const bool packedIn = options.input == SsnStorage::kPacked;
  const LowerRows m{out, n, options.output == SsnStorage::kPacked};
  if (in != out) {
    for (int32_t i = 0; i < n; ++i) {
      const double* from = in + (packedIn ? packedRowStart(i) : offset(i, n));
      double* to = m.row(i);
      for (int32_t j = 0; j <= i; ++j) to[j] = from[j];
    }
  }
  if (!m.packed && options.clearUpper) {
    for (int32_t i = 0; i < n; ++i) clear(m.row(i) + i + 1, n - i - 1);
  }
  const bool pivoting = options.pivoting && permutation != nullptr;
  if (pivoting) {
    for (int32_t i = 0; i < n; ++i) permutation[i] = i;
  }
  int32_t failed = 0;
  // Column by column: the elements of column j and beyond still hold those of A.
  for (int32_t j = 0; j < n; ++j) {
    if (pivoting) {
      int32_t best = j;
      double largest = lessProducts(m.row(j)[j], m.row(j), m.row(j), j);
      for (int32_t i = j + 1; i < n; ++i) {
        const double* ri = m.row(i);
        const double d = lessProducts(ri[i], ri, ri, j);
        if (d > largest) {
          largest = d;
          best = i;
        }
      }
      if (best != j) {
        exchange(m, j, best);
        const int32_t t = permutation[j];
        permutation[j] = permutation[best];
        permutation[best] = t;
      }
    }
    double* rj = m.row(j);
    const double diagonal = rj[j];
    double d = lessProducts(diagonal, rj, rj, j);
    if (!pivotPasses(d, diagonal, options)) {
      ++failed;
      if (options.onFailure == SsnFailedPivot::kStop) return failed;
      if (options.onFailure == SsnFailedPivot::kZeroColumn) {
        rj[j] = options.keepNegativePivots && d < -options.absoluteTolerance ? d : 0.0;
        for (int32_t i = j + 1; i < n; ++i) m.row(i)[j] = 0.0;
        continue;
      }
      d = options.replacement;
    }
    formColumn(m, j, std::sqrt(d));
  }
  return failed;
}

double ssnCholeskyRow(int32_t k, double* packed, double t) {
  if (k < 0) return 0.0;
  double* rowK = packed + packedRowStart(k);
  double s = 0.0;
  for (int32_t j = 0; j <= k; ++j) {
    const double* rowJ = packed + packedRowStart(j);
    s = lessProducts(rowK[j], rowK, rowJ, j);
    if (j < k) {
      rowK[j] = rowJ[j] == 0.0 ? 0.0 : s / rowJ[j];
    } else {
      rowK[k] = s > t ? std::sqrt(s) : 0.0;
    }
  }
  return s;
}

double ssnCholeskyPivot(const double* packed, int32_t i, int32_t j) {
  const double* ri = packed + packedRowStart(i);
  return lessProducts(ri[i], ri, ri, j);
}

double ssnCholeskyPivotedStep(double* packed, int32_t n, int32_t j, int32_t pick, double t) {
  const LowerRows m{packed, n, true};
  if (pick != j) exchange(m, j, pick);
  const double d = ssnCholeskyPivot(packed, j, j);
  if (d > t) formColumn(m, j, std::sqrt(d));
  return d;
}

void ssnTriangularSolve(const double* L, int32_t n, double* b,
                        const SsnTriangularSolveOptions& options) {
  if (n <= 0) return;
  const bool packed = options.storage == SsnStorage::kPacked;
  const bool zeroDiagonal = options.zeroDiagonal == SsnZeroDiagonal::kZero;
  auto row = [&](int32_t i) { return L + (packed ? packedRowStart(i) : offset(i, n)); };
  auto divide = [&](double s, double d) { return zeroDiagonal && d == 0.0 ? 0.0 : s / d; };
  if (options.triangle != SsnTriangle::kLowerTransposed) {
    for (int32_t i = 0; i < n; ++i) {
      const double* ri = row(i);
      b[i] = divide(lessProducts(b[i], ri, b, i), ri[i]);
    }
  }
  if (options.triangle != SsnTriangle::kLower) {
    for (int32_t i = n - 1; i >= 0; --i) {
      double s = b[i];
      for (int32_t k = i + 1; k < n; ++k) s -= row(k)[i] * b[k];
      b[i] = divide(s, row(i)[i]);
    }
  }
}
