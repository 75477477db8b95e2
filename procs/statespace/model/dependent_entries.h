// Which system entries depend on a PARMS parameter, by the rules both run paths' dependency
// analyses follow: a general block's transition entries (by the form of T and its listed
// pattern), a covariance option's dependent symbols, the states a COMP's coefficients load (the
// places of a block's series), the DEPLAG lag coefficients given by program symbols, the TREND
// kinds whose damping enters the transition, the blocks whose initial covariance follows from
// their disturbance covariance, and the parameters of each IRREG variance. Each path
// says through a predicate which of its symbols depend on the parameter; the order of the visits is
// the order in which the paths number the entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "tidemark/host/kinbex_abi.h"

namespace ssm {

struct SspElement;
struct SspStateDecl;

// A general block's transition symbols as both paths keep them. symbolCount is 0 when no
// symbol is tested: a block of another kind, or a transition whose values are fixed.
struct SspTransitionSymbolsView {
  int32_t form = 0;  // kSspFormFull, kSspFormDiagonal, kSspFormIdentity
  int32_t width = 0;
  int32_t firstState = 0;
  int32_t symbolCount = 0;
  // The listed pattern, row by row (0 entries without one): the positions in the symbol list
  // and the marks of the entries the pattern fixes (none tested).
  int32_t listedCount = 0;
  const int32_t* listedPositions = nullptr;
  const int32_t* listedFixed = nullptr;
};

SspTransitionSymbolsView sspTransitionSymbolsViewOf(const SspStateDecl& decl);
SspTransitionSymbolsView sspTransitionSymbolsViewOf(const SspElement& block);

// One transition entry whose symbol depends on the parameter: its place in T, the symbol's
// index in the list, and whether it is the symbol's first entry (the identity form's one symbol
// stands for every diagonal entry of the block; each other symbol for one entry).
struct SspDependentTransitionEntry {
  int32_t row;
  int32_t column;
  int32_t symbol;
  bool firstOfSymbol;
};

// Visits the dependent entries row by row and, within a row, by column: depends(k) says whether
// symbol k depends on the parameter. The identity form tests its one symbol; with a listed
// pattern only the listed positions that the pattern does not fix are tested; otherwise every
// symbol (one per diagonal entry, or one per element in row-major order).
template <class Depends, class Visit>
void sspForEachDependentTransitionEntry(const SspTransitionSymbolsView& t, Depends&& depends,
                                        Visit&& visit) {
  const int32_t w = t.width, f = t.firstState;
  if (t.symbolCount <= 0 || w <= 0) return;
  const bool full = t.form == kSspFormFull;
  auto at = [&](int32_t position) {
    if (full) {
      visit(SspDependentTransitionEntry{f + position / w, f + position % w, position, true});
    } else {
      visit(SspDependentTransitionEntry{f + position, f + position, position, true});
    }
  };
  if (t.form == kSspFormIdentity) {
    if (!depends(0)) return;
    for (int32_t i = 0; i < w; ++i) visit(SspDependentTransitionEntry{f + i, f + i, 0, i == 0});
    return;
  }
  if (t.listedCount > 0 && t.listedPositions != nullptr) {
    for (int32_t k = 0; k < t.listedCount; ++k) {
      if (t.listedFixed != nullptr && t.listedFixed[k] != 0) continue;
      const int32_t position = t.listedPositions[k];
      if (position >= 0 && position < t.symbolCount && depends(position)) at(position);
    }
    return;
  }
  const int64_t cells = full ? int64_t{w} * w : w;
  const auto count = static_cast<int32_t>(std::min<int64_t>(t.symbolCount, cells));
  for (int32_t k = 0; k < count; ++k)
    if (depends(k)) at(k);
}

// Visits the indexes of a covariance option's symbols that depend on the parameter, in list
// order: the identity form's first symbol stands for the whole diagonal and is the only one
// tested.
template <class Depends, class Visit>
void sspForEachDependentCovSymbol(int32_t form, int32_t symbolCount, Depends&& depends,
                                  Visit&& visit) {
  const int32_t count = form == kSspFormIdentity ? std::min(symbolCount, 1) : symbolCount;
  for (int32_t k = 0; k < count; ++k)
    if (depends(k)) visit(k);
}

// What a STATE block's series places depend on: its kind, its series and, for a season, its
// length and kept harmonics.
struct SspBlockSeriesShape {
  int32_t kind = 0;
  int32_t seriesCount = 1;
  int32_t seasonLength = 0;
  int32_t harmonicCount = 0;
  const int32_t* harmonics = nullptr;
};
SspBlockSeriesShape sspBlockSeriesShapeOf(const SspStateDecl& decl);
SspBlockSeriesShape sspBlockSeriesShapeOf(const SspElement& block);

// The places in its block of series k's elements (0-based): k itself, but in a trigonometric
// season, where the series are interleaved within each kept harmonic, the first state of k in
// every harmonic.
std::vector<int32_t> sspBlockSeriesPlaces(const SspBlockSeriesShape& shape, int32_t k);

// A COMP's coefficients given by program symbols and the block they load.
struct SspCompCoefficientsView {
  int32_t firstState = 0;  // the block's first state
  int32_t element = 0;     // 1-based series the COMP names; 0 the whole block
  int32_t symbolCount = 0;
  SspBlockSeriesShape block;
};

// Visits visit(k, state) for each state a coefficient symbol k that depends on the parameter
// (depends(k)) loads. Coefficient k of a COMP on the whole block loads the block's k-th
// element. A COMP on series j has one coefficient, which loads every place of series j; once
// its loading is spread over the block (the coefficients of the other places are zero) it is a
// COMP on the whole block.
template <class Depends, class Visit>
void sspForEachDependentCompCoefficient(const SspCompCoefficientsView& c, Depends&& depends,
                                        Visit&& visit) {
  if (c.element >= 1 && c.symbolCount == 1) {
    if (!depends(0)) return;
    for (const int32_t place : sspBlockSeriesPlaces(c.block, c.element - 1))
      visit(0, c.firstState + place);
    return;
  }
  for (int32_t k = 0; k < c.symbolCount; ++k)
    if (depends(k)) visit(k, c.firstState + k);
}

// The lag coefficients of the DEPLAG pairs that program symbols give, as both paths' lag
// structures hold them (per pair [r * n + q]: whether symbols give its coefficients, the
// symbols, the number of lags; once laid out, per response its first lag state and per pair the
// states of its lags).
template <class Symbol>
struct SspLagCoefficientSymbols {
  int32_t n = 0;
  const int32_t* symbolsGiven = nullptr;
  Symbol** const* coefficientSymbols = nullptr;
  const int32_t* lagCount = nullptr;
  const int32_t* firstLagState = nullptr;
  int32_t* const* lagStateIndices = nullptr;
};

// Where coefficient `lag` of pair `cell` sits in T: on the row of the lagged response's (r =
// cell / n) first lag state, in the column of the pair's lag state; row -1 where the layout has
// not placed it.
struct SspLagCoefficientPlace {
  int32_t row;
  int32_t column;
};
template <class Symbol>
SspLagCoefficientPlace sspLagCoefficientPlace(const SspLagCoefficientSymbols<Symbol>& x,
                                              int64_t cell, int32_t lag) {
  if (x.n <= 0 || x.firstLagState == nullptr || x.lagStateIndices == nullptr ||
      x.lagCount == nullptr || cell < 0 || cell >= int64_t{x.n} * x.n ||
      x.lagStateIndices[cell] == nullptr || lag < 0 || lag >= x.lagCount[cell])
    return {-1, -1};
  return {x.firstLagState[cell / x.n], x.lagStateIndices[cell][lag]};
}

struct SspDeplagIndex;
struct SspLagTable;
SspLagCoefficientSymbols<HostProgramSymbol> sspLagCoefficientSymbolsOf(const SspDeplagIndex& index);
SspLagCoefficientSymbols<KinbexSymbol> sspLagCoefficientSymbolsOf(const SspLagTable& table);

// Visits visit(cell, lag, symbol) for each such coefficient whose symbol depends on the
// parameter (depends(symbol)), in pair and lag order.
template <class Symbol, class Depends, class Visit>
void sspForEachDependentLagCoefficient(const SspLagCoefficientSymbols<Symbol>& x, Depends&& depends,
                                       Visit&& visit) {
  if (x.n <= 0 || x.symbolsGiven == nullptr || x.coefficientSymbols == nullptr ||
      x.lagCount == nullptr)
    return;
  const int64_t cells = int64_t{x.n} * x.n;
  for (int64_t cell = 0; cell < cells; ++cell) {
    if (x.symbolsGiven[cell] == 0 || x.coefficientSymbols[cell] == nullptr) continue;
    for (int32_t k = 0; k < x.lagCount[cell]; ++k)
      if (Symbol* s = x.coefficientSymbols[cell][k]; depends(s)) visit(cell, k, s);
  }
}

// One parameter's dependent items (IRREG variances) and the derivative slot it gives each.
struct SspParmItems {
  const int32_t* items = nullptr;
  const int32_t* slots = nullptr;
  int32_t count = 0;
};
struct SspItemParm {
  int32_t parm;
  int32_t slot;
};

// The same lists per item: for each of `itemCount` items, in parameter order, the parameters
// whose lists hold it with the slot each gives it. itemsOf(p) is parameter p's list.
template <class ItemsOf>
std::vector<std::vector<SspItemParm>> sspParmsByItem(int32_t parmCount, int32_t itemCount,
                                                     ItemsOf&& itemsOf) {
  std::vector<std::vector<SspItemParm>> byItem(static_cast<size_t>(std::max(itemCount, 0)));
  for (int32_t p = 0; p < parmCount; ++p) {
    const SspParmItems list = itemsOf(p);
    if (list.items == nullptr || list.slots == nullptr) continue;
    for (int32_t k = 0; k < list.count; ++k)
      if (list.items[k] >= 0 && list.items[k] < itemCount)
        byItem[static_cast<size_t>(list.items[k])].push_back({p, list.slots[k]});
  }
  return byItem;
}

// Whether a TREND kind is a continuous-time rate trend: its third value is a rate, entering the
// transition as e^(rate h) on each series' second state.
inline bool sspTrendIsRateKind(int32_t kind) {
  return kind >= kSspTrendDecay && kind <= kSspTrendGrowthOu;
}

// Whether a TREND kind's damping (its third value) enters the transition: the damped local
// linear trend's slope row and the rate trends' e^(rate h) on each series' second state.
inline bool sspTrendDampingInTransition(int32_t kind) {
  return kind == kSspTrendDampedLocalLinear || sspTrendIsRateKind(kind);
}

// What decides whether a STATE block's initial covariance follows from its disturbance
// covariance: the block's kind, a cycle's damping fixed at 1, a VARMA block that starts from its
// stationary covariance (not diffuse).
struct SspInitialCovSource {
  int32_t kind = 0;
  bool unitDamping = false;
  bool stationaryVarma = false;
};

// Whether a parameter in a block's disturbance covariance moves its initial covariance too: a
// white-noise block starts from its disturbance covariance, a cycle from the stationary
// Sigma / (1 - rho^2) unless a unit damping keeps its start diffuse, a VARMA block from the
// stationary covariance of its recursion; every other block has an initial covariance of its
// own (or a diffuse one).
inline bool sspCovServesInitial(const SspInitialCovSource& block) {
  switch (block.kind) {
    case kSspStateWhiteNoise:
      return true;
    case kSspStateCycle:
      return !block.unitDamping;
    case kSspStateVarma:
      return block.stationaryVarma;
    default:
      return false;
  }
}

}  // namespace ssm
