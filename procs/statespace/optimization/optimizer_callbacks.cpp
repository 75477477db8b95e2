// The callbacks through which the two optimizer services reach the objective of either run
// path: the second service hands the coordinates and asks for the value or the value and
// gradient; the first works on the parameters themselves and keeps the value and its call
// counts in its own object. The main path's callbacks find the context in the context word.
#include <algorithm>

#include "procs/statespace/optimization/evaluation_memo.h"
#include "procs/statespace/optimization/objective_source.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/model/arma_trend.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Keeps the two places that hold the objective in step: the result record and, when the optimizer
// supplies one, the cell behind counters.currentObjective. Failures come through here as well,
// with kRtMissing, so the value of an earlier point cannot pass for the current one.
void storeValue(OptimizerObject* optimizer, double value) {
  optimizer->result.objective = value;
  if (optimizer->counters.currentObjective != nullptr)
    *optimizer->counters.currentObjective = value;
}

// The model pointer is cast back without a check, so it must be the SspContext that contextSource
// stored. When the context holds an evaluation memo, the request goes to the memo instead of
// directly to the objective.
int32_t contextValue(void* model, double* f) {
  SspContext& c = *static_cast<SspContext*>(model);
  if (c.estimation.evaluationMemo != nullptr) return c.estimation.evaluationMemo->value(c, f);
  return sspObjective(c, f);
}

int32_t contextAdjoint(void* model, double* f, double* g) {
  SspContext& c = *static_cast<SspContext*>(model);
  if (c.estimation.evaluationMemo != nullptr) return c.estimation.evaluationMemo->gradient(c, f, g);
  return sspObjectiveAdjoint(c, f, g);
}

int32_t contextSensitivity(void* model, double* f, double* g) {
  SspContext& c = *static_cast<SspContext*>(model);
  if (c.estimation.evaluationMemo != nullptr) return c.estimation.evaluationMemo->gradient(c, f, g);
  return sspObjectiveGrad(c, f, g);
}

void contextChainRule(void* model, double* g) {
  sspArmaGradientChain(*static_cast<SspContext*>(model), g);
}

// The main path's objective.
SspObjectiveSource contextSource(SspContext& c) {
  // Built afresh for each callback from borrowed pointers into the context, so it reflects the
  // current parameter array and gradient choice and must not outlive the context.
  SspObjectiveSource s;
  s.model = &c;
  s.value = contextValue;
  s.gradient = c.estimation.useAdjoint != 0 ? contextAdjoint : contextSensitivity;
  s.chainRule = contextChainRule;
  s.parms = c.estimation.parmValue;
  s.parmCount = c.estimation.parmCount;
  s.pool = c.byPool;
  s.iterationList = &c.estimation.iterationList;
  s.host = c.host;
  return s;
}

SspContext& contextOf(OptimizerObject* optimizer) {
  return *static_cast<SspContext*>(optimizer->options.context);
}

}  // namespace

int32_t sspSourceGradient(const SspObjectiveSource& source, double* f, double* g) {
  if (const int32_t status = source.gradient(source.model, f, g); status != 0) {
    *f = kRtMissing;
    return status;
  }
  // The chain rule works on g only after the gradient has succeeded; a failed gradient returns
  // above without it. A null pointer leaves g as the gradient callback wrote it.
  if (source.chainRule != nullptr) source.chainRule(source.model, g);
  return 0;
}

int32_t sspSourceValue(const SspObjectiveSource& source, OptimizerObject* optimizer) {
  double f = kRtMissing;
  if (source.value(source.model, &f) != 0) {
    storeValue(optimizer, kRtMissing);
    return 1;
  }
  storeValue(optimizer, f);
  // Only successful evaluations are counted, since a failure returns before this line. Whatever
  // nonzero status the source gave, the caller sees 1.
  ++optimizer->counters.functionCalls;
  return 0;
}

int32_t sspSourceValueGrad(const SspObjectiveSource& source, OptimizerObject* optimizer) {
  double f = kRtMissing;
  // A missing gradient array is treated as a failed evaluation, and the short circuit keeps the
  // source from being called with it.
  if (optimizer->result.gradient == nullptr ||
      sspSourceGradient(source, &f, optimizer->result.gradient) != 0) {
    storeValue(optimizer, kRtMissing);
    return 1;
  }
  storeValue(optimizer, f);
  ++optimizer->counters.functionCalls;
  ++optimizer->counters.gradientCalls;
  return 0;
}

int32_t sspSourceAt(const SspObjectiveSource& source, const double* x, double* f, double* g) {
  // A null x means evaluating at the parameters already in place. The copy is also skipped when x
  // is the parameter array itself, because std::copy must not be given a destination that starts
  // inside its source.
  if (source.parms != nullptr && x != nullptr && x != source.parms)
    std::copy(x, x + source.parmCount, source.parms);
  double local = kRtMissing;
  // The value is optional for the caller but not for the source, which gets a local cell when f is
  // null; sspSourceGradient also writes through this pointer on failure.
  double* value = f != nullptr ? f : &local;
  if (g == nullptr) return source.value(source.model, value);
  return sspSourceGradient(source, value, g);
}

int32_t sspSourceIterationNode(const SspObjectiveSource& source, OptimizerObject* optimizer) {
  auto* node = rtPoolArray<SspIterationNode>(source.pool, 1);
  if (node == nullptr || source.iterationList == nullptr) {
    if (source.host != nullptr) sspMessage(source.host, kProcError, kMsgGroupNoMemory);
    return -1;
  }
  // Filled before it is linked, so the list does not receive a blank node.
  sspFillIterationNode(*optimizer, *node);
  sspAppendIterationNode(source.iterationList, node);
  return 0;
}

int32_t sspOptCallback(void* context, const double* x, double* f, double* g) {
  return sspSourceAt(contextSource(*static_cast<SspContext*>(context)), x, f, g);
}

int32_t sspOptValue(OptimizerObject* optimizer) {
  return sspSourceValue(contextSource(contextOf(optimizer)), optimizer);
}

int32_t sspOptValueGrad(OptimizerObject* optimizer) {
  return sspSourceValueGrad(contextSource(contextOf(optimizer)), optimizer);
}

int32_t sspOptIterationNode(OptimizerObject* optimizer) {
  return sspSourceIterationNode(contextSource(contextOf(optimizer)), optimizer);
}

}  // namespace ssm
