// Packed symmetric eigen and factor kernels: TRED3, TRIDIB, TINVIT and TRBAK3 of the Wilkinson
// and Reinsch handbook in 0-based double precision, with a cap on what bisection stores and on
// the inverse-iteration passes (see packed_eigen.h).
#include "diagnose/packed_eigen.h"

#include <algorithm>
#include <cmath>

#include "interval/packed_index.h"
#include "runtime/numeric_limits.h"
#include "statespace/vector_kernels.h"

namespace {

// A stored reflection norm at or below this counts as no reflection, which keeps the back
// transformation from dividing by zero.
constexpr double kTinyPivot = kRtSqrtSmallestRounded;
// Inverse-iteration passes after which a vector is accepted as not converged.
constexpr int32_t kIterationCap = 50;

// Rows 0..i-1 hold 1 + 2 + .. + i elements, so row 3 starts at 6. The 64-bit argument keeps the
// product from overflowing for large orders.
int64_t rowStart(int64_t i) { return i * (i + 1) / 2; }

// Number of eigenvalues below x of the tridiagonal rows p..q (Sturm sequence count).
int32_t sturmCount(const double* d, const double* e, const double* e2, int32_t p, int32_t q,
                   double x) {
  int32_t count = 0;
  double u = 1.0;
  for (int32_t i = p; i <= q; ++i) {
    double v = 0.0;
    // u is the ratio of successive leading minors of T - x I, and each negative ratio marks one
    // eigenvalue below x. A zero u is replaced by a tiny one through the large quotient. With d =
    // {2, 2}, e[1] = 1 and x = 2, u is first 0, then hugely negative, so the count is 1, matching
    // the eigenvalues 1 and 3. A zero e2 restarts the recurrence, so counts add up over split
    // submatrices.
    if (i > p && e2[i] != 0.0) v = u == 0.0 ? std::fabs(e[i]) / kRtHalfEpsilonRounded : e2[i] / u;
    u = d[i] - x - v;
    if (u < 0.0) ++count;
  }
  return count;
}

// Gerschgorin interval of rows p..q.
void gerschgorin(const double* d, const double* e, int32_t p, int32_t q, double* low,
                 double* high) {
  *low = d[p];
  *high = d[p];
  // Each eigenvalue lies within the sum of the absolute off-diagonals of some row's diagonal
  // element, so the union of these row intervals encloses them all.
  for (int32_t i = p; i <= q; ++i) {
    const double left = i > p ? std::fabs(e[i]) : 0.0;
    const double right = i < q ? std::fabs(e[i + 1]) : 0.0;
    *low = std::min(*low, d[i] - left - right);
    *high = std::max(*high, d[i] + left + right);
  }
}

// Bisects [a, b] for a point with `target` eigenvalues below it. Returns true with the point;
// false when a midpoint is no longer strictly inside (the point is then that midpoint).
bool bisectCount(const double* d, const double* e, const double* e2, int32_t n, double a, double b,
                 int32_t target, double* point) {
  for (;;) {
    const double mid = a + (b - a) * 0.5;
    *point = mid;
    // Once a and b are neighbouring doubles the midpoint falls on one of them. This happens when
    // several eigenvalues coincide and no point has exactly the target count.
    if (!(a < mid && mid < b)) return false;
    const int32_t s = sturmCount(d, e, e2, 0, n - 1, mid);
    if (s < target) {
      a = mid;
    } else if (s > target) {
      b = mid;
    } else {
      return true;
    }
  }
}

// Inserts value with tag into the sorted list of `stored` entries (ascending, or descending
// when `descending`), equal values after the ones stored; the list holds at most `capacity`.
void insertSorted(double value, int32_t tag, bool descending, int32_t capacity, double* values,
                  int32_t* tags, int32_t* stored) {
  int32_t at = *stored;
  while (at > 0 && (descending ? values[at - 1] < value : values[at - 1] > value)) --at;
  // A value that sorts behind a full list is dropped. Otherwise the last entry falls off:
  // inserting 3 into 1, 2, 4 with capacity 3 leaves 1, 2, 3.
  if (at >= capacity) return;
  const int32_t last = std::min(*stored, capacity - 1);
  for (int32_t i = last; i > at; --i) {
    values[i] = values[i - 1];
    tags[i] = tags[i - 1];
  }
  values[at] = value;
  tags[at] = tag;
  *stored = std::min(*stored + 1, capacity);
}

}  // namespace

