// Packed symmetric algebra: the rank-revealing factorization and the pivoted sweeps built on
// the one-pivot sweep, rank-one and rank-two updates, and products of packed matrices with
// each other and with row-major dense matrices.
#include "statespace/packed_symmetric.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_sweep.h"
#include "statespace/vector_kernels.h"

using ssn_detail::addScaledRow;
using ssn_detail::packedRowStart;
using ssn_detail::packedSymColumnDot;
using ssn_detail::packedSymRowDot;
using ssn_detail::packedSymTimesVec;
using ssn_detail::packedSymTimesVecPrefix;

namespace {

inline std::ptrdiff_t offset(int32_t row, int32_t stride) {
  return static_cast<std::ptrdiff_t>(row) * stride;
}

// References at most this large (about 2^-53) are saved as 0 with kSweepZeroTinyReferences.
constexpr double kTinyReference = kRtHalfEpsilonRounded;

// Clears row i and column i of the packed S of order n, the diagonal included.
void clearRowAndColumn(double* S, int32_t i, int32_t n) {
  double* row = S + packedRowStart(i);
  for (int32_t j = 0; j <= i; ++j) row[j] = 0.0;
  for (int32_t r = i + 1; r < n; ++r) S[packedRowStart(r) + i] = 0.0;
}

// y[0 .. count) += a S(l, 0 .. count) for the packed symmetric S: packed row l up to the
// diagonal, then down column l.
void addScaledSymRowPrefix(double* y, const double* S, int32_t l, int32_t count, double a) {
  const double* row = S + packedRowStart(l);
  const int32_t left = count < l + 1 ? count : l + 1;
  addScaledRow(y, row, left, a);
  const double* column = row + l + (l + 1);  // element (l + 1, l)
  for (int32_t j = l + 1; j < count; ++j) {
    y[j] += a * *column;
    column += j + 1;
  }
}

// Whether two arrays share memory: the unaliased kernels below require that they do not.
bool overlaps(const double* a, int64_t countA, const double* b, int64_t countB) {
  const auto first = reinterpret_cast<std::uintptr_t>(a);
  const auto second = reinterpret_cast<std::uintptr_t>(b);
  return first < second + sizeof(double) * static_cast<std::uintptr_t>(countB) &&
         second < first + sizeof(double) * static_cast<std::uintptr_t>(countA);
}

// out = alpha (x y' + y x'), or out += it, over the packed rows, out apart from x and y.
template <bool kAccumulate>
void rank2Rows(double* __restrict out, const double* __restrict x, const double* __restrict y,
               int32_t n, double alpha) {
  double* row = out;
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    const double yi = y[i];
    for (int32_t j = 0; j <= i; ++j) {
      const double v = xi * y[j] + yi * x[j];
      row[j] = kAccumulate ? row[j] + alpha * v : alpha * v;
    }
    row += i + 1;
  }
}

void copyPacked(double* out, const double* in, int32_t n) {
  const int64_t count = packedRowStart(n);
  if (out == in) return;
  for (int64_t i = 0; i < count; ++i) out[i] = in[i];
}

}  // namespace

int32_t ssnSymFactorRank(const double* S, int32_t n, double* result, double* logDet, int32_t* rank,
                         int32_t* leading, double tau, double* work, char* flags, double unit) {
  if (n <= 0) return 0;
  copyPacked(result, S, n);
  for (int32_t i = 0; i < n; ++i) flags[i] = '0';
  double logSum = 0.0;
  int32_t swept = 0;
  int32_t lead = 0;
  bool failed = false;
  for (int32_t i = 0; i < n; ++i) {
    const double d = S[packedRowStart(i) + i];
    double tol = d * unit > tau ? tau * d : tau * tau / unit;
    // A negative tolerance would let the sweep take negative pivots, which are no part of a
    // rank of a covariance: only positive pivots count.
    if (tol < 0.0) tol = 0.0;
    ssnPackedSweep(result, i, n, flags, work, tol);
    const double c = result[packedRowStart(i) + i];
    if (flags[i] == '1' && c > 0.0) {
      logSum -= std::log(c);
      ++swept;
      if (!failed) ++lead;
    } else {
      // Unswept (or NaN) pivot: a cleared row and column stay zero under later sweeps.
      if (flags[i] == '1') flags[i] = '0';
      clearRowAndColumn(result, i, n);
      failed = true;
    }
  }
  if (logDet != nullptr) *logDet = logSum;
  if (rank != nullptr) *rank = swept;
  if (leading != nullptr) *leading = lead;
  return n - swept;
}

