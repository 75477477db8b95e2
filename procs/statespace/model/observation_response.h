// One response's terms at one observation row, for both run paths: each path describes the
// response's COMP, TREND, regression and IRREG terms once per BY group in a view of its own
// records (the symbols whose current values the program sets and the fixed values beside them),
// and after every run of the program for a row the shared pass reads those values through the
// path's reader (frame/program_symbols.h) and writes the row's loadings, offset and variance
// where the evaluation scheme routes them (observation_routing.h).
//
// Missing values: a missing coefficient, initial value, A1 entry, CROSS= value or regressor
// counts as 0 in the loadings and makes the row's response missing (the response's count of
// induced missing values grows); a regressor in a response-state row does so only when the
// routing says so. A value that is neither a number nor missing stops the pass, as does a
// missing or negative observation variance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "procs/statespace/model/observation_routing.h"
#include "procs/statespace/model/observation_terms.h"
#include "procs/statespace/model/term_symbols.h"
#include "procs/statespace/model/trend_loading.h"
#include "runtime/missing.h"

namespace ssm {

// A COMP on a STATE block. `offset`: the block has no state elements and its coefficients do
// not change with the parameters, so c a0 is a fixed offset and c A1 its regression columns
// (observation_terms.h); otherwise c loads the block's states.
template <class Symbol>
struct SspCompTermView {
  SspTermSymbols<Symbol> coefficientSymbols;  // width of them, or none
  const double* coefficientValues = nullptr;  // used without symbols; null: all 0
  int32_t width = 0;
  bool offset = false;
  int32_t firstState = 0;
  const double* a0Values = nullptr;  // given initial state, else a0Symbols (width of them)
  SspTermSymbols<Symbol> a0Symbols;
  const double* a1Values = nullptr;  // given A1 (width rows of diffuseCount), else a1Symbols
  SspTermSymbols<Symbol> a1Symbols;
  int32_t diffuseCount = 0;
  int32_t firstColumn = 0;
};

// The view of a COMP on a STATE block from either run path's records, read by the field names
// both paths' records share; symbolsOf gives one of their symbol lists as SspTermSymbols<Symbol>.
template <class Symbol, class Comp, class Block, class SymbolsOf>
SspCompTermView<Symbol> sspCompTermViewOf(const Comp& comp, const Block& block, bool offset,
                                          SymbolsOf symbolsOf) {
  SspCompTermView<Symbol> view;
  view.coefficientSymbols = symbolsOf(comp.coefficientSymbols);
  view.coefficientValues = comp.coefficientValues;
  view.width = block.width;
  view.offset = offset;
  view.firstState = block.firstStateIndex;
  view.a0Values = block.a0Values;
  view.a0Symbols = symbolsOf(block.a0Symbols);
  view.a1Values = block.a1Loading;
  view.a1Symbols = symbolsOf(block.a1Symbols);
  view.diffuseCount = block.diffuseCount;
  view.firstColumn = block.firstAugmentationColumn;
  return view;
}

// A TREND: one coefficient per series (its CROSS= symbols, 1 without one) placed by its shape.
template <class Symbol>
struct SspTrendTermView {
  SspTrendLoadingShape shape;
  int32_t firstState = 0;
  int32_t width = 0;
  SspTermSymbols<Symbol> crossSymbols;
};

// The view of either path's TREND record, read by the field names both share; `arma` the ARMA
// term of its first series as the record keeps it.
template <class Symbol, class Trend, class SymbolsOf>
SspTrendTermView<Symbol> sspTrendTermViewOf(const Trend& trend, const SspTrendArmaTerm* arma,
                                            SymbolsOf symbolsOf) {
  return {sspTrendLoadingShapeOf(trend, arma), trend.firstStateIndex, trend.width,
          symbolsOf(trend.crossSymbols)};
}

// An IRREG: carried in the state (a unit loading on stateIndex), or a variance that is the
// symbol's current value, else the value at `valueAt` (a parameter's slot), else `value`.
template <class Symbol>
struct SspIrregTermView {
  bool inState = false;
  int32_t stateIndex = -1;
  Symbol* varianceSymbol = nullptr;
  const double* valueAt = nullptr;
  double value = 0.0;
  Symbol* name = nullptr;  // named in the message of a refused variance
};

// Everything the pass reads of one response.
template <class Symbol>
struct SspResponseTerms {
  SspResponseRoles roles;
  std::vector<SspCompTermView<Symbol>> comps;
  std::vector<SspTrendTermView<Symbol>> trends;
  SspTermSymbols<Symbol> regressors;
  int32_t firstRegression = 0;  // the regressors' first regression column
  std::vector<SspIrregTermView<Symbol>> irregs;
  // The state the response loads with 1 when the routing asks for one (SspOwnState): its
  // response state, its first lag state (-2 when the lag table has none).
  int32_t responseState = -1;
  int32_t firstLagState = -2;
};

// Where one observation row's values go; null rows are not written.
struct SspObservationRowTargets {
  double* stateRow = nullptr;                 // stateDim values
  double* regressionRow = nullptr;            // regressionWidth values
  double* responseStateRow = nullptr;         // the response-state loading row
  double* responseStateRegressors = nullptr;  // responseStateRegWidth values
  double* response = nullptr;                 // the row's response, made missing on a missing term
  int32_t* inducedMissing = nullptr;          // the response's count of such rows
  double* offset = nullptr;
  double* variance = nullptr;
};

struct SspObservationRowShape {
  int32_t stateDim = 0;
  int32_t regressionWidth = 0;
  int32_t responseStateRegWidth = 0;
};

// The pass over one BY group's rows: the scheme, the row shape, the path's reader and the
// values of one term, sized for the widest term before the row loop.
template <class Symbol, class Reader>
class SspResponseTermPass {
 public:
  using Failure = SspTermFailure<Symbol>;

