// The transition rows of the predefined STATE kinds and of the TREND kinds as both run paths lay
// them out: a random walk's unit diagonal, a local linear block's level and slope rows, a cycle's
// rotation pair (rho cos w, rho sin w), a season's rotation per harmonic (a Nyquist harmonic -1
// alone); a TREND series' level and slope or rate rows, a polynomial trend's upper triangle of
// ones. The paths keep T's rows in different stores; the caller's sink writes them.
#pragma once

#include <cstdint>

#include "statespace/sparse_rows.h"

namespace ssm {

// Where the rows of a layout go: row `row` of T gets `count` entries, columns ascending.
struct SspTransitionRowSink {
  void* user;
  void (*row)(void* user, int32_t row, const SparseEntry* entries, int32_t count);
  void put(int32_t r, const SparseEntry* entries, int32_t count) const {
    row(user, r, entries, count);
  }
};

// The states a predefined block of kind 1 to 5 has for k series, as both run paths size it: k
// (white noise, random walk), 2k (local linear, cycle), per season harmonic 2k but k for the
// Nyquist harmonic of an even season length. -1 for another kind.
int64_t sspPredefinedStates(int32_t kind, int64_t k, int32_t seasonLength, int32_t harmonicCount,
                            const int32_t* harmonics);

// A block of kind `kind` of k series from state `first`. A cycle's pair is (cosine, sine), the
// damped rotation when its damping and period are known at layout, else (1, 0) as a
// placeholder that the system builder overwrites.
struct SspKindRowsShape {
  int32_t kind;
  int32_t first;
  int32_t k;
  double cosine;
  double sine;
  int32_t seasonLength;
  int32_t harmonicCount;
  const int32_t* harmonics;
};

// Nothing for the other kinds (a white noise has no transition entries).
void sspLayKindRows(const SspKindRowsShape& shape, const SspTransitionRowSink& sink);
// A cycle's pair at layout into shape.cosine and shape.sine: the damped rotation of damping rho
// and angle 2 pi / period when both are known then (not null), else the placeholder (1, 0).
void sspCycleLayoutPair(const double* rho, const double* period, SspKindRowsShape& shape);

// A general block's transition pattern from state `first`, `width` states wide: its form
// (identity, diagonal or full; nothing for another), its values (fixed ones when `fixed`, else the
// parameters' slots or null), and the elements the program assigns when the values are not
// fixed (`listed` positions: element indices for the diagonal form, row-major positions within
// the block for the full form, ascending; none: every element of the form).
struct SspGeneralRowsShape {
  int32_t form;
  int32_t first;
  int32_t width;
  const double* values;
  bool fixed;
  int32_t listed;
  const int32_t* positions;
};
// Identity: the first value (0 without values) on every diagonal entry. Fixed values: their
// non-zero entries (a missing value counts as non-zero). Listed elements: 0 on a listed diagonal
// entry, 1 at a listed full-form position. Otherwise 0 at every entry of the form.
void sspLayGeneralRows(const SspGeneralRowsShape& shape, const SspTransitionRowSink& sink);

// The states of one series of TREND kind 101 to 108, as both run paths size a trend: 1 for the
// random walk, the order for the polynomial trend (0 without one), 2 for the others; 0 for
// another kind (an ARIMA-type series' span is its own, sspBlockLagSpan).
int32_t sspTrendSeriesStateCount(int32_t kind, int32_t order);

// The rows of one series of TREND kind 101 to 108 whose `per` states start at `first`: the
// damped slope's entry is `damping` (known at layout, else a placeholder), a continuous-time
// rate's entry a placeholder 0 (it depends on the rate and the spacing).
void sspLayTrendSeriesRows(int32_t kind, int32_t first, int32_t per, double damping,
                           const SspTransitionRowSink& sink);

}  // namespace ssm
