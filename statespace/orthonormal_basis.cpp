// Modified Gram-Schmidt with optional reorthogonalisation and completion by unit vectors; see
// orthonormal_basis.h. Every sum runs over the entries in order, so that the result does not
// depend on how the vectors are laid out.
#include "statespace/orthonormal_basis.h"

#include <algorithm>
#include <cmath>

namespace {

struct Layout {
  int32_t n;
  int64_t entry;
  int64_t vector;

  double* at(double* vectors, int64_t j) const { return vectors + j * vector; }
};

double dot(const Layout& l, const double* a, const double* b) {
  double s = 0.0;
  for (int32_t i = 0; i < l.n; ++i) s += a[i * l.entry] * b[i * l.entry];
  return s;
}

// |v| and its square in the measure asked for.
struct Length {
  double squared;
  double length;
};

Length measured(const SsnOrthonormalOptions& o, const Layout& l, const double* v) {
  if (o.measure == SsnLengthMeasure::kScaled) {
    const double length = ssnScaledLength(v, l.entry, l.n);
    return {length * length, length};
  }
  const double squared = dot(l, v, v);
  return {squared, std::sqrt(squared)};
}

bool independent(const SsnOrthonormalOptions& o, const Length& before, const Length& rest) {
  switch (o.rule) {
    case SsnDependenceRule::kSquaredShare:
      return rest.squared > o.tolerance * before.squared;
    case SsnDependenceRule::kLengthAbove:
      return rest.length > o.tolerance;
    case SsnDependenceRule::kLengthNotBelow:
      return !(rest.length <= o.tolerance);
    case SsnDependenceRule::kLengthNotBelowUnitScale:
      return !(rest.length <= o.tolerance * std::max(1.0, before.length));
  }
  return false;
}

// Projects vector j off the kept vectors before it, then keeps and normalises it or sets it to
// 0. `lower` is the row of j in the packed triangle, zeroed, or null.
bool orthonormalise(const SsnOrthonormalOptions& o, const Layout& l, double* vectors, int64_t j,
                    const bool* kept, double* lower) {
  double* v = l.at(vectors, j);
  const Length before = measured(o, l, v);
  for (int32_t pass = 0; pass < o.passes; ++pass)
    for (int64_t k = 0; k < j; ++k) {
      if (!kept[k]) continue;
      const double* q = l.at(vectors, k);
      const double a = dot(l, q, v);
      for (int32_t i = 0; i < l.n; ++i) v[i * l.entry] -= a * q[i * l.entry];
      if (lower != nullptr) lower[k] = pass == 0 ? a : lower[k] + a;
    }
  const Length rest = measured(o, l, v);
  if (!independent(o, before, rest)) {
    for (int32_t i = 0; i < l.n; ++i) v[i * l.entry] = 0.0;
    return false;
  }
  if (o.normalisation == SsnNormalisation::kMultiplyByReciprocal) {
    const double scale = 1.0 / rest.length;
    for (int32_t i = 0; i < l.n; ++i) v[i * l.entry] = v[i * l.entry] * scale;
  } else {
    for (int32_t i = 0; i < l.n; ++i) v[i * l.entry] /= rest.length;
  }
  if (lower != nullptr) lower[j] = rest.length;
  return true;
}

}  // namespace

double ssnScaledLength(const double* x, int64_t stride, int64_t n) {
  double scale = 0;
  double sum = 1;
  for (int64_t i = 0; i < n; ++i) {
    const double a = std::fabs(x[i * stride]);
    if (a == 0) continue;
    if (scale < a) {
      sum = 1 + sum * (scale / a) * (scale / a);
      scale = a;
    } else {
      sum += (a / scale) * (a / scale);
    }
  }
  return scale * std::sqrt(sum);
}

int32_t ssnOrthonormalBasis(const SsnOrthonormalOptions& options, int32_t count, double* vectors,
                            bool* kept, double* lower) {
  const Layout l{options.length, options.entryStride, options.vectorStride};
  int32_t rank = 0;
  for (int64_t j = 0; j < count; ++j) {
    // Until vector j is done, its row of the triangle holds no coefficient on a dropped vector.
    double* row = lower == nullptr ? nullptr : lower + j * (j + 1) / 2;
    if (row != nullptr) std::fill(row, row + j + 1, 0.0);
    kept[j] = orthonormalise(options, l, vectors, j, kept, row);
    rank += kept[j] ? 1 : 0;
  }
  if (!options.completeWithComplement) return rank;
  for (int32_t e = 0; e < l.n; ++e) {
    const int64_t j = int64_t{count} + e;
    double* v = l.at(vectors, j);
    for (int32_t i = 0; i < l.n; ++i) v[i * l.entry] = 0.0;
    kept[j] = false;
    if (rank >= l.n) continue;
    v[e * l.entry] = 1.0;
    kept[j] = orthonormalise(options, l, vectors, j, kept, nullptr);
    rank += kept[j] ? 1 : 0;
  }
  return rank;
}
