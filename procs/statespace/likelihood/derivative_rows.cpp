// The derivative-recursion flags of a gradient pass.
#include "procs/statespace/likelihood/derivative_rows.h"

#include "statespace/gradient_filter.h"

namespace ssm {

// Turns the request into 0/1 flags and their count: the sensitivity gradient starts from all ones
// and clears the listed rows, while the adjoint gradient asks keepsRecursions row by row.
int32_t sspMarkDerivativeRows(FilterModelState& state, int32_t* flags,
                              const SspDerivativeRowsRequest& request) {
  const int32_t p = state.elementCount;
  if (flags == nullptr || p < 1) return 0;
  int32_t count = 0;
  if (!request.adjoint) {
    for (int32_t j = 0; j < p; ++j) flags[j] = 1;
    count = p;
    for (int32_t i = 0; i < request.leftOutCount && request.leftOut != nullptr; ++i) {
      const int32_t k = request.leftOut[i];
      // Testing the flag keeps a repeated index from lowering the count twice: with p = 5 and
      // leftOut {1, 1, 7} the result is 4.
      if (k < 0 || k >= p || flags[k] == 0) continue;
      flags[k] = 0;
      --count;
    }
    state.elementSwap = ssnElementSwap;
    return count;
  }
  for (int32_t j = 0; j < p; ++j) {
    flags[j] = request.keepsRecursions(request.model, j) ? 1 : 0;
    count += flags[j];
  }
  state.elementSwap = count > 0 ? ssnElementSwap : nullptr;
  return count;
}

}  // namespace ssm
