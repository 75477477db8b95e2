// Where a TREND's coefficients go in an observation's state loading row: one coefficient per
// series, placed by the trend's kind (every state, every second state, every order-th state,
// both states of a pair, or the observed element of each ARMA block). Both run paths form the
// TREND part of their observation rows with it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// The shape of a TREND as its loading needs it: kind (101 to 109), series count, polynomial
// order (kind 104) and the ARMA term of the first series (kind 109; null otherwise).
struct SspTrendLoadingShape {
  int32_t kind = 0;
  int32_t seriesCount = 1;
  int32_t order = 0;
  const SspTrendArmaTerm* arma = nullptr;
};

// Writes coefficient c[k] of every series k (max(seriesCount, 1) of them) into `row`, which
// starts at the trend's first state; positions the kind does not load are left alone.
void sspWriteTrendLoading(const SspTrendLoadingShape& shape, const double* c, double* row);

// The shape of either path's TREND record (its kind, series count and order) with the ARMA term
// of its first series as the record keeps it.
template <class Trend>
SspTrendLoadingShape sspTrendLoadingShapeOf(const Trend& trend, const SspTrendArmaTerm* arma) {
  return {trend.kind, trend.seriesCount, trend.order, arma};
}

// The coefficients of a TREND's series as its CROSS= symbols (count of them, in series order)
// give them through `valueOf` (frame/program_symbols.h), 1 for a series without one: the
// max(seriesCount, 1) values into `c`. The 1-based index of the last missing one, 0 when none.
template <class Symbol, class Reader>
int32_t sspTrendCrossValues(Symbol* const* symbols, int32_t count, int32_t seriesCount, double* c,
                            Reader valueOf) {
  const int32_t series = std::max(seriesCount, 1);
  std::fill(c, c + series, 1.0);
  return sspFetchSymbolValues(symbols, std::min(count, series), c, valueOf);
}

}  // namespace ssm
