// Where the optimizers' callbacks find the objective: the model record (the step context), its
// value and its value-and-gradient (the
// gradient by the coordinates the optimizer moves, after the ARMA chain rule), the parameter
// vector the coordinates are written into, and where the iteration history goes. The callbacks
// of both optimizer services are written once over it.
#pragma once

#include <cstdint>

#include "tidemark/host/optimizer_abi.h"

struct HostPool;
struct ProcHost;

namespace ssm {

struct SspObjectiveSource {
  void* model = nullptr;
  // 0, or the failing evaluation's status (*f is then the missing value).
  int32_t (*value)(void* model, double* f) = nullptr;
  // The objective and its gradient by the pass the run chose (the adjoint or the sensitivity
  // pass), by the model's parameters: 0, or the failing pass's status.
  int32_t (*gradient)(void* model, double* f, double* g) = nullptr;
  // The ARMA chain rule: the gradient by the coordinates the optimizer moves.
  void (*chainRule)(void* model, double* g) = nullptr;
  double* parms = nullptr;  // null: the coordinates are not copied
  int32_t parmCount = 0;
  HostPool* pool = nullptr;        // the iteration nodes' (the BY group's pool)
  void** iterationList = nullptr;  // the history's first node
  ProcHost* host = nullptr;        // message 81 when no node can be had (null: none)
};

// The objective and its gradient by the coordinates: the run's gradient pass, then the chain
// rule. 0, or the pass's status with *f the missing value.
int32_t sspSourceGradient(const SspObjectiveSource& source, double* f, double* g);

// The evaluations of the first optimizer service: the objective (and its gradient into the
// optimizer's result) stored as the optimizer's current value, its call counts advanced. 0, or
// 1 after a failed evaluation (the optimizer's value is then the missing value).
int32_t sspSourceValue(const SspObjectiveSource& source, OptimizerObject* optimizer);
int32_t sspSourceValueGrad(const SspObjectiveSource& source, OptimizerObject* optimizer);

// The evaluation of the second optimizer service: x into the parameters, then the objective (g
// null) or the objective and gradient (f may be null).
int32_t sspSourceAt(const SspObjectiveSource& source, const double* x, double* f, double* g);

// Appends a node of the optimizer's state to the iteration history. 0, or -1 when no node can
// be had.
int32_t sspSourceIterationNode(const SspObjectiveSource& source, OptimizerObject* optimizer);

}  // namespace ssm
