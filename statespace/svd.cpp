// Golub-Reinsch singular value decomposition: Householder reflections reduce A to an upper
// bidiagonal form, implicit-shift QR sweeps drive the superdiagonal to zero (with Givens
// rotations accumulated into U and V), and a final pass fixes the sign of each singular pair
// and sorts the values. Column and row work goes through the strided vector kernels.
#include "statespace/svd.h"

#include <cmath>
#include <cstdint>

#include "runtime/numeric_limits.h"
#include "statespace/vector_kernels.h"

namespace {

constexpr double kNegligible = kRtSmallestNormalRounded;
constexpr int kMaxSweeps = 50;
constexpr double kCleanPerColumn = 1.110223024625157e-14;
constexpr double kSignSumFloor = kRtSqrtHalfEpsilonRounded;

bool negligible(double x) { return std::fabs(x) <= kNegligible; }

// -sign(f) sqrt(s): -sqrt(s) when f >= 0.
double oppositeSignRoot(double f, double s) { return f >= 0.0 ? -std::sqrt(s) : std::sqrt(s); }

// sqrt(a^2 + b^2) without overflow; *ok is false when both are negligible.
double safeHypot(double a, double b, bool* ok) {
  const double fa = std::fabs(a);
  const double fb = std::fabs(b);
  *ok = true;
  if (fa > fb) {
    const double r = b / a;
    return fa * std::sqrt(1.0 + r * r);
  }
  if (!negligible(fb)) {
    const double r = a / b;
    return fb * std::sqrt(1.0 + r * r);
  }
  *ok = false;
  return 0.0;
}

// The plane rotation (c, s) that takes (f, h) to (z, 0); the identity when z is negligible.
// Gives z = sqrt(f^2 + h^2).
double rotationTo(double f, double h, double& c, double& s) {
  bool ok = false;
  const double z = safeHypot(f, h, &ok);
  if (ok && !negligible(z)) {
    c = f / z;
    s = h / z;
  } else {
    c = 1.0;
    s = 0.0;
  }
  return z;
}

// Element (r, c) of a row-major matrix with row stride n.
inline double& at(double* M, int32_t n, int32_t r, int32_t c) {
  return M[static_cast<int64_t>(r) * n + c];
}

}  // namespace