// Only the lower triangle is stored, so the elements right of the diagonal are read down column j
// in the later rows. rowJ must therefore point into the whole packed matrix, not at a copy of one
// row.
double dgsPackedSymRowDot(const double* rowJ, int64_t j, const double* u, int64_t n) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  const int64_t inRow = std::min(j, n - 1);
  for (int64_t k = 0; k <= inRow; ++k) sum += rowJ[k] * u[k];
  // Column part: S[k][j] for k > j lies k elements after S[k-1][j].
  const double* element = rowJ + j;
  for (int64_t k = j + 1; k < n; ++k) {
    element += k;
    sum += *element * u[k];
  }
  return sum;
}

void dgsPackedTridiagonalize(int32_t n, double* a, double* block) {
  double* d = block;
  double* e = block + n;
  double* e2 = block + 2 * n;
  // Rows are reduced from the last to the first, each reflection acting on the leading block above
  // it. Until their own row is finished, the leading parts of d and e serve as scratch for the
  // reflection vector u and for q.
  for (int32_t i = n - 1; i >= 0; --i) {
    double* rowI = a + rowStart(i);
    const int32_t l = i;  // off-diagonal elements of row i
    double h = 0.0;
    double scale = 0.0;
    if (l >= 1) {
      for (int32_t k = 0; k < l; ++k) {
        d[k] = rowI[k];
        scale += std::fabs(d[k]);
      }
    }
    // A row that is already negligible off the diagonal needs no reflection. h stays 0, so a zero
    // is stored in the diagonal slot below and the back transformation skips the row.
    if (l < 1 || scale <= kRtSmallestNormalRounded) {
      e[i] = 0.0;
      e2[i] = 0.0;
    } else {
      // Dividing by the row's absolute sum keeps the squares from overflowing or underflowing.
      for (int32_t k = 0; k < l; ++k) {
        d[k] /= scale;
        h += d[k] * d[k];
      }
      e2[i] = scale * scale * h;
      const double f = d[l - 1];
      // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For
      // off-diagonals (3, 4) the scale is 7, f = 4/7 and g = -5/7, giving e = -5, e2 = 25 and a
      // stored vector (3, 9).
      const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      e[i] = scale * g;
      h -= f * g;
      d[l - 1] = f - g;
      rowI[l - 1] = scale * d[l - 1];
      if (l > 1) {
        // p = S u / h over the leading block, K = u'p / 2h, q = p - K u.
        double f2 = 0.0;
        for (int32_t j = 0; j < l; ++j) {
          e[j] = dgsPackedSymRowDot(a + rowStart(j), j, d, l) / h;
          f2 += e[j] * d[j];
        }
        const double hh = f2 / (h + h);
        for (int32_t j = 0; j < l; ++j) e[j] -= hh * d[j];
        // The symmetric update S - u q' - q u' touches just the stored j + 1 elements of each row.
        for (int32_t j = 0; j < l; ++j) {
          double* rowJ = a + rowStart(j);
          ssnAxpyContiguous(rowJ, e, j + 1, -d[j]);
          ssnAxpyContiguous(rowJ, d, j + 1, -e[j]);
        }
      }
    }
    // The diagonal has to be read before its slot is reused for the reflection's norm. In the (3,
    // 4) example that norm is sqrt(45), whose square is half the squared length of (3, 9).
    d[i] = rowI[i];
    rowI[i] = scale * std::sqrt(h);
  }
}

