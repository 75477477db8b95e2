// S T' for a packed symmetric S through the model's transition operation: each column of S,
// unpacked into the caller's work vector, goes through the transition one at a time. Kept
// apart from the packed algebra because it is the one product that calls the system table.
#include "statespace/filter_records.h"
#include "statespace/packed_symmetric.h"

void ssnApplyPerColumn(const StateSpaceSystemOps* ops, int32_t n, const double* S, double* work,
                       double* out) {
  if (n <= 0 || ops == nullptr || ops->transitionTimesColumns == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    ssnUnpackSymRow(work, S, i, n);  // column i of S is its row i
    ops->transitionTimesColumns(ops, work, 1, out + static_cast<int64_t>(i) * n);
  }
}
