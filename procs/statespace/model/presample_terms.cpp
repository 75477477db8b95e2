// The pre-sample terms of lagged responses and the spare lag columns that carry them.
//
// With the lags y(t-1) .. y(t-L) of a response in the state, the states of the first time point
// hold y(0), y(-1) .. y(1-L); all but y(0) lie before the sample. Taken as diffuse unknowns they
// enter y(1) .. y(L-1) through the lag coefficients, so the diffuse likelihood holds the term
// -log|det H(phi)|, H the map from those values to what they contribute (det H = +-phi_L^(L-1)
// for one response): it grows without bound as phi_L goes to 0 and, at phi_L = 0 exactly, where
// y(1-L) drops out of the model, the diffuse count falls by one and the likelihood jumps. Giving
// each observation j = 1 .. K-1 of an equation a free diffuse term of its own in place of the
// pre-sample values makes the likelihood that of the data given the first K observations of each
// lagged equation, which is smooth in the coefficients and maximised by conditional least
// squares in a pure autoregression.
#include "procs/statespace/model/presample_terms.h"

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {
namespace {

bool lagged(const SspLagShape& s, int32_t q) {
  return s.takesPart != nullptr && s.lagStates != nullptr && s.takesPart[q] != 0 &&
         s.lagStates[q] > 0;
}

int32_t spareColumns(const SspLagShape& s, int32_t q) {
  return lagged(s, q) ? s.lagStates[q] - 1 : 0;
}

}  // namespace

SspLagShape sspLagShapeOf(const SspDeplagIndex& index) {
  return {index.n, index.takesPart, index.largestLagUsed, index.lagCount, index.largestLag};
}

SspLagShape sspLagShapeOf(const SspLagTable& table) {
  return {table.n, table.takesPart, table.largestLagUsed, table.lagCount, table.largestLag};
}

bool sspLagStateUnknownAtStart(const SspLagShape& shape, int32_t k) {
  return k == 0 || !sspPresampleTermsFit(shape);
}

void sspLayLagStateStarts(const SspLagShape& shape, int32_t L, int32_t first, int32_t column,
                          double* loading, int32_t columns, double* initialCov) {
  for (int32_t k = 0; k < L; ++k) {
    if (!sspLagStateUnknownAtStart(shape, k)) continue;
    const int64_t state = int64_t{first} + k;
    if (loading != nullptr && columns >= 1) loading[state * columns + column + k] = 1.0;
    if (initialCov != nullptr) initialCov[state * (state + 1) / 2 + state] = 1.0;
  }
}

int32_t sspPresampleTermCount(const SspLagShape& shape, int32_t r) {
  if (shape.lagCount == nullptr || shape.largestLag == nullptr || r < 0 || r >= shape.n ||
      !lagged(shape, r))
    return 0;
  int32_t largest = 0;
  for (int32_t q = 0; q < shape.n; ++q) {
    const int64_t cell = int64_t{r} * shape.n + q;
    if (shape.lagCount[cell] > 0 && shape.largestLag[cell] > largest)
      largest = shape.largestLag[cell];
  }
  return largest > 1 ? largest - 1 : 0;
}

bool sspPresampleTermsFit(const SspLagShape& shape) {
  // Without the lags of each pair the terms are not known.
  if (shape.lagCount == nullptr || shape.largestLag == nullptr) return false;
  int64_t terms = 0, spare = 0;
  for (int32_t r = 0; r < shape.n; ++r) {
    terms += sspPresampleTermCount(shape, r);
    spare += spareColumns(shape, r);
  }
  return terms <= spare;
}

bool sspPresampleSlotOf(const SspLagShape& shape, int32_t r, int32_t k, SspPresampleSlot& slot) {
  if (k < 1 || k > sspPresampleTermCount(shape, r) || !sspPresampleTermsFit(shape)) return false;
  int32_t ordinal = k - 1;
  for (int32_t e = 0; e < r; ++e) ordinal += sspPresampleTermCount(shape, e);
  for (int32_t q = 0; q < shape.n; ++q) {
    const int32_t spare = spareColumns(shape, q);
    if (ordinal < spare) {
      slot = {q, ordinal + 1};
      return true;
    }
    ordinal -= spare;
  }
  return false;
}

int32_t sspIdleSpareColumns(const SspLagShape& shape, const int32_t* firstLagColumns, int32_t b,
                            char* flags) {
  if (firstLagColumns == nullptr || flags == nullptr || !sspPresampleTermsFit(shape)) return 0;
  // The terms take the first spare columns in response order (sspPresampleSlotOf).
  int64_t terms = 0;
  for (int32_t r = 0; r < shape.n; ++r) terms += sspPresampleTermCount(shape, r);
  int64_t ordinal = 0;
  int32_t idle = 0;
  for (int32_t q = 0; q < shape.n; ++q)
    for (int32_t place = 1; place <= spareColumns(shape, q); ++place, ++ordinal) {
      const int32_t column = firstLagColumns[q] + place;
      if (ordinal < terms || column < 0 || column >= b) continue;
      flags[column] = 1;
      ++idle;
    }
  return idle;
}

}  // namespace ssm