int32_t ssnPackedSweepSolve(double* S, int32_t first, int32_t last, int32_t n, char* flags,
                            double* savedDiag, double* work, double tol, double* logDet,
                            uint32_t options) {
  SsnSweepOptions sweep;
  sweep.order = SsnSweepOrder::kBySize;
  sweep.tolerance = tol;
  if (options & kSweepSaveReferences) {
    sweep.references = SsnSweepReferences::kSave;
    sweep.referenceDiagonals = savedDiag;
    if (options & kSweepZeroTinyReferences) sweep.tinyReference = kTinyReference;
  }
  if (options & kSweepClearUnswept) sweep.dropped = SsnSweepDropped::kClear;
  sweep.resetFlags = (options & kSweepResetFlags) != 0;
  return ssnSweepPivots(S, n, first, last, flags, work, sweep, logDet);
}

int32_t ssnSymGeneralInverse(const double* S, int32_t n, double* result, double* logDet,
                             int32_t* rank, double tau, double* work, char* flags, int32_t mode) {
  if (mode != 0 && mode != 1) return -1;
  if (n <= 0) return 0;
  if (mode == 0) return ssnSymFactorRank(S, n, result, logDet, rank, nullptr, tau, work, flags);
  copyPacked(result, S, n);
  const int32_t swept =
      ssnPackedSweepSolve(result, 0, n - 1, n, flags, work, work + n, tau, logDet,
                          kSweepClearUnswept | kSweepSaveReferences | kSweepResetFlags);
  if (rank != nullptr) *rank = swept;
  return n - swept;
}

void ssnPackedRank1Update(double* out, const double* in, const double* x, int32_t n, double alpha,
                          int32_t mode, double* outer) {
  if (n <= 0) return;
  const int64_t count = packedRowStart(n);
  if (outer != nullptr) {
    double* o = outer;
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j <= i; ++j) *o++ = x[i] * x[j];
    }
  }
  if (mode != 0) {
    for (int64_t p = 0; p < count; ++p) out[p] += in[p];
  } else if (out != in) {
    copyPacked(out, in, n);
  }
  if (!overlaps(out, count, x, n)) {
    ssn_detail::addRank1Rows(out, x, n, alpha);
    return;
  }
  double* row = out;
  for (int32_t i = 0; i < n; ++i) {
    const double a = alpha * x[i];
    for (int32_t j = 0; j <= i; ++j) row[j] += a * x[j];
    row += i + 1;
  }
}

void ssnPackedRank2ThenRank1(double* out, const double* x, const double* y, double alpha,
                             const double* z, double beta, int32_t n) {
  if (n <= 0) return;
  const int64_t count = packedRowStart(n);
  if (overlaps(out, count, x, n) || overlaps(out, count, y, n) || overlaps(out, count, z, n)) {
    ssnPackedRank2Update(out, x, y, n, alpha, 1, nullptr);
    ssnPackedRank1Update(out, out, z, n, beta, 0, nullptr);
    return;
  }
  ssn_detail::addRank2ThenRank1Rows(out, x, y, alpha, z, beta, n);
}

void ssnPackedRank2Update(double* out, const double* x, const double* y, int32_t n, double alpha,
                          int32_t accumulate, double* outer) {
  if (n <= 0) return;
  const int64_t count = packedRowStart(n);
  if (outer == nullptr && !overlaps(out, count, x, n) && !overlaps(out, count, y, n)) {
    if (accumulate)
      rank2Rows<true>(out, x, y, n, alpha);
    else
      rank2Rows<false>(out, x, y, n, alpha);
    return;
  }
  double* row = out;
  double* outerRow = outer;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      const double v = x[i] * y[j] + y[i] * x[j];
      row[j] = accumulate ? row[j] + alpha * v : alpha * v;
      if (outerRow != nullptr) outerRow[j] = v;
    }
    row += i + 1;
    if (outerRow != nullptr) outerRow += i + 1;
  }
}

double ssnPackedTraceProduct(const double* S, const double* R, int32_t n) {
  double sum = 0.0;
  int64_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j, ++k) sum += 2.0 * S[k] * R[k];
    sum += S[k] * R[k];
    ++k;
  }
  return sum;
}

void ssnPackedAddSymmetric(double* out, const double* M, int32_t n) {
  double* row = out;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) row[j] += M[offset(i, n) + j] + M[offset(j, n) + i];
    row += i + 1;
  }
}

void ssnUnpackSymRow(double* out, const double* S, int32_t i, int32_t n) {
  if (n <= 0 || i < 0 || i >= n) return;
  const double* row = S + packedRowStart(i);
  for (int32_t j = 0; j <= i; ++j) out[j] = row[j];
  const double* column = row + i + (i + 1);  // element (i + 1, i)
  for (int32_t r = i + 1; r < n; ++r) {
    out[r] = *column;
    column += r + 1;
  }
}

