// The derivative rows of the states that carry a response's signal, which both run paths write
// after a parameter's other terms. Such a state has the transition row z' T and the disturbance
// row z' Q over the first L states (z the response's loading row at the next time point), so its
// derivative rows are z' dT and z' dQ, formed from the rows the other terms wrote.
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/deriv_row_writer.h"

namespace ssm {

struct SspCarriedDerivRows {
  int32_t loadingWidth;  // L
  int32_t stateDim;
  // The carried states in response order, each with its loading row of L values.
  int32_t count;
  const int32_t* states;
  const double* const* loadings;
  bool transition;  // dT's rows: z' dT on columns below L, the row's later entries kept
  bool covariance;  // dQ's rows: z' dQ over the first L states, z' dQ z on the diagonal, and
                    // z_i' dQ z_j between carried states i < j
  double* covDeriv;  // dQ, packed of order stateDim
  double* work;      // L doubles
};

void sspCarriedDerivRows(const SspCarriedDerivRows& carried, SspDerivRowWriter& transition);

// z' dT on the first L columns: the sum over the rows j < L of z_j times row j's entries on
// columns below L, into `sum` (L doubles). The value of each entry of a carried state's row of dT;
// the main path writes it into its row's pattern entries, sspCarriedDerivRows as a new row.
void sspLoadedTransitionRow(const SparseRows& dT, const double* z, int32_t L, double* sum);

}  // namespace ssm