double ssnSvdBidiagonalize(bool uWanted, int32_t m, int32_t n, double* A, double* V, double* w,
                           double* e) {
  double g = 0.0;
  double scale = 0.0;
  double bound = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    e[i] = scale * g;

    // Column step: reflect A[i..m-1][i] onto the diagonal.
    double* column = &at(A, n, i, i);
    const int32_t rows = m - i;
    scale = ssnAbsSumStrided(column, n, rows);
    if (negligible(scale)) {
      g = 0.0;
      for (int32_t r = 0; r < rows; ++r) column[static_cast<int64_t>(r) * n] = 0.0;
    } else {
      for (int32_t r = 0; r < rows; ++r) column[static_cast<int64_t>(r) * n] /= scale;
      const double s = ssnDotBothStrided(column, n, column, n, rows);
      const double f = column[0];
      g = oppositeSignRoot(f, s);
      const double h = f * g - s;
      column[0] = f - g;
      if (!negligible(h)) {
        for (int32_t j = i + 1; j < n; ++j) {
          double* other = &at(A, n, i, j);
          const double t = ssnDotBothStrided(column, n, other, n, rows) / h;
          ssnAxpyStrided(other, n, column, n, rows, t);
        }
      }
      for (int32_t r = 0; r < rows; ++r) column[static_cast<int64_t>(r) * n] *= scale;
    }
    w[i] = scale * g;

    // Row step: reflect A[i][i+1..n-1] onto the superdiagonal.
    if (i < m && i + 1 < n) {
      double* row = &at(A, n, i, i + 1);
      const int32_t columns = n - i - 1;
      scale = ssnAbsSumStrided(row, 1, columns);
      if (negligible(scale)) {
        g = 0.0;
      } else {
        for (int32_t c = 0; c < columns; ++c) row[c] /= scale;
        const double s = ssnVecDot(row, row, columns);
        const double f = row[0];
        g = oppositeSignRoot(f, s);
        const double h = f * g - s;
        row[0] = f - g;
        if (!negligible(h)) {
          for (int32_t c = 0; c < columns; ++c) e[i + 1 + c] = row[c] / h;
          for (int32_t r = i + 1; r < m; ++r) {
            double* target = &at(A, n, r, i + 1);
            const double t = ssnVecDot(target, row, columns);
            ssnAxpyContiguous(target, e + i + 1, columns, t);
          }
        }
        for (int32_t c = 0; c < columns; ++c) row[c] *= scale;
      }
    } else {
      g = 0.0;
      scale = 0.0;
    }
    bound = std::fmax(bound, std::fabs(w[i]) + std::fabs(e[i]));
  }

  // Right transformations into V (A's storage when V is A).
  if (V != nullptr) {
    const int32_t smaller = m < n ? m : n;
    for (int32_t i = n - 1; i >= 0; --i) {
      if (i + 1 < n) g = e[i + 1];
      const int32_t columns = n - i - 1;
      if (i < smaller && !negligible(g) && columns > 0) {
        const double pivot = at(A, n, i, i + 1);
        for (int32_t c = i + 1; c < n; ++c) {
          double value = 0.0;
          if (!negligible(pivot)) {
            value = (at(A, n, i, c) / pivot) / g;
          } else if (std::fabs(pivot) < 1.0 && !negligible(g * pivot)) {
            value = at(A, n, i, c) / (g * pivot);
          }
          at(V, n, c, i) = value;
        }
        for (int32_t j = i + 1; j < n; ++j) {
          const double t = ssnDotStrided(&at(V, n, i + 1, j), n, &at(A, n, i, i + 1), columns);
          ssnAxpyStrided(&at(V, n, i + 1, j), n, &at(V, n, i + 1, i), n, columns, t);
        }
      }
      for (int32_t c = i + 1; c < n; ++c) {
        at(V, n, i, c) = 0.0;
        at(V, n, c, i) = 0.0;
      }
      at(V, n, i, i) = 1.0;
    }
  }

  // Left transformations into A, when U is wanted.
  if (uWanted) {
    const int32_t smaller = m < n ? m : n;
    for (int32_t i = smaller - 1; i >= 0; --i) {
      g = w[i];
      for (int32_t c = i + 1; c < n; ++c) at(A, n, i, c) = 0.0;
      double* column = &at(A, n, i, i);
      if (!negligible(g)) {
        if (i + 1 < m) {
          for (int32_t j = i + 1; j < smaller; ++j) {
            double* other = &at(A, n, i, j);
            const double t = ssnDotBothStrided(column + n, n, other + n, n, m - i - 1);
            const double diagonal = column[0];
            double f = 0.0;
            if (!negligible(diagonal)) {
              f = (t / diagonal) / g;
            } else if (!negligible(g * diagonal)) {
              f = t / (g * diagonal);
            }
            ssnAxpyStrided(other, n, column, n, m - i, f);
          }
        }
        for (int32_t r = 0; r < m - i; ++r) column[static_cast<int64_t>(r) * n] /= g;
      } else {
        for (int32_t r = 0; r < m - i; ++r) column[static_cast<int64_t>(r) * n] = 0.0;
      }
      column[0] += 1.0;
    }
  }
  return bound;
}

