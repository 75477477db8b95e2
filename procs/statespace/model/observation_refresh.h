// The refresh of the observation side for new parameter values, both run paths: the arrays
// were laid out by the evaluation of the group's rows (observation_rows.h); before a filter
// pass the program runs again (at every row, or at the first one only) and the values the
// parameters can move are written again where the routing puts them (observation_routing.h):
// the COMP coefficients and TREND loadings that program symbols give, and each value's
// observation variance. Each path picks the terms from its records and gives the pass its
// program run, its variances and its reports through the hooks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/observation_routing.h"
#include "procs/statespace/model/term_symbols.h"
#include "procs/statespace/model/trend_loading.h"

namespace ssm {

// The terms whose loadings the refresh rewrites, as either path's records give them (each path
// picks them: a COMP on a block with state elements whose coefficients move with the
// parameters, a TREND with CROSS= symbols): the COMP's coefficient symbols, which load the
// block's `width` states from `firstState`, and the TREND's CROSS= symbols, placed by its shape
// within its `width` states from `firstState`. `name` is the item a missing value is told of.
template <class Symbol>
struct SspRefreshedComp {
  SspTermSymbols<Symbol> symbols;
  int32_t firstState = 0;
  int32_t width = 0;
  Symbol* name = nullptr;
};
template <class Symbol>
struct SspRefreshedTrend {
  SspTrendLoadingShape shape;
  SspTermSymbols<Symbol> crossSymbols;
  int32_t firstState = 0;
  int32_t width = 0;
  Symbol* name = nullptr;
};

// The refreshed views of either path's COMP on a STATE block and TREND records, read by the
// field names both share; `arma` the ARMA term of the TREND's first series as its record keeps
// it.
template <class Symbol, class Comp, class Block, class SymbolsOf>
SspRefreshedComp<Symbol> sspRefreshedCompOf(const Comp& comp, const Block& block,
                                            SymbolsOf symbolsOf) {
  return {symbolsOf(comp.coefficientSymbols), block.firstStateIndex, block.width, comp.name};
}
template <class Symbol, class Trend, class SymbolsOf>
SspRefreshedTrend<Symbol> sspRefreshedTrendOf(const Trend& trend, const SspTrendArmaTerm* arma,
                                              SymbolsOf symbolsOf) {
  return {sspTrendLoadingShapeOf(trend, arma), symbolsOf(trend.crossSymbols), trend.firstStateIndex,
          trend.width, trend.name};
}

// The first missing value of a refresh: the symbol that holds it and the item it belongs to.
template <class Symbol>
struct SspRefreshMissing {
  Symbol* symbol = nullptr;
  Symbol* item = nullptr;
  bool found() const { return symbol != nullptr; }
};

// A COMP's coefficients from the program's current values (through `valueOf`) into the rows:
// nothing unless there is one symbol per state of the block and the block lies within the
// `stateDim` states; a missing one is returned, with nothing written. `values` is scratch.
template <class Symbol, class Reader>
SspRefreshMissing<Symbol> sspRefreshComp(const SspRefreshedComp<Symbol>& comp,
                                         const SspRefreshedRows& rows, int32_t stateDim,
                                         Reader valueOf, std::vector<double>& values) {
  const int32_t count = comp.symbols.count;
  if (count <= 0 || count != comp.width || comp.firstState < 0 ||
      comp.firstState + count > stateDim)
    return {};
  values.resize(static_cast<size_t>(count));
  const int32_t missing = sspFetchSymbolValues(comp.symbols.items, count, values.data(), valueOf);
  if (missing > 0) return {comp.symbols.items[missing - 1], comp.name};
  sspPutRefreshed(rows, comp.firstState, values.data(), count);
  return {};
}

// A TREND's CROSS= coefficients (sspTrendCrossValues) placed by its shape into the rows, the
// same way.
template <class Symbol, class Reader>
SspRefreshMissing<Symbol> sspRefreshTrend(const SspRefreshedTrend<Symbol>& trend,
                                          const SspRefreshedRows& rows, int32_t stateDim,
                                          Reader valueOf, std::vector<double>& values) {
  const int32_t count = trend.crossSymbols.count;
  if (count <= 0 || trend.firstState < 0 || trend.firstState + trend.width > stateDim) return {};
  values.resize(static_cast<size_t>(std::max(trend.shape.seriesCount, 1)));
  const int32_t missing = sspTrendCrossValues(trend.crossSymbols.items, count,
                                              trend.shape.seriesCount, values.data(), valueOf);
  if (missing > 0) return {trend.crossSymbols.items[missing - 1], trend.name};
  for (double* row : {rows.state, rows.responseState})
    if (row != nullptr) sspWriteTrendLoading(trend.shape, values.data(), row + trend.firstState);
  return {};
}

// One response's terms the refresh rewrites, and its roles (where the rows go).
template <class Symbol>
struct SspRefreshedResponse {
  SspResponseRoles roles;
  std::vector<SspRefreshedComp<Symbol>> comps;
  std::vector<SspRefreshedTrend<Symbol>> trends;
};

// What the pass reads and writes: the rows and responses (value k = u * responses + i), the
// state loading rows (stateDim per value) and the response-state rows (responseStateWidth per
// value; null: none), whether the program runs at every row (else at the first only), the
// path's reader of the program's current values and its responses' terms.
template <class Symbol, class Reader>
struct SspRefreshPass {
  int32_t rows = 0;
  int32_t responses = 0;
  double* stateRows = nullptr;
  int32_t stateDim = 0;
  double* responseStateRows = nullptr;
  int32_t responseStateWidth = 0;
  bool everyRow = true;
  Reader valueOf;
  const std::vector<SspRefreshedResponse<Symbol>>* terms = nullptr;
};

// What differs between the paths: whether the pass ends before row u, the values of the rows
// from u on having been taken from the first one's (stopsAt); the program run for row u; the
// status of a missing value met at row u; response i's observation variance at value k (0 or a
// status that ends the pass); what follows value k and row u; the start of the responses carried
// in the state, after the first row.
template <class Symbol>
class SspRefreshHooks {
 public:
  virtual ~SspRefreshHooks() = default;
  virtual bool stopsAt(int32_t /*u*/) { return false; }
  virtual int32_t runRow(int32_t u) = 0;
  virtual int32_t missing(const SspRefreshMissing<Symbol>& missing, int32_t u) = 0;
  virtual int32_t variance(int32_t i, int32_t u, int64_t k) = 0;
  virtual void afterValue(int32_t /*i*/, int64_t /*k*/) {}
  virtual void afterRow(int32_t /*u*/) {}
  virtual void startCarried() = 0;
};

// The pass. 0 or the first nonzero status; the rows before it stay written.
template <class Symbol, class Reader>
int32_t sspRefreshObservations(const SspRefreshPass<Symbol, Reader>& pass,
                               SspRefreshHooks<Symbol>& hooks) {
  const int32_t R = pass.responses;
  std::vector<double> values;  // one COMP's or TREND's coefficients
  for (int32_t u = 0; u < pass.rows; ++u) {
    if (hooks.stopsAt(u)) break;
    if (pass.everyRow || u == 0)
      if (const int32_t status = hooks.runRow(u); status != 0) return status;
    for (int32_t i = 0; i < R; ++i) {
      const SspRefreshedResponse<Symbol>& terms = (*pass.terms)[static_cast<size_t>(i)];
      const int64_t k = int64_t{u} * R + i;
      const SspRefreshedRows rows = sspRefreshedRows(
          terms.roles, pass.stateRows + k * pass.stateDim,
          pass.responseStateRows != nullptr && pass.responseStateWidth > 0
              ? pass.responseStateRows + k * pass.responseStateWidth
              : nullptr);
      for (const SspRefreshedComp<Symbol>& comp : terms.comps)
        if (const SspRefreshMissing<Symbol> m =
                sspRefreshComp(comp, rows, pass.stateDim, pass.valueOf, values);
            m.found())
          return hooks.missing(m, u);
      for (const SspRefreshedTrend<Symbol>& trend : terms.trends)
        if (const SspRefreshMissing<Symbol> m =
                sspRefreshTrend(trend, rows, pass.stateDim, pass.valueOf, values);
            m.found())
          return hooks.missing(m, u);
      if (const int32_t status = hooks.variance(i, u, k); status != 0) return status;
      hooks.afterValue(i, k);
    }
    hooks.afterRow(u);
    if (u == 0) hooks.startCarried();
  }
  return 0;
}

}  // namespace ssm
