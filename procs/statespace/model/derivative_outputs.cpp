/*
 * Splits the caller's block by pointer offsets alone, without allocating or clearing, so the
 * offsets must match the size given by sspDerivativeOutputDoubles.
 */
#include "procs/statespace/model/derivative_outputs.h"

namespace ssm {

DerivativeItemOutputs sspDerivativeOutputsIn(double* block, int64_t series, int64_t a, int64_t b) {
  DerivativeItemOutputs o{};
  o.prediction = block;
  o.varianceTerm = block + series;
  o.covariance = block + 2 * series;
  o.diffuseRows = b > 0 ? block + (2 + a) * series : nullptr;
  o.secondRows = b > 0 ? block + (2 + a + b) * series : nullptr;
  return o;
}

}  // namespace ssm
