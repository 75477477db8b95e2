// A COMP item's coefficients in its loading rows, for both run paths: where its block lies
// (its state elements, or the augmentation columns of a STATE block without state elements)
// and what the coefficients are (numbers, or the current values of program symbols).
#pragma once

#include <cstdint>

namespace ssm {

struct SspCompLoading {
  bool inRegression = false;  // a STATE block without state elements: the regression row
  int32_t first = 0;          // the block's first state index, or its first augmentation column
  int32_t width = 0;          // the block's elements, one coefficient each
  const double* values = nullptr;  // the coefficients given as numbers (no symbols)
  int32_t symbolCount = 0;         // the coefficients given by program symbols
  // Writes the current values of the symbols (`width` of them) into `out`.
  void (*symbolValues)(const void* source, double* out) = nullptr;
  const void* source = nullptr;
};

// Writes the coefficients at the block's place in the state row (m values) or the regression
// row (k values; may be null): the symbols' values when the COMP has symbols (one for each
// element, else nothing), otherwise its numbers. Nothing when the block does not fit the row.
void sspWriteCompLoading(const SspCompLoading& comp, double* stateRow, int32_t m,
                         double* regressionRow, int32_t k);

}  // namespace ssm
