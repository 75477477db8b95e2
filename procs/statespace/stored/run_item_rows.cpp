// Coefficient rows of TREND, COMP and EVAL items on the stored-model path.
#include "procs/statespace/stored/run_item_rows.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/likelihood/item_row_values.h"
#include "procs/statespace/model/comp_loading.h"
#include "procs/statespace/model/trend_loading.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// Reads whatever the program's current frame holds, so the run for the row's observation has to
// come first. A null symbol or an unbound hook gives a missing value, not zero.
double symbolValue(const SspRunItemModel& run, const SspExeSymbol* symbol) {
  if (symbol == nullptr || run.program.symbolValue == nullptr) return kRtMissing;
  return run.program.symbolValue(run.program.user, symbol);
}

// The trend's coefficients (1, or each series' program symbol: sspTrendCrossValues, as the main
// path's TREND rows) placed as its loading shape says, within its state elements.
void trendRow(const SspRunItemModel& run, const SspRunTrendRows& trend, int32_t m, double* row) {
  // A trend whose elements don't fit in the row adds nothing: with firstState 4, len 3 and m 6, 7
  // > 6 returns. The sum is taken in 64 bits so that it cannot overflow.
  if (trend.firstState < 0 || int64_t{trend.firstState} + trend.len > m) return;
  // At least one element, so that data() points at real storage even when subBlocks is 0.
  std::vector<double> coefficients(static_cast<size_t>(std::max(trend.subBlocks, 1)));
  double value = 0.0;
  // Each call overwrites the same local and returns its address, so a result must be used before
  // the next call.
  const auto valueOf = [&](const SspExeSymbol* symbol) {
    value = symbolValue(run, symbol);
    return &value;
  };
  const int32_t given = trend.fromSymbols != 0 && trend.symbols != nullptr ? trend.subBlocks : 0;
  sspTrendCrossValues(trend.symbols, given, trend.subBlocks, coefficients.data(), valueOf);
  sspWriteTrendLoading(trend.loading, coefficients.data(), row + trend.firstState);
}

// The values of a COMP item's coefficient symbols.
struct CompSymbols {
  const SspRunItemModel& run;
  const SspRunCompRows& comp;
};

// Describes the referenced item's block as a loading and leaves the placement to
// sspWriteCompLoading. An item index out of range leaves both rows as they came.
void compRow(const SspRunItemModel& run, const SspRunCompRows& comp, int32_t m, int32_t k,
             double* stateRow, double* regressionRow) {
  SspCompLoading loading;
  if (comp.isTrend != 0) {
    if (comp.item < 0 || comp.item >= run.trendCount) return;
    loading.width = run.trends[comp.item].len;
    loading.first = run.trends[comp.item].firstState;
  } else {
    if (comp.item < 0 || comp.item >= run.stateCount) return;
    const SspRunStateRef& state = run.states[comp.item];
    loading.width = state.len;
    loading.inRegression = state.inRegression != 0;
    // The block's start counts columns of the augmented row when the state's elements are
    // regression columns, otherwise columns of the state row.
    loading.first = loading.inRegression ? state.firstRegression : state.firstState;
  }
  loading.values = comp.fixedCoefficients;
  loading.symbolCount = comp.symbols != nullptr ? comp.symbolCount : 0;
  const CompSymbols symbols{run, comp};
  // The loading keeps a pointer to this local, so it must not be used after compRow returns.
  loading.source = &symbols;
  loading.symbolValues = [](const void* source, double* out) {
    const auto& s = *static_cast<const CompSymbols*>(source);
    for (int32_t e = 0; e < s.comp.symbolCount; ++e) out[e] = symbolValue(s.run, s.comp.symbols[e]);
  };
  sspWriteCompLoading(loading, stateRow, m, regressionRow, k);
}

}  // namespace

// An item index out of range also returns 0, with the rows untouched and the program not run.
int32_t sspItemLoadingRowsB(SspRunItemModel& run, int32_t item, int32_t nt, int32_t m, int32_t k,
                            int32_t isTrend, int32_t t, double* stateRows,
                            double* regressionRows) {
  if (isTrend != 0 ? (item < 0 || item >= run.trendCount) : (item < 0 || item >= run.compCount))
    return 0;
  // Without a time ID, the time index itself serves as both observation and time value.
  int32_t observation = t;
  double timeValue = static_cast<double>(t);
  if (run.hasId != 0 && run.timeObservation != nullptr) {
    observation = run.timeObservation[t];
    if (run.idValues != nullptr) timeValue = run.idValues[observation];
  }
  // The program for each cross-section's data observation; its problem count ends the rows too.
  const auto runRow = [&](int32_t c) {
    // Without a program hook the rows are still formed; symbol coefficients then depend on
    // symbolValue alone.
    if (run.program.runAt == nullptr) return 0;
    int32_t problems = 0;
    // The cross-sections of a time point are consecutive observations: if timeObservation[t] is
    // 12, cross-section 2 runs observation 14.
    const int32_t status =
        run.program.runAt(run.program.user, observation + c, timeValue, &problems);
    // Only a failing status is recorded, and a later success does not clear it; a problem count is
    // returned but not stored here.
    if (status != 0) run.programStatus = status;
    return status != 0 ? status : problems;
  };
  const auto fillRow = [&](double* stateRow, double* regressionRow) {
    if (isTrend != 0)
      trendRow(run, run.trends[item], m, stateRow);
    else
      compRow(run, run.comps[item], m, k, stateRow, regressionRow);
  };
  return sspForEachLoadingRow(nt, run.responseCount, m, k, stateRows, regressionRows, runRow,
                              fillRow);
}

void sspEvalLoadingRowsB(double* stateRows, double* regressionRows, const SspRunEvalRows& item,
                         int32_t nt, int32_t m, int32_t k, int32_t t, SspRunItemModel& run,
                         const SspEvalScratch& scratch) {
  // Design rows are stored for all times together, k values per response value: with offsets[t] =
  // 6 and k = 2, time t starts at element 12.
  const int64_t first = run.offsets != nullptr ? run.offsets[t] : 0;
  const double* design =
      k > 0 && run.designRows != nullptr ? run.designRows + first * k : nullptr;
  // Forms one term's unscaled rows in the buffers it is handed. True means that the index was
  // valid, not that the program succeeded; a failing status stays in run.programStatus.
  const auto termRows = [&](SspItemKind kind, int32_t index, double* g, double* gb) {
    const bool trend = kind == SspItemKind::kTrend;
    if (index < 0 || index >= (trend ? run.trendCount : run.compCount)) return false;
    sspItemLoadingRowsB(run, index, nt, m, k, trend ? 1 : 0, t, g, gb);
    return true;
  };
  // The scratch rows must be separate from the output rows, because each term is formed there
  // before its multiple is added to the output.
  sspEvalLoadingRows(item.terms,
                     {.count = nt,
                      .perGroup = std::max(run.responseCount, 1),
                      .n = m,
                      .k = regressionRows != nullptr ? k : 0,
                      .regressionRows = design,
                      .G = stateRows,
                      .Gb = regressionRows,
                      .itemG = scratch.stateRows,
                      .itemGb = scratch.regressionRows},
                     termRows);
}

}  // namespace ssm