  SspResponseTermPass(SspObservationScheme scheme, const SspObservationRowShape& shape,
                      Reader valueOf, const std::vector<SspResponseTerms<Symbol>>& responses)
      : scheme_(scheme), shape_(shape), valueOf_(valueOf) {
    size_t width = 1, a1 = 1;
    for (const SspResponseTerms<Symbol>& terms : responses) {
      for (const SspCompTermView<Symbol>& comp : terms.comps) {
        const size_t w = static_cast<size_t>(std::max(comp.width, 0));
        width = std::max(width, w);
        a1 = std::max(a1, w * static_cast<size_t>(std::max(comp.diffuseCount, 0)));
      }
      for (const SspTrendTermView<Symbol>& trend : terms.trends)
        width = std::max(width, static_cast<size_t>(std::max(trend.shape.seriesCount, 1)));
    }
    coefficients_.assign(width, 0.0);
    a0_.assign(width, 0.0);
    a1_.assign(a1, 0.0);
  }

  // The response's terms at one row, after the program has run for it.
  Failure evaluate(const SspResponseTerms<Symbol>& terms, const SspObservationRowTargets& row) {
    const SspResponseRouting route = sspResponseRouting(scheme_, terms.roles);
    const Targets targets{route.termsInState ? row.stateRow : nullptr,
                          route.termsInResponseState ? row.responseStateRow : nullptr};
    Failure failure;
    for (const SspCompTermView<Symbol>& comp : terms.comps)
      if (failure = loadComp(comp, targets, row); failure.failed()) return failure;
    for (const SspTrendTermView<Symbol>& trend : terms.trends)
      if (failure = loadTrend(trend, targets, row); failure.failed()) return failure;

    const auto inResponseState = [&]() {
      return route.regressorsInResponseState
                 ? loadResponseStateRegressors(terms, row, route.responseStateMissingCounts)
                 : Failure{};
    };
    if (route.responseStateFirst) failure = inResponseState();
    if (!failure.failed() && route.regressorsInColumns) failure = loadRegressors(terms, row);
    if (!failure.failed() && !route.responseStateFirst) failure = inResponseState();
    if (failure.failed()) return failure;

    const Targets held{route.irregularsInState ? row.stateRow : nullptr,
                       route.irregularsInResponseState ? row.responseStateRow : nullptr};
    if (failure = loadIrregs(terms, held, row); failure.failed()) return failure;

    int32_t own = -1;
    if (route.ownState == SspOwnState::kResponseState) own = terms.responseState;
    if (route.ownState == SspOwnState::kFirstLagState) own = terms.firstLagState;
    if (own == -1) return failure;
    if (own < 0 || own >= shape_.stateDim) return inconsistent();
    row.stateRow[own] = 1.0;
    return failure;
  }

