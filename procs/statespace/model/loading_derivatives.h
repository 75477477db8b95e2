// A parameter's derivative of one observation row's state loadings, for both run paths: the
// dependency analysis recorded, per response, the loading columns of the COMP and TREND terms
// the parameter moves and the place of each term's derivative among the values the program's
// derivative run keeps; after that run, the derivative of the loading at columns[k] is the kept
// value at slots[k]. Columns outside the row are left alone.
#pragma once

#include <cstdint>

namespace ssm {

struct SspLoadingTerms {
  const int32_t* columns = nullptr;
  const int32_t* slots = nullptr;
  int32_t count = 0;
};

// valueAt(slot) gives the kept derivative value at a slot; `row` holds `width` loadings.
template <class ValueAt>
void sspWriteLoadingDerivatives(const SspLoadingTerms& terms, ValueAt valueAt, double* row,
                                int32_t width) {
  for (int32_t k = 0; k < terms.count; ++k) {
    const int32_t column = terms.columns[k];
    if (column >= 0 && column < width) row[column] = valueAt(terms.slots[k]);
  }
}

}  // namespace ssm