int32_t dgsTridiagBisection(int32_t n, int32_t c, double eps1, double* block, double* values,
                            int32_t* tags, double* work) {
  if (n <= 0 || c == 0) return 0;
  const double* d = block;
  const double* e = block + n;
  double* e2 = block + 2 * n;
  const int32_t capacity = std::abs(c);
  // Wanted indices are 1-based in ascending order. For n = 5, c = -2 gives 1..2 and c = 2 gives
  // 4..5; a |c| above n is cut to the full range.
  int32_t m11 = c < 0 ? 1 : std::max(1, n - c + 1);
  int32_t m22 = std::min(n, m11 + capacity - 1);
  e2[0] = 0.0;
  for (int32_t i = 1; i < n; ++i) {
    // A negligible off-diagonal is zeroed in e2 alone, and that zero marks where the matrix splits
    // into independent submatrices. The inverse iteration finds the same splits from e2.
    if (std::fabs(e[i]) <= kRtHalfEpsilonRounded * (std::fabs(d[i]) + std::fabs(d[i - 1])))
      e2[i] = 0.0;
  }
  double xu = 0.0;
  double x0 = 0.0;
  gerschgorin(d, e, 0, n - 1, &xu, &x0);
  const double widen = n * kRtHalfEpsilonRounded * std::max(std::fabs(xu), std::fabs(x0));
  xu -= widen;
  x0 += widen;
  double lower = xu;
  double upper = x0;
  if (m11 > 1) {
    double point = 0.0;
    if (bisectCount(d, e, e2, n, xu, x0, m11 - 1, &point)) {
      lower = point;
    } else {
      // No point separates the wanted eigenvalues from equal neighbours, so the bound moves
      // outward and the first index is recounted. The range may then hold more than |c| values;
      // insertSorted drops the surplus.
      lower = point - widen;
      m11 = sturmCount(d, e, e2, 0, n - 1, lower) + 1;
    }
  }
  if (m22 < n) {
    double point = 0.0;
    if (bisectCount(d, e, e2, n, lower, x0, m22, &point)) {
      upper = point;
    } else {
      upper = point + widen;
      m22 = sturmCount(d, e, e2, 0, n - 1, upper);
    }
  }
  if (m22 - m11 + 1 < 1) return 0;
  const bool descending = c > 0;
  double* rv4 = work;      // lower bounds per wanted index of the block
  double* rv5 = work + n;  // upper bounds, then the eigenvalues
  int32_t stored = 0;
  int32_t tag = 0;
  for (int32_t p = 0; p < n;) {
    int32_t q = p;
    while (q + 1 < n && e2[q + 1] != 0.0) ++q;
    ++tag;
    if (p == q) {
      if (lower <= d[p] && d[p] <= upper) {
        insertSorted(d[p], tag, descending, capacity, values, tags, &stored);
      }
      p = q + 1;
      continue;
    }
    double bxu = 0.0;
    double bx0 = 0.0;
    gerschgorin(d, e, p, q, &bxu, &bx0);
    const double t = kRtHalfEpsilonRounded * std::max(std::fabs(bxu), std::fabs(bx0));
    const double tol = eps1 > 0.0 ? eps1 : t;
    // The submatrix is searched only where its own widened interval meets the wanted global range.
    // m1..m2 then number its eigenvalues there, and an empty overlap in count skips the search.
    const double lb = std::max(lower, bxu - (q - p + 1) * t);
    const double ub = std::min(upper, bx0 + (q - p + 1) * t);
    const int32_t m1 = sturmCount(d, e, e2, p, q, lb) + 1;
    const int32_t m2 = sturmCount(d, e, e2, p, q, ub);
    if (m1 <= m2) {
      for (int32_t i = m1; i <= m2; ++i) {
        rv5[i - 1] = ub;
        rv4[i - 1] = lb;
      }
      double hi = ub;
      // Working from the largest index down lets every midpoint count tighten the bounds of the
      // smaller indices still to come. hi carries over because eigenvalue k cannot exceed
      // eigenvalue k + 1.
      for (int32_t k = m2; k >= m1; --k) {
        double lo = lb;
        for (int32_t i = k; i >= m1; --i) {
          if (lo < rv4[i - 1]) {
            lo = rv4[i - 1];
            break;
          }
        }
        hi = std::min(hi, rv5[k - 1]);
        while (hi - lo > 2.0 * kRtHalfEpsilonRounded * (std::fabs(lo) + std::fabs(hi)) + tol) {
          const double mid = (lo + hi) * 0.5;
          if (!(lo < mid && mid < hi)) break;
          const int32_t s = sturmCount(d, e, e2, p, q, mid);
          if (s >= k) {
            hi = mid;
          } else {
            lo = mid;
            if (s < m1) {
              rv4[m1 - 1] = mid;
            } else {
              // With s eigenvalues below mid, mid bounds number s + 1 from below and number s from
              // above. For k = 5 and s = 3, the fourth gets a new lower bound and the third a new
              // upper one.
              rv4[s] = mid;
              if (rv5[s - 1] > mid) rv5[s - 1] = mid;
            }
          }
        }
        rv5[k - 1] = lo < 0.0 && 0.0 < hi ? 0.0 : (lo + hi) * 0.5;
      }
      for (int32_t k = m1; k <= m2; ++k) {
        insertSorted(rv5[k - 1], tag, descending, capacity, values, tags, &stored);
      }
    }
    p = q + 1;
  }
  // This slot carries the sort direction to dgsTridiagInverseIteration, where 1 - e2[0] becomes +1
  // for ascending and -1 for descending values. It must not be overwritten between the two calls.
  e2[0] = descending ? 2.0 : 0.0;
  return stored;
}