 private:
  struct Targets {
    double* state = nullptr;
    double* responseState = nullptr;
  };

  static Failure inconsistent() { return sspInconsistentTerms<Symbol>(); }

  static void markMissing(const SspObservationRowTargets& row) {
    *row.response = kRtMissing;
    ++*row.inducedMissing;
  }

  Failure take(const SspTermSymbols<Symbol>& symbols, int32_t count, double* out,
               bool* anyMissing) const {
    return sspTakeTermValues(symbols, count, out, valueOf_, anyMissing);
  }

  static void addLoading(const Targets& t, int32_t first, const double* values, int32_t count) {
    if (t.state != nullptr) std::memcpy(t.state + first, values, sizeof(double) * count);
    if (t.responseState != nullptr)
      std::memcpy(t.responseState + first, values, sizeof(double) * count);
  }

  Failure loadComp(const SspCompTermView<Symbol>& comp, const Targets& targets,
                   const SspObservationRowTargets& row) {
    const int32_t w = comp.width;
    double* coefficients = coefficients_.data();
    std::fill(coefficients, coefficients + w, 0.0);
    bool anyMissing = false;
    if (comp.coefficientSymbols.count > 0) {
      if (comp.coefficientSymbols.count != w) return inconsistent();
      if (Failure f = take(comp.coefficientSymbols, w, coefficients, &anyMissing); f.failed())
        return f;
    } else if (comp.coefficientValues != nullptr) {
      for (int32_t j = 0; j < w; ++j) {
        const double value = comp.coefficientValues[j];
        coefficients[j] = rtIsMissing(value) ? 0.0 : value;
        anyMissing = anyMissing || rtIsMissing(value);
      }
    }
    if (anyMissing) markMissing(row);
    if (!comp.offset) {
      if (comp.firstState < 0 || comp.firstState + w > shape_.stateDim) return inconsistent();
      addLoading(targets, comp.firstState, coefficients, w);
      return Failure{};
    }
    // A missing initial value leaves the offset unknown: the response is missing as with a
    // missing coefficient. Several such COMPs in one equation each add their part.
    double* a0 = a0_.data();
    bool haveA0 = false;
    if (comp.a0Values != nullptr) {
      std::copy(comp.a0Values, comp.a0Values + w, a0);
      haveA0 = true;
    } else if (comp.a0Symbols.count == w) {
      bool a0Missing = false;
      if (Failure f = take(comp.a0Symbols, w, a0, &a0Missing); f.failed()) return f;
      if (a0Missing) markMissing(row);
      haveA0 = true;
    }
    const SspOffsetComp offset{.coefficients = coefficients,
                               .width = w,
                               .a0 = haveA0 ? a0 : nullptr,
                               .diffuseCount = comp.diffuseCount,
                               .firstColumn = comp.firstColumn};
    if (haveA0) *row.offset += sspOffsetCompValue(offset);
    if (row.regressionRow == nullptr) return Failure{};
    const int64_t a1Size = int64_t{w} * offset.diffuseCount;
    double* a1 = a1_.data();
    bool haveA1 = false;
    if (comp.a1Values != nullptr && a1Size > 0) {
      std::copy(comp.a1Values, comp.a1Values + a1Size, a1);
      haveA1 = true;
    } else if (comp.a1Symbols.count > 0 && comp.a1Symbols.count == a1Size) {
      bool a1Missing = false;
      if (Failure f = take(comp.a1Symbols, static_cast<int32_t>(a1Size), a1, &a1Missing);
          f.failed())
        return f;
      if (a1Missing) markMissing(row);
      haveA1 = true;
    }
    SspOffsetComp columns = offset;
    columns.a1 = haveA1 ? a1 : nullptr;
    if (!sspWriteOffsetCompColumns(columns, row.regressionRow, shape_.regressionWidth))
      return inconsistent();
    return Failure{};
  }

