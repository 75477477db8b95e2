// The callbacks through which the two optimizer services reach the objective: the second
// service hands the coordinates and asks for the value or the value and gradient; the first
// works on parmValue itself and keeps the value and its call counts in its own object.
#include <algorithm>

#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// The objective and gradient by the method the run chose, with the ARMA chain rule.
int32_t valueAndGradient(SspContext& c, double* f, double* g) {
  const int32_t status =
      c.useAdjoint != 0 ? sspObjectiveAdjoint(c, f, g) : sspObjectiveGrad(c, f, g);
  if (status != 0) {
    *f = kRtMissing;
    return status;
  }
  sspArmaGradientChain(c, g);
  return 0;
}

void storeValue(OptimizerObject* optimizer, double value) {
  optimizer->result.objective = value;
  if (optimizer->counters.currentObjective != nullptr)
    *optimizer->counters.currentObjective = value;
}

}  // namespace

int32_t sspOptCallback(void* context, const double* x, double* f, double* g) {
  SspContext& c = *static_cast<SspContext*>(context);
  if (c.parmValue != nullptr && x != nullptr && x != c.parmValue)
    std::copy(x, x + c.parmCount, c.parmValue);
  double local = kRtMissing;
  double* value = f != nullptr ? f : &local;
  if (g == nullptr) return sspObjective(c, value);
  return valueAndGradient(c, value, g);
}

int32_t sspOptValue(OptimizerObject* optimizer) {
  SspContext& c = *static_cast<SspContext*>(optimizer->options.context);
  double f = kRtMissing;
  if (sspObjective(c, &f) != 0) {
    storeValue(optimizer, kRtMissing);
    return 1;
  }
  storeValue(optimizer, f);
  ++optimizer->counters.functionCalls;
  return 0;
}

int32_t sspOptValueGrad(OptimizerObject* optimizer) {
  SspContext& c = *static_cast<SspContext*>(optimizer->options.context);
  double f = kRtMissing;
  if (valueAndGradient(c, &f, optimizer->result.gradient) != 0) {
    storeValue(optimizer, kRtMissing);
    return 1;
  }
  storeValue(optimizer, f);
  ++optimizer->counters.functionCalls;
  ++optimizer->counters.gradientCalls;
  return 0;
}

}  // namespace ssm
