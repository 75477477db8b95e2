// Coefficient rows of TREND, COMP and EVAL items on the stored-model path.
#include "procs/statespace/stored/run_item_rows.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/likelihood/item_row_values.h"
#include "procs/statespace/model/comp_loading.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

double symbolValue(const SspRunItemModel& run, const SspExeSymbol* symbol) {
  if (symbol == nullptr || run.program.symbolValue == nullptr) return kRtMissing;
  return run.program.symbolValue(run.program.user, symbol);
}

// The trend's coefficients (1, or each series' program symbol) placed as its loading shape
// says, within its state elements.
void trendRow(const SspRunItemModel& run, const SspRunTrendRows& trend, int32_t m, double* row) {
  if (trend.firstState < 0 || int64_t{trend.firstState} + trend.len > m) return;
  std::vector<double> coefficients(static_cast<size_t>(std::max(trend.subBlocks, 1)), 1.0);
  if (trend.fromSymbols != 0)
    for (int32_t q = 0; q < trend.subBlocks; ++q)
      coefficients[static_cast<size_t>(q)] =
          trend.symbols != nullptr ? symbolValue(run, trend.symbols[q]) : kRtMissing;
  sspWriteTrendLoading(trend.loading, coefficients.data(), row + trend.firstState);
}

// The values of a COMP item's coefficient symbols.
struct CompSymbols {
  const SspRunItemModel& run;
  const SspRunCompRows& comp;
};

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
    loading.first = loading.inRegression ? state.firstRegression : state.firstState;
  }
  loading.values = comp.fixedCoefficients;
  loading.symbolCount = comp.symbols != nullptr ? comp.symbolCount : 0;
  const CompSymbols symbols{run, comp};
  loading.source = &symbols;
  loading.symbolValues = [](const void* source, double* out) {
    const auto& s = *static_cast<const CompSymbols*>(source);
    for (int32_t e = 0; e < s.comp.symbolCount; ++e) out[e] = symbolValue(s.run, s.comp.symbols[e]);
  };
  sspWriteCompLoading(loading, stateRow, m, regressionRow, k);
}

}  // namespace

int32_t sspItemLoadingRowsB(SspRunItemModel& run, int32_t item, int32_t nt, int32_t m, int32_t k,
                            int32_t isTrend, int32_t t, double* stateRows,
                            double* regressionRows) {
  if (isTrend != 0 ? (item < 0 || item >= run.trendCount) : (item < 0 || item >= run.compCount))
    return 0;
  int32_t observation = t;
  double timeValue = static_cast<double>(t);
  if (run.hasId != 0 && run.timeObservation != nullptr) {
    observation = run.timeObservation[t];
    if (run.idValues != nullptr) timeValue = run.idValues[observation];
  }
  // The program for each cross-section's data observation; its problem count ends the rows too.
  const auto runRow = [&](int32_t c) {
    if (run.program.runAt == nullptr) return 0;
    int32_t problems = 0;
    const int32_t status =
        run.program.runAt(run.program.user, observation + c, timeValue, &problems);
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
  const int64_t stateSize = int64_t{nt} * m, regressionSize = int64_t{nt} * k;
  std::fill(stateRows, stateRows + stateSize, 0.0);
  if (regressionRows != nullptr) std::fill(regressionRows, regressionRows + regressionSize, 0.0);
  const int32_t responses = std::max(run.responseCount, 1);
  const int32_t sections = nt / responses;
  const int64_t first = run.offsets != nullptr ? run.offsets[t] : 0;
  const double* design =
      k > 0 && run.designRows != nullptr ? run.designRows + first * k : nullptr;

  // Direct loadings: the coefficient times the first value of the variable, scanning the
  // cross-section's rows, that is not 0 (a missing value counts as not 0); from the design rows
  // by the rule of both paths, or from the variable table when the run has one.
  if (run.varRows == nullptr && regressionRows != nullptr && item.loadingCount > 0) {
    std::vector<double> coefficients;
    std::vector<int32_t> columns;
    for (int32_t e = 0; e < item.loadingCount; ++e) {
      coefficients.push_back(item.loadings[e].coefficient);
      columns.push_back(item.loadings[e].regressionColumn);
    }
    sspAddEvalRegressionTerms(coefficients.data(), columns.data(), item.loadingCount, design, k,
                              sections * responses, responses, regressionRows, k);
  }
  for (int32_t c = 0; c < sections && regressionRows != nullptr && run.varRows != nullptr; ++c) {
    for (int32_t e = 0; e < item.loadingCount; ++e) {
      const SspRunEvalLoading& entry = item.loadings[e];
      if (entry.coefficient == 0.0 || entry.regressionColumn < 0 || entry.regressionColumn >= k)
        continue;
      bool fromTable = false;
      if (run.varRows != nullptr && entry.varColumn >= 0 && entry.varColumn < run.varStride) {
        const int32_t response = entry.variable - run.inputVariableCount;
        const bool input = entry.variable >= 0 && entry.variable < run.inputVariableCount;
        const bool stateResponse =
            response >= 0 && response < run.responseCount && run.responses != nullptr &&
            (run.responses[response].asRegressor != 0 || run.responses[response].inState != 0);
        // Without design rows the variable table stands in for them.
        fromTable = input || stateResponse || design == nullptr;
      }
      const double* found = nullptr;
      for (int32_t j = 0; j < responses && found == nullptr; ++j) {
        const double* cell = nullptr;
        if (fromTable)
          // Every cross-section reads the table from the time point's first response value.
          cell = run.varRows + (first + j) * run.varStride + entry.varColumn;
        else if (design != nullptr)
          cell = design + (int64_t{c} * responses + j) * k + entry.regressionColumn;
        if (cell != nullptr && (*cell != 0.0 || rtIsMissing(*cell))) found = cell;
      }
      if (found == nullptr) continue;
      for (int32_t j = 0; j < responses; ++j)
        regressionRows[(int64_t{c} * responses + j) * k + entry.regressionColumn] +=
            entry.coefficient * *found;
    }
  }
  // COMP and TREND terms.
  auto addItem = [&](int32_t index, double coefficient, int32_t isTrend) {
    if (coefficient == 0.0) return;
    std::fill(scratch.stateRows, scratch.stateRows + stateSize, 0.0);
    if (scratch.regressionRows != nullptr)
      std::fill(scratch.regressionRows, scratch.regressionRows + regressionSize, 0.0);
    sspItemLoadingRowsB(run, index, nt, m, k, isTrend, t, scratch.stateRows,
                        scratch.regressionRows);
    for (int64_t i = 0; i < stateSize; ++i) stateRows[i] += coefficient * scratch.stateRows[i];
    if (regressionRows != nullptr && scratch.regressionRows != nullptr)
      for (int64_t i = 0; i < regressionSize; ++i)
        regressionRows[i] += coefficient * scratch.regressionRows[i];
  };
  for (int32_t j = 0; j < item.compCount; ++j)
    addItem(item.comps[j], item.compCoefficients != nullptr ? item.compCoefficients[j] : 0.0, 0);
  for (int32_t j = 0; j < item.trendCount; ++j)
    addItem(item.trends[j], item.trendCoefficients != nullptr ? item.trendCoefficients[j] : 0.0,
            1);
}

}  // namespace ssm