int32_t dgsTridiagInverseIteration(int32_t n, int32_t m, const double* block, const double* values,
                                   const int32_t* tags, double* vectors, double* work) {
  if (m == 0) return 0;
  const double* d = block;
  const double* e = block + n;
  const double* e2 = block + 2 * n;
  double* rv1 = work;
  double* rv2 = work + n;
  double* rv3 = work + 2 * n;
  double* rv4 = work + 3 * n;
  double* rv6 = work + 4 * n;
  std::fill(vectors, vectors + static_cast<int64_t>(n) * m, 0.0);
  const double order = 1.0 - e2[0];
  int32_t status = 0;
  int32_t tag = 0;
  for (int32_t p = 0; p < n;) {
    int32_t q = p;
    while (q + 1 < n && e2[q + 1] != 0.0) ++q;
    ++tag;
    const int32_t size = q - p + 1;
    bool firstInBlock = true;
    int32_t group = 0;
    int32_t s = p;
    double x0 = 0.0;
    double eps2 = 0.0;
    double eps3 = 0.0;
    double eps4 = 0.0;
    double uk = 0.0;
    for (int32_t r = 0; r < m; ++r) {
      if (tags[r] != tag && !(n == 1 && r == 0)) continue;
      double* z = vectors + static_cast<int64_t>(r) * n;
      double x1 = values[r];
      if (size == 1) {
        z[p] = 1.0;
        x0 = x1;
        continue;
      }
      if (firstInBlock) {
        double norm = std::fabs(d[p]);
        for (int32_t i = p + 1; i <= q; ++i) norm += std::fabs(d[i]) + std::fabs(e[i]);
        eps2 = 1e-3 * norm;
        eps3 = kRtHalfEpsilonRounded * norm;
        eps4 = size * eps3;
        uk = eps4 / std::sqrt(static_cast<double>(size));
        s = p;
        group = 0;
        firstInBlock = false;
      } else if (std::fabs(x1 - x0) < eps2) {
        ++group;
        if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
      } else {
        group = 0;
      }
      // Triangular decomposition of T - x1 I with interchanges, start vector uk.
      double u = 0.0;
      double v = 0.0;
      double xu = 1.0;
      for (int32_t i = p; i <= q; ++i) {
        rv6[i] = uk;
        if (i != p) {
          // The larger of the two candidates becomes the pivot. Swapping rows creates a second
          // superdiagonal, kept in rv3, while rv4 keeps the multipliers for later passes.
          if (std::fabs(e[i]) >= std::fabs(u)) {
            xu = u / e[i];
            rv4[i] = xu;
            rv1[i - 1] = e[i];
            rv2[i - 1] = d[i] - x1;
            rv3[i - 1] = i != q ? e[i + 1] : 0.0;
            u = v - xu * rv2[i - 1];
            v = -xu * rv3[i - 1];
            continue;
          }
          xu = e[i] / u;
          rv4[i] = xu;
          rv1[i - 1] = u;
          rv2[i - 1] = v;
          rv3[i - 1] = 0.0;
        }
        u = d[i] - x1 - xu * v;
        if (i != q) v = e[i + 1];
      }
      // The last pivot vanishes when x1 is an exact eigenvalue, and the back substitution divides
      // by it.
      if (u == 0.0) u = eps3;
      rv1[q] = u;
      rv2[q] = 0.0;
      rv3[q] = 0.0;
      double scaleBack = 1.0;
      for (int32_t its = 1;; ++its) {
        // Back substitution.
        u = 0.0;
        v = 0.0;
        for (int32_t i = q; i >= p; --i) {
          rv6[i] = (rv6[i] - u * rv2[i] - v * rv3[i]) / rv1[i];
          v = u;
          u = rv6[i];
        }
        // Orthogonalise against the previous members of the group.
        int32_t j = r;
        // Vectors of different submatrices are interleaved by eigenvalue, so the walk back counts
        // only those with this tag.
        for (int32_t member = 0; member < group; ++member) {
          do {
            --j;
          } while (j >= 0 && tags[j] != tag);
          if (j < 0) break;
          const double* zj = vectors + static_cast<int64_t>(j) * n;
          const double dot = ssnVecDot(rv6 + p, zj + p, size);
          ssnVecAxpy(rv6 + p, rv6 + p, zj + p, size, -dot);
        }
        double growth = 0.0;
        for (int32_t i = p; i <= q; ++i) growth += std::fabs(rv6[i]);
        // NaN is accepted at once, since no further pass could make it pass a growth test.
        bool accept = growth >= 1.0 || std::isnan(growth);
        if (!accept && its >= 10 && growth >= 1e-4) {
          accept = true;
          status = std::min(status, static_cast<int32_t>(kDgsEigenSlower));
        } else if (!accept && its >= 10 && growth > 0.0) {
          accept = true;
          status = kDgsEigenNoGrowth;
        } else if (!accept && its >= 3 && growth >= 0.01) {
          accept = true;
          status = std::min(status, static_cast<int32_t>(kDgsEigenSlow));
        }
        if (!accept && its >= kIterationCap) {
          // The growth stayed 0: no vector can be formed.
          status = kDgsEigenNoGrowth;
          scaleBack = 0.0;
          break;
        }
        if (accept) break;
        // A zero iterate is restarted from a single nonzero element, at a different position each
        // time; otherwise the iterate is shrunk to an absolute sum of eps4 so that growth is
        // measured afresh.
        if (growth == 0.0) {
          rv6[s] = eps4;
          s = s < q ? s + 1 : p;
        } else {
          const double factor = eps4 / growth;
          for (int32_t i = p; i <= q; ++i) rv6[i] *= factor;
        }
        // The elimination steps on the new iterate.
        for (int32_t i = p + 1; i <= q; ++i) {
          double w = rv6[i];
          // The pivot equals e[i] only where the decomposition swapped rows, because an unswapped
          // pivot is strictly larger in magnitude. The same swap is repeated on the iterate.
          if (rv1[i - 1] == e[i]) {
            w = rv6[i - 1];
            rv6[i - 1] = rv6[i];
          }
          rv6[i] = w - rv4[i] * rv6[i - 1];
        }
      }
      if (scaleBack != 0.0) {
        double largest = 0.0;
        for (int32_t i = p; i <= q; ++i) largest = std::max(largest, std::fabs(rv6[i]));
        // Below this limit the sum of size squares cannot overflow; above it the vector is first
        // divided by its largest element.
        if (largest > kRtSqrtLargestRounded / std::sqrt(static_cast<double>(size))) {
          for (int32_t i = p; i <= q; ++i) rv6[i] /= largest;
        }
        double sum = 0.0;
        for (int32_t i = p; i <= q; ++i) sum += rv6[i] * rv6[i];
        scaleBack = 1.0 / std::sqrt(sum);
      }
      for (int32_t i = p; i <= q; ++i) z[i] = rv6[i] * scaleBack;
      x0 = x1;
    }
    p = q + 1;
  }
  return status;
}

void dgsPackedBackTransform(int32_t n, int32_t m, const double* a, double* vectors) {
  // Reflections are applied in the reverse of the order in which they were made, row 1 first. Each
  // changes just the leading i elements of a vector.
  for (int32_t i = 1; i < n; ++i) {
    const double* rowI = a + rowStart(i);
    const double h = rowI[i];
    if (std::fabs(h) <= kTinyPivot) continue;
    for (int32_t r = 0; r < m; ++r) {
      double* z = vectors + static_cast<int64_t>(r) * n;
      // Dividing twice by h avoids forming its square, which could underflow or overflow.
      const double s = ssnVecDot(rowI, z, i) / h / h;
      ssnVecAxpy(z, z, rowI, i, -s);
    }
  }
}
