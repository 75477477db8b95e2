// A COMP item's coefficients in its loading rows.
#include "procs/statespace/model/comp_loading.h"

#include <algorithm>

namespace ssm {

void sspWriteCompLoading(const SspCompLoading& comp, double* stateRow, int32_t m,
                         double* regressionRow, int32_t k) {
  double* row = comp.inRegression ? regressionRow : stateRow;
  const int32_t rowWidth = comp.inRegression ? k : m;
  // The sum is taken in 64 bits so that a large first index cannot overflow past the check; first
  // 4 with width 3 needs a row of at least 7 values.
  if (row == nullptr || comp.width <= 0 || comp.first < 0 ||
      int64_t{comp.first} + comp.width > rowWidth)
    return;
  if (comp.symbolCount > 0) {
    // When the symbol count differs from the width, the row keeps what it held; the numbers are
    // not used instead.
    if (comp.symbolCount == comp.width && comp.symbolValues != nullptr)
      comp.symbolValues(comp.source, row + comp.first);
  } else if (comp.values != nullptr) {
    std::copy(comp.values, comp.values + comp.width, row + comp.first);
  }
}

}  // namespace ssm