int32_t ssnSvdDiagonalize(bool uWanted, int32_t m, int32_t n, double* A, double* V, double* w,
                          double* e, double bound) {
  const double tol = (m > n ? m : n) * kRtHalfEpsilonRounded * bound;
  for (int32_t k = n - 1; k >= 0; --k) {
    int sweeps = 0;
    while (true) {
      // Split test: the lowest l with a negligible e_l, or a negligible w_(l-1) to cancel.
      int32_t l = k;
      bool cancel = false;
      for (; l >= 0; --l) {
        if (std::fabs(e[l]) <= tol || l == 0) break;  // e_0 is 0: the search stops there
        if (std::fabs(w[l - 1]) <= tol) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        // w_(l-1) is negligible: chase e_l .. e_k to zero with rotations from the left.
        double c = 0.0;
        double s = 1.0;
        for (int32_t i = l; i <= k; ++i) {
          const double f = s * e[i];
          e[i] = c * e[i];
          if (std::fabs(f) <= tol) break;
          const double g = w[i];
          bool ok = false;
          const double h = safeHypot(f, g, &ok);
          if (!ok || h == 0.0) return -(k + 1);
          w[i] = h;
          c = g / h;
          s = -f / h;
          if (uWanted) ssnPlaneRotate(A + (l - 1), n, A + i, n, m, c, s);
        }
      }
      // Convergence test.
      double z = w[k];
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          if (V != nullptr) {
            for (int32_t r = 0; r < n; ++r) at(V, n, r, k) = -at(V, n, r, k);
          }
        }
        break;
      }
      if (sweeps == kMaxSweeps) return -(k + 1);
      ++sweeps;

      // Shift from the bottom 2 by 2 minor.
      double x = w[l];
      double y = w[k - 1];
      double g = e[k - 1];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      double root = 0.0;
      if (std::fabs(f) > 1.0) {
        root = f * (1.0 + std::sqrt(1.0 + 1.0 / (f * f)));
      } else {
        root = f >= 0.0 ? f + std::sqrt(f * f + 1.0) : f - std::sqrt(f * f + 1.0);
      }
      f = ((x - z) * (x + z) + h * (y / root - h)) / x;

      // QR sweep from l to k.
      double c = 1.0;
      double s = 1.0;
      for (int32_t j = l; j < k; ++j) {
        const int32_t i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = rotationTo(f, h, c, s);
        e[j] = z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        if (V != nullptr) ssnPlaneRotate(V + j, n, V + j + 1, n, n, c, s);
        z = rotationTo(f, h, c, s);
        w[j] = z;
        f = c * g + s * y;
        x = c * y - s * g;
        if (uWanted) ssnPlaneRotate(A + j, n, A + j + 1, n, m, c, s);
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  return ssnVecMaxAbs(e, n) > std::sqrt(tol) ? kSsnSvdResidualSuperdiagonal : kSsnSvdOk;
}

void ssnSvdNormalize(bool uWanted, int32_t m, int32_t n, double* A, double* V, double* w, double*) {
  double* U = uWanted ? A : nullptr;
  const double clean = n * kCleanPerColumn;
  for (int32_t i = 0; i < n; ++i) {
    double sum = 0.0;
    if (U != nullptr) {
      for (int32_t r = 0; r < m; ++r) {
        double& u = at(U, n, r, i);
        if (std::fabs(u) <= clean) u = 0.0;
        sum += u;
      }
    }
    if (V != nullptr) {
      for (int32_t r = 0; r < n; ++r) {
        double& v = at(V, n, r, i);
        if (std::fabs(v) <= clean) v = 0.0;
        sum += v;
      }
    }
    if (std::fabs(sum) < kSignSumFloor) {
      // The dominant entry decides, the earliest of nearly equal ones (U's column first).
      double largest = 0.0;
      double dominant = 0.0;
      auto consider = [&](double v) {
        if (std::fabs(v) > largest + kSignSumFloor) {
          largest = std::fabs(v);
          dominant = v;
        }
      };
      if (U != nullptr) {
        for (int32_t r = 0; r < m; ++r) consider(at(U, n, r, i));
      }
      if (V != nullptr) {
        for (int32_t r = 0; r < n; ++r) consider(at(V, n, r, i));
      }
      sum = dominant;
    }
    if (sum < 0.0) {
      if (U != nullptr) {
        for (int32_t r = 0; r < m; ++r) at(U, n, r, i) = -at(U, n, r, i);
      }
      if (V != nullptr) {
        for (int32_t r = 0; r < n; ++r) at(V, n, r, i) = -at(V, n, r, i);
      }
    }
  }

  // Selection sort into decreasing order; ties keep their order.
  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t largestAt = i;
    for (int32_t j = i + 1; j < n; ++j) {
      if (w[j] > w[largestAt]) largestAt = j;
    }
    if (largestAt == i) continue;
    const double t = w[i];
    w[i] = w[largestAt];
    w[largestAt] = t;
    auto swapColumns = [&](double* M, int32_t rows) {
      for (int32_t r = 0; r < rows; ++r) {
        const double v = at(M, n, r, i);
        at(M, n, r, i) = at(M, n, r, largestAt);
        at(M, n, r, largestAt) = v;
      }
    };
    if (U != nullptr) swapColumns(U, m);
    if (V != nullptr) swapColumns(V, n);
  }
}

int32_t ssnLeastSquaresSolve(int32_t m, int32_t n, double* A, double* V, double* w, double* e) {
  if (A == nullptr || w == nullptr || e == nullptr || n < 1 || m < n) return kSsnSvdBadArguments;
  const int64_t count = static_cast<int64_t>(m) * n;
  for (int64_t i = 0; i < count; ++i) {
    // The negated test also refuses NaN (missing values among them).
    if (!(std::fabs(A[i]) <= kSsnSvdLargestEntry)) return kSsnSvdBadArguments;
  }
  const bool uWanted = V != A;
  const double bound = ssnSvdBidiagonalize(uWanted, m, n, A, V, w, e);
  const int32_t status = ssnSvdDiagonalize(uWanted, m, n, A, V, w, e, bound);
  if (status == kSsnSvdOk) ssnSvdNormalize(uWanted, m, n, A, V, w, e);
  return status;
}