  Failure loadTrend(const SspTrendTermView<Symbol>& trend, const Targets& targets,
                    const SspObservationRowTargets& row) {
    const int32_t series = std::max(trend.shape.seriesCount, 1);
    if (trend.firstState < 0 ||
        (trend.width > 0 && trend.firstState + trend.width > shape_.stateDim))
      return inconsistent();
    double* coefficients = coefficients_.data();
    std::fill(coefficients, coefficients + series, 1.0);
    if (trend.crossSymbols.count > 0) {
      bool anyMissing = false;
      const int32_t count = std::min(trend.crossSymbols.count, series);
      if (Failure f = take(trend.crossSymbols, count, coefficients, &anyMissing); f.failed())
        return f;
      if (anyMissing) markMissing(row);
    }
    if (targets.state != nullptr)
      sspWriteTrendLoading(trend.shape, coefficients, targets.state + trend.firstState);
    if (targets.responseState != nullptr)
      sspWriteTrendLoading(trend.shape, coefficients, targets.responseState + trend.firstState);
    return Failure{};
  }

  // The regressors into their regression columns (a missing one makes the response missing).
  Failure loadRegressors(const SspResponseTerms<Symbol>& terms,
                         const SspObservationRowTargets& row) const {
    const int32_t count = terms.regressors.count;
    if (row.regressionRow == nullptr || count == 0) return Failure{};
    const int32_t first = terms.firstRegression;
    if (first < 0 || first + count > shape_.regressionWidth) return inconsistent();
    bool anyMissing = false;
    if (Failure f = take(terms.regressors, count, row.regressionRow + first, &anyMissing);
        f.failed())
      return f;
    if (anyMissing) markMissing(row);
    return Failure{};
  }

  // The regressors into the response-state row; a missing one makes the response missing when
  // the routing asks.
  Failure loadResponseStateRegressors(const SspResponseTerms<Symbol>& terms,
                                      const SspObservationRowTargets& row,
                                      bool missingCounts) const {
    const int32_t count = std::min(terms.regressors.count, shape_.responseStateRegWidth);
    if (row.responseStateRegressors == nullptr || count <= 0) return Failure{};
    bool anyMissing = false;
    if (Failure f = take(terms.regressors, count, row.responseStateRegressors, &anyMissing);
        f.failed())
      return f;
    if (anyMissing && missingCounts) markMissing(row);
    return Failure{};
  }

  // The observation variance of the row, and a unit loading for the irregulars carried in the
  // state.
  Failure loadIrregs(const SspResponseTerms<Symbol>& terms, const Targets& held,
                     const SspObservationRowTargets& row) const {
    double variance = 0.0;
    for (const SspIrregTermView<Symbol>& irreg : terms.irregs) {
      if (irreg.inState) {
        if (irreg.stateIndex < 0 || irreg.stateIndex >= shape_.stateDim) return inconsistent();
        if (held.responseState != nullptr) held.responseState[irreg.stateIndex] = 1.0;
        if (held.state != nullptr) held.state[irreg.stateIndex] = 1.0;
        continue;
      }
      const double value = irreg.varianceSymbol != nullptr ? *valueOf_(irreg.varianceSymbol)
                           : irreg.valueAt != nullptr      ? *irreg.valueAt
                                                           : irreg.value;
      if (sspRefusedValue(value))
        return Failure{SspTermFault::kNotFinite, irreg.varianceSymbol, value};
      if (rtIsMissing(value) || value < 0)
        return Failure{SspTermFault::kBadVariance, irreg.name, value};
      variance += value;
    }
    *row.variance = variance;
    return Failure{};
  }

  SspObservationScheme scheme_;
  SspObservationRowShape shape_;
  Reader valueOf_;
  std::vector<double> coefficients_, a0_, a1_;
};

}  // namespace ssm
