// The derivative of a STATE block's covariance option by one of its own elements, as both run
// paths take it for a component (built-in) parameter and, through the element a program value
// gives, for a PARMS parameter: the option's m x m block is Sigma = s^2 I (scalar form),
// diag(s_i^2) or diag(v_i) (diagonal form), the lower triangle of a given matrix, or L L' with
// L an m x r factor (full form); and the copies of the block that the derivative lands on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Offset of row i of a row-packed lower trapezoid with r columns (row i holds min(i + 1, r)).
inline int64_t sspTrapezoidRowStart(int32_t i, int32_t r) {
  if (i <= r) return int64_t{i} * (i + 1) / 2;
  return int64_t{r} * (r + 1) / 2 + int64_t{i - r} * r;
}

// A covariance option as the derivative by one element sees it: its form (kSspForm*), whether
// its values are factors (L of L L' for the full form, standard deviations that enter squared
// for the scalar and diagonal forms), its order m, the factor's rank r (m when 0) and its
// current values (a factor's by rows as a lower trapezoid, sspTrapezoidRowStart).
struct SspCovFormElement {
  int32_t form;
  bool asFactor;
  int32_t order;
  int32_t rank;
  const double* values;
};

// The derivative of the block by its element at (p, q) relative to the block (for a factor, by
// L(p, q)), times `scale`, given as entries add(i, j, value) of the symmetric block: the scalar
// form on every diagonal entry, the diagonal form at (p, p) (2 s_p for a standard deviation),
// the full form at (p, q) (q <= p), and for a factor row p of d(L L') / dL(p, q): L(i, q) at
// (p, i) for i >= q, twice L(p, q) on the diagonal. Nothing outside the block or the factor.
template <class Add>
void sspCovFormElementDerivative(const SspCovFormElement& f, int32_t p, int32_t q, double scale,
                                 Add&& add) {
  const int32_t m = f.order;
  if (p < 0 || p >= m || q < 0) return;
  if (f.form == kSspFormIdentity || f.form == kSspFormDiagonal) {
    const int32_t k = f.form == kSspFormIdentity ? 0 : p;
    if (f.asFactor) scale *= f.values != nullptr ? 2.0 * f.values[k] : 0.0;
    if (f.form == kSspFormDiagonal) {
      add(p, p, scale);
      return;
    }
    for (int32_t i = 0; i < m; ++i) add(i, i, scale);
    return;
  }
  if (f.form != kSspFormFull) return;
  if (!f.asFactor) {
    if (q <= p) add(p, q, scale);
    return;
  }
  const int32_t r = f.rank > 0 ? f.rank : m;
  if (q >= r || q > p || f.values == nullptr) return;
  for (int32_t i = q; i < m; ++i) {
    const double l = f.values[sspTrapezoidRowStart(i, r) + q];
    add(p, i, scale * (i == p ? 2.0 * l : l));
  }
}

// The copies of a block's covariance along its states (sspCovarianceCopyCount): `count`
// blocks of order `order`, one after another from state `first`.
struct SspCovCopies {
  int32_t first;
  int32_t count;
  int32_t order;
};

// Adds `value` at (i, j) of the block (relative to it) on every copy, into the packed target
// of the state order.
inline void sspAddOnCopies(const SspCovCopies& copies, int32_t i, int32_t j, double value,
                           double* target) {
  for (int32_t c = 0; c < copies.count; ++c) {
    const int32_t at = copies.first + c * copies.order;
    sspPackedAt(target, at + i, at + j) += value;
  }
}

// sspCovFormElementDerivative on every copy of the block, added into the packed target.
inline void sspCovFormElementOnCopies(const SspCovFormElement& f, const SspCovCopies& copies,
                                      int32_t p, int32_t q, double scale, double* target) {
  sspCovFormElementDerivative(f, p, q, scale, [&](int32_t i, int32_t j, double value) {
    sspAddOnCopies(copies, i, j, value, target);
  });
}

// The derivative of an option whose values a program gives by its value k (the index in the
// option's list), times d, as entries add(i, j, value): the element that value stands for (the
// scalar form's one value stands on every diagonal entry, the diagonal form's value k at (k, k),
// the full form's m x m grid by rows, a factor's m x r grid by rows, of which only the lower
// trapezoid is L) by sspCovFormElementDerivative. `value(k)` is the current value k of the list;
// `work` holds m r doubles (L's trapezoid). Nothing for a value outside the grid.
struct SspCovFormValues {
  int32_t form;
  bool asFactor;  // as in SspCovFormElement
  int32_t order;
  int32_t rank;  // a factor's columns (m when 0)
};
template <class Value, class Add>
void sspCovFormValueDerivative(const SspCovFormValues& f, int32_t k, double d, Value&& value,
                               double* work, Add&& add) {
  const int32_t m = f.order;
  if (m <= 0 || k < 0 || work == nullptr) return;
  const bool full = f.form == kSspFormFull;
  const int32_t r = full && f.asFactor && f.rank > 0 && f.rank < m ? f.rank : m;
  if (full && k >= m * r) return;
  if (full && f.asFactor) {
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j <= std::min(i, r - 1); ++j)
        work[sspTrapezoidRowStart(i, r) + j] = value(i * r + j);
  } else if (f.form == kSspFormIdentity) {
    work[0] = value(0);
  } else if (f.form == kSspFormDiagonal) {
    if (k >= m) return;
    for (int32_t i = 0; i < m; ++i) work[i] = value(i);
  }
  const int32_t p = f.form == kSspFormIdentity ? 0 : full ? k / r : k;
  const int32_t q = f.form == kSspFormIdentity ? 0 : full ? k % r : k;
  sspCovFormElementDerivative({f.form, f.asFactor, m, r, work}, p, q, d, add);
}

}  // namespace ssm
