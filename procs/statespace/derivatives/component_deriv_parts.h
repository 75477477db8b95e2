// The parts of the component-parameter derivatives that the owner kinds share: the derivative
// targets of one call (dT's rows through deriv_row_writer.h), and the derivatives of STATE and
// TREND items (each in a file of its own).
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/deriv_row_writer.h"
#include "procs/statespace/frame/step_context.h"

namespace ssm {

struct SspElementParm;

// What one derivative call fills: the requested packed matrix (dP0 when initial, else dQ) and
// dT (initial 0 only).
struct SspDerivTargets {
  SspContext& context;
  const SspElementParm& parm;
  int32_t number;   // component parameter number
  int32_t initial;  // 1: dP0; 0: dQ and dT
  double gap;
  double* packed;
  SspDerivRowWriter& transition;
};

// (i, j) of a packed symmetric matrix, either order.
double& sspPackedRef(double* packed, int64_t i, int64_t j);

// The derivatives of a TREND item's parameter, and of a STATE item's parameter; 0 or the
// status of a VARMA or ARMA routine.
int32_t sspTrendParmDerivative(SspDerivTargets& targets);
int32_t sspStateParmDerivative(SspDerivTargets& targets);

// Extends dT and dQ to the rows of the states that carry a response's signal, with the loading
// rows of time point t + 1.
void sspCarriedRowDerivatives(SspContext& context, const SspElementParm& parm, int32_t t,
                              SspDerivRowWriter& transition);

}  // namespace ssm
