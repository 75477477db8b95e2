// Where a response's terms go in the observation evaluation. A model is evaluated in one of three
// schemes: plain; with distributed or accumulated responses (the flow scheme), where such a
// response is carried in the state and its terms load on its own response-state row; with lags
// of the dependent variables (the lag scheme), where a response that takes part loads its terms
// on its response-state row and a unit on its first lag state. Both run paths.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/term_symbols.h"
#include "procs/statespace/model/trend_loading.h"

namespace ssm {

enum class SspObservationScheme { kPlain, kFlow, kDeplag };

// What decides a response's routing, read from either path's response record.
struct SspResponseRoles {
  bool distributed = false;  // DISTRIBUTE
  bool accumulated = false;  // ACCUMULATE
  bool lagged = false;       // takes part in a lag of the dependent variables
};

// The state the response loads with 1, besides its terms.
enum class SspOwnState { kNone, kResponseState, kFirstLagState };

struct SspResponseRouting {
  // The COMP and TREND loadings: into the state loading row, the response-state row.
  bool termsInState = true;
  bool termsInResponseState = false;
  // The regression variables: into the regression columns, into the response-state row (in
  // this order unless responseStateFirst), and whether a missing one there makes the response
  // missing.
  bool regressorsInColumns = true;
  bool regressorsInResponseState = false;
  bool responseStateFirst = false;
  bool responseStateMissingCounts = false;
  // An irregular carried in the state loads a unit on it: in the state loading row, in the
  // response-state row.
  bool irregularsInState = false;
  bool irregularsInResponseState = false;
  SspOwnState ownState = SspOwnState::kNone;
};

inline bool sspFlowResponse(const SspResponseRoles& roles) {
  return roles.distributed || roles.accumulated;
}

// The routing of one response in `scheme` (`roles.lagged` read in the lag scheme only).
SspResponseRouting sspResponseRouting(SspObservationScheme scheme, const SspResponseRoles& roles);

// Where the refresh of the observation side for new parameter values writes a response's COMP
// coefficients and TREND loadings that program symbols give: its row of the filter's state
// loadings unless it is distributed or lagged (then it is observed through its response state),
// and its response-state row when it is a flow response or lagged. Either row may be null: the
// path has none.
struct SspRefreshedRows {
  double* state = nullptr;
  double* responseState = nullptr;
};
SspRefreshedRows sspRefreshedRows(const SspResponseRoles& roles, double* stateRow,
                                  double* responseStateRow);

// Copies `count` refreshed values into both rows from element `first`.
void sspPutRefreshed(const SspRefreshedRows& rows, int32_t first, const double* values,
                     int32_t count);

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

// Where the observation variance of a response comes from for new parameter values: its
// IRREG (a MODEL has at most one), when it has one that is used and not carried in the state
// (`counted`); then the program symbol's current value when a symbol gives the variance, else
// the given or estimated value.
struct SspIrregularVarianceSource {
  bool counted = false;
  const double* symbolValue = nullptr;
  const double* givenValue = nullptr;
};

// The observation variance from `source`: 0 when nothing is counted or no value is there. A
// missing value stays missing, for the caller to name; a negative one is the caller's to refuse.
double sspObservationVariance(const SspIrregularVarianceSource& source);

// A distributed response carried in state element e (of n) starts from its first value when
// that is present: the state is diffuse there, and the value only centres it (a1[e] = y_1).
void sspStartCarriedState(bool distributed, int32_t e, double first, double* a1, int32_t n);

}  // namespace ssm