void ssnSymTimesMatT(double* out, const double* S, const double* B, int32_t n, int32_t k) {
  if (n <= 0 || k <= 0) return;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < k; ++j) {
      out[offset(i, k) + j] = packedSymColumnDot(S, n, B + offset(j, n), i);
    }
  }
}

void ssnSymTimesMat(double* out, const double* S, const double* M, int32_t n, int32_t k) {
  if (n <= 0 || k < 1) return;
  for (int32_t i = 0; i < n; ++i) {
    double* oi = out + offset(i, k);
    for (int32_t j = 0; j < k; ++j) oi[j] = 0.0;
    const double* row = S + packedRowStart(i);
    for (int32_t l = 0; l <= i; ++l) addScaledRow(oi, M + offset(l, k), k, row[l]);
    const double* column = row + i + (i + 1);
    for (int32_t l = i + 1; l < n; ++l) {
      addScaledRow(oi, M + offset(l, k), k, *column);
      column += l + 1;
    }
  }
}

void ssnMatMulABt(double* out, const double* A, const double* B, int32_t m, int32_t l, int32_t k) {
  if (m <= 0 || k <= 0) return;
  for (int32_t i = 0; i < m; ++i) {
    const double* ai = A + offset(i, l);
    for (int32_t j = 0; j < k; ++j) out[offset(i, k) + j] = ssnVecDot(ai, B + offset(j, l), l);
  }
}

void ssnSymTimesSym(double* out, const double* S, const double* R, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) out[offset(i, n) + j] = packedSymRowDot(S, R, i, j, n);
  }
}

void ssnSymTimesSymPacked(double* out, const double* S, const double* R, int32_t n) {
  double* o = out;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) *o++ = packedSymRowDot(S, R, i, j, n);
  }
}

void ssnSymSandwichPacked(double* out, const double* S, const double* R, const double* Q,
                          int32_t n) {
  if (n <= 0) return;
  const int64_t total = packedRowStart(n);
  // Row i of the result is (s R) Q restricted to columns 0..i, s row i of S. The unwritten rows
  // after row i are the scratch: row i of S goes unpacked into the last n positions (the last
  // row of S is contiguous already), and while n more positions are free in front of those,
  // s R is formed there whole and multiplied by Q, each walk over contiguous packed rows. The
  // last rows, which leave no such room, add the multiple of row l of Q for one element
  // (s R)_l at a time.
  double* unpacked = out + (total - n);
  for (int32_t i = 0; i < n; ++i) {
    const double* s = S + (total - n);
    if (i + 1 < n) {
      ssnUnpackSymRow(unpacked, S, i, n);
      s = unpacked;
    }
    double* oi = out + packedRowStart(i);
    if (total - packedRowStart(i + 1) >= 2 * int64_t{n}) {
      double* sR = unpacked - n;
      packedSymTimesVec(R, n, s, sR);
      packedSymTimesVecPrefix(Q, n, sR, i + 1, oi);
      continue;
    }
    for (int32_t j = 0; j <= i; ++j) oi[j] = 0.0;
    for (int32_t l = 0; l < n; ++l) {
      addScaledSymRowPrefix(oi, Q, l, i + 1, packedSymColumnDot(R, n, s, l));
    }
  }
}

void ssnSymTimesSelVec(double* out, const double* S, const double* z, double* work, int32_t n) {
  if (n <= 0) return;
  if (!overlaps(out, n, S, packedRowStart(n)) && !overlaps(out, n, z, n)) {
    ssn_detail::symTimesSelectionRow(out, S, z, n);
    return;
  }
  for (int32_t i = 0; i < n; ++i) out[i] = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    if (z[j] == 0.0) continue;
    ssnUnpackSymRow(work, S, j, n);
    if (z[j] == 1.0) {
      for (int32_t i = 0; i < n; ++i) out[i] += work[i];
    } else {
      addScaledRow(out, work, n, z[j]);
    }
  }
}

void ssnVecTimesMatSkipZero(double* out, const double* M, const double* r, int32_t m, int32_t k) {
  if (k <= 0) return;
  for (int32_t j = 0; j < k; ++j) out[j] = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    if (r[i] == 0.0) continue;
    const double* mi = M + offset(i, k);
    if (r[i] == 1.0) {
      for (int32_t j = 0; j < k; ++j) out[j] += mi[j];
    } else {
      addScaledRow(out, mi, k, r[i]);
    }
  }
}

void ssnHoldPackedParameter(double* S, int32_t n, int32_t i) {
  if (S == nullptr || i < 0 || i >= n) return;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t r = j > i ? j : i, c = j > i ? i : j;
    S[int64_t{r} * (r + 1) / 2 + c] = 0.0;
  }
}
