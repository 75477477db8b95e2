// The lag states of the DEPLAG terms, shared by both run paths: where each lagged response's
// lag states lie, the state each lag term reads, and the transition rows of the lag states. A
// response lagged up to L holds y(t-1) .. y(t-L) in L states from its first lag state f: row f is
// the response's equation (the base state columns, valued by the system builder, then its lag
// terms with their coefficients), row f + k shifts state f + k - 1 down.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/model/kind_rows.h"

namespace ssm {

struct SspDeplagIndex;
struct SspLagTable;

// The lag structure as both paths keep it: per response whether it takes part, its number of
// lag states and its first lag state; per pair [r * n + q] (the lags of q in r's equation) the
// number of lags, the lags (ascending), their states, whether the coefficients are given and
// their values, whether they are estimated; per response its number of estimated coefficients;
// per pair the parameter number of its first estimated coefficient (written by the numbering).
struct SspLagStates {
  int32_t n = 0;
  const int32_t* takesPart = nullptr;
  const int32_t* lagStates = nullptr;
  int32_t* firstLagState = nullptr;
  const int32_t* lagCount = nullptr;
  int32_t* const* lagLists = nullptr;
  int32_t* const* lagStateIndices = nullptr;
  const int32_t* valuesGiven = nullptr;
  double* const* coefficientValues = nullptr;
  const int32_t* estimated = nullptr;
  const int32_t* estimatedCount = nullptr;
  int32_t* firstParm = nullptr;
};

// The lag states of the main path's lag index and of the stored-model path's lag table.
SspLagStates sspLagStatesOf(SspDeplagIndex& index);
SspLagStates sspLagStatesOf(SspLagTable& table);

// Places the lag states of the responses that take part from state `first` on, in response
// order, and points each lag term at its state: the first lag state of the lagged response +
// lag - 1. False when a lag lies outside its response's lag states.
bool sspPlaceLagStates(const SspLagStates& lags, int32_t first);

// Visits the estimated lag coefficients in parameter order (response r, lagged response q, lag
// k): visit(cell, r, k, row, column) with row r's first lag state and column the lag's state;
// the visit gives false to stop. False when a visit stopped.
template <class Visit>
bool sspForEachFreeLag(const SspLagStates& x, Visit&& visit) {
  if (x.estimatedCount == nullptr || x.estimated == nullptr) return true;
  for (int32_t r = 0; r < x.n; ++r) {
    if (x.estimatedCount[r] <= 0) continue;
    for (int32_t q = 0; q < x.n; ++q) {
      const int64_t cell = int64_t{r} * x.n + q;
      if (x.estimated[cell] == 0) continue;
      for (int32_t k = 0; k < x.lagCount[cell]; ++k)
        if (!visit(cell, r, k, x.firstLagState[r], x.lagStateIndices[cell][k])) return false;
    }
  }
  return true;
}

// The rows of response r's lag states: its equation's row over the base columns 0 .. base - 1
// (value 0) and its lag terms (the given coefficient, else 0), then the shift rows.
void sspLayLagRows(const SspLagStates& lags, int32_t r, int32_t base,
                   const SspTransitionRowSink& sink);

// Row f of response r's lag states alone (the lag-form response's row starts from it).
std::vector<SparseEntry> sspFirstLagRow(const SspLagStates& lags, int32_t r, int32_t base);

// The row of response r carried in the state at `own`, its values the system builder's: the
// columns of its first lag row when `lags` is given (a lagged response in the lag form), else
// the base columns 0 .. base - 1, then `own`; every value 0.
void sspLayResponseStateRow(const SspLagStates* lags, int32_t r, int32_t base, int32_t own,
                            const SspTransitionRowSink& sink);

}  // namespace ssm
