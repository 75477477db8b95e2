// The kernels of sample-selection models estimated by full information maximum likelihood: a
// selection equation observed everywhere and outcome equations observed where their SELECT rule
// holds, each jointly normal with the selection equation; and the truncation correction of a
// selected observation's truncated equations.
#pragma once

#include <cstdint>

#include "procs/limdep/likelihood/model_evaluation.h"

namespace limdep {

// The rule the current observation selects: the context's `selectedRule` when it is set, else
// the first SELECT rule that holds for the selection value (none for a missing value).
const SelectionRecord* ldvSelectMatchedRule(const LdvLikelihoodContext& context);

// Objective: counts an objective evaluation and writes Sigma w_i (-log L_i). Gradient: counts a
// gradient evaluation, fills the gradient destination (when given) and writes the objective.
// Hessian: counts a gradient evaluation and fills the gradient (when given) and the outer
// product Sigma w_i g_i g_i' (when given) in one pass, writing no objective; the variable
// selection form counts nothing and fills only the outer product. All return 0, or 1 when an
// observation evaluator raised errorFlag (nothing usable is then written). An evaluation that
// meets an observation it cannot compute stops there with the objective kLdvHuge; what the
// destinations accumulated before it stays.
int32_t ldvSelectObjective(LdvKernelCall& call);
int32_t ldvSelectGradient(LdvKernelCall& call);
int32_t ldvSelectHessian(LdvKernelCall& call);
int32_t ldvSelectHessianVs(LdvKernelCall& call);

// The negative log-likelihood with optional gradient and outer-product destinations (zeroed
// first), for the sampler and the profile likelihood; exactly kLdvHuge when the evaluation stops
// early.
double ldvSelectLogLikBayes(LdvLikelihoodContext& context, double* gradient, double* matrix);

// The equations of a selected observation's joint term (position 0 the selection equation,
// position 1 the outcome), their linear predictors, scales and scale derivatives, and the
// correlation parameter of the pair (null when it has none or it is inactive).
struct SelectionPair {
  const EquationRecord* equations[2] = {nullptr, nullptr};
  double linearPredictors[2] = {0, 0};
  double scales[2] = {1, 1};
  ScaleDerivatives scaleDerivatives[2];
  const ParameterRecord* correlation = nullptr;
};

// log P of the truncation region of the pair's truncated positions start .. start+count-1 for
// the current observation: the bivariate rectangle with rho = input[0] for two, the single
// equation's region for one; a position whose observation has no truncation limits drops out.
// The positions' standardised slots of `input` are overwritten. With a gradient, the derivatives
// of log P are added to it.
double ldvTruncationCorrection(const LdvLikelihoodContext& context, double* gradient,
                               const SelectionPair& pair, int32_t start, int32_t count,
                               double input[5]);

}  // namespace limdep
