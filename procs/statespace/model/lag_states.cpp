// Lag states, lag terms and lag rows of the DEPLAG terms for both run paths.
#include "procs/statespace/model/lag_states.h"

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

// A missing array means that no response takes part.
bool takesPart(const SspLagStates& x, int32_t r) {
  return x.takesPart != nullptr && x.takesPart[r] != 0;
}

int32_t lagStatesOf(const SspLagStates& x, int32_t r) {
  return x.lagStates != nullptr ? x.lagStates[r] : 0;
}

// Whether pair `cell` has lag terms whose states are kept.
bool hasTerms(const SspLagStates& x, int64_t cell) {
  return x.lagCount[cell] > 0 && x.lagStateIndices != nullptr && x.lagStateIndices[cell] != nullptr;
}

// Whether the lags of pair `cell` are known, so that their states can be placed.
bool hasLags(const SspLagStates& x, int64_t cell) {
  // Stricter than hasTerms: placing a term needs the lag itself, while laying out a row needs only
  // the state already stored for it.
  return hasTerms(x, cell) && x.lagLists != nullptr && x.lagLists[cell] != nullptr;
}

}  // namespace

// The initializers are positional and must follow the field order of SspLagStates. The arrays are
// shared with the index, so placing lag states through the result writes into the index itself.
SspLagStates sspLagStatesOf(SspDeplagIndex& index) {
  return {index.n,
          index.takesPart,
          index.largestLagUsed,
          index.firstLagState,
          index.lagCount,
          index.lagLists,
          index.lagStateIndices,
          index.valuesGiven,
          index.coefficientValues,
          index.estimated,
          index.estimatedCount,
          index.firstElementParameter};
}

SspLagStates sspLagStatesOf(SspLagTable& table) {
  return {table.n,
          table.takesPart,
          table.largestLagUsed,
          table.firstLagState,
          table.lagCount,
          table.lagLists,
          table.lagStateIndices,
          table.valuesGiven,
          table.coefficientValues,
          table.estimated,
          table.estimatedCount,
          table.firstParm};
}

// Two passes are needed because an equation may use lags of a later response, whose first state
// must be known by then. With first = 4 and lag state counts 2 and 3, the responses start at 4 and
// 6, and lag 2 of the second is state 7.
bool sspPlaceLagStates(const SspLagStates& x, int32_t first) {
  const int32_t n = x.n;
  for (int32_t r = 0, s = first; r < n; ++r)
    if (takesPart(x, r)) {
      x.firstLagState[r] = s;
      s += lagStatesOf(x, r);
    }
  for (int32_t r = 0; r < n; ++r)
    for (int32_t q = 0; q < n; ++q) {
      const int64_t cell = int64_t{r} * n + q;
      if (!hasLags(x, cell)) continue;
      for (int32_t k = 0; k < x.lagCount[cell]; ++k) {
        const int32_t lag = x.lagLists[cell][k];
        // Keeps each term inside its own response's span. On false, the first states and the terms
        // before this one have already been written.
        if (lag < 1 || lag > lagStatesOf(x, q)) return false;
        x.lagStateIndices[cell][k] = x.firstLagState[q] + lag - 1;
      }
    }
  return true;
}

// Needs the lag states placed beforehand. Columns come out ascending because responses and their
// lags are walked in the order in which their states were placed, provided those states start at
// or after `base`.
std::vector<SparseEntry> sspFirstLagRow(const SspLagStates& x, int32_t r, int32_t base) {
  std::vector<SparseEntry> row;
  for (int32_t j = 0; j < base; ++j) row.push_back({j, 0.0});
  for (int32_t q = 0; q < x.n; ++q) {
    const int64_t cell = int64_t{r} * x.n + q;
    if (!hasTerms(x, cell)) continue;
    const bool given = x.valuesGiven[cell] != 0 && x.coefficientValues[cell] != nullptr;
    for (int32_t k = 0; k < x.lagCount[cell]; ++k)
      row.push_back({x.lagStateIndices[cell][k], given ? x.coefficientValues[cell][k] : 0.0});
  }
  return row;
}

void sspLayResponseStateRow(const SspLagStates* lags, int32_t r, int32_t base, int32_t own,
                            const SspTransitionRowSink& sink) {
  std::vector<SparseEntry> row;
  if (lags != nullptr) {
    row = sspFirstLagRow(*lags, r, base);
    // Only the column pattern is wanted here, so given coefficients are cleared as well.
    for (SparseEntry& e : row) e.value = 0.0;
  } else {
    for (int32_t j = 0; j < base; ++j) row.push_back({j, 0.0});
  }
  // Goes last, which keeps the columns ascending only if `own` lies beyond the lag states and the
  // base columns.
  row.push_back({own, 0.0});
  sink.put(own, row.data(), static_cast<int32_t>(row.size()));
}

void sspLayLagRows(const SspLagStates& x, int32_t r, int32_t base,
                   const SspTransitionRowSink& sink) {
  // Doesn't check that the response takes part, and row f is sent even with no lag states, so call
  // it only for a response whose first lag state was placed.
  const int32_t f = x.firstLagState[r];
  const std::vector<SparseEntry> row = sspFirstLagRow(x, r, base);
  sink.put(f, row.data(), static_cast<int32_t>(row.size()));
  // Starts at 1 because row f is the equation. With f = 6 and three lag states, row 7 copies state
  // 6 and row 8 copies state 7.
  for (int32_t k = 1; k < lagStatesOf(x, r); ++k) {
    const SparseEntry shift{f + k - 1, 1.0};
    sink.put(f + k, &shift, 1);
  }
}

}  // namespace ssm
