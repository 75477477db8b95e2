// The START series of the responses that distribute or accumulate a flow, as both run paths'
// observation evaluations collect them: the START variable's value after each run of the program
// for a row, checked as a whole after the last row (sspCheckStartIndicator).
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/model/term_symbols.h"

namespace ssm {

// The check of a START series of `count` values: -2 a missing value; -1 a value other than 0
// and 1; -3 two consecutive 1s; 1 all 1; 2 all 0; 0 otherwise.
int32_t sspCheckStartIndicator(const double* values, int32_t count);

template <class Symbol>
struct SspStartSeries {
  Symbol* variable = nullptr;
  double* values = nullptr;  // one per row
};

// The START values of row t; a value that is neither a number nor missing stops.
template <class Symbol, class Reader>
SspTermFailure<Symbol> sspTakeStartValues(const std::vector<SspStartSeries<Symbol>>& series,
                                          Reader valueOf, int32_t t) {
  for (const SspStartSeries<Symbol>& s : series) {
    const double value = *valueOf(s.variable);
    if (sspRefusedValue(value)) return {SspTermFault::kNotFinite, s.variable, value};
    s.values[t] = value;
  }
  return {};
}

// The first series of `rowCount` values that sspCheckStartIndicator refuses, with the check's
// result in *result; null when every series passes.
template <class Symbol>
const SspStartSeries<Symbol>* sspRefusedStartSeries(
    const std::vector<SspStartSeries<Symbol>>& series, int32_t rowCount, int32_t* result) {
  for (const SspStartSeries<Symbol>& s : series)
    if ((*result = sspCheckStartIndicator(s.values, rowCount)) != 0) return &s;
  *result = 0;
  return nullptr;
}

}  // namespace ssm
