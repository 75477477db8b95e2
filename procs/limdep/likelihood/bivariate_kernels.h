// The kernels of the bivariate family: two equations whose errors are jointly normal with
// correlation rho, each regular, discrete, censored or truncated, evaluated together on every
// observation; and the look-up of a pair's correlation.
#pragma once

#include <cstdint>

#include "procs/limdep/likelihood/model_evaluation.h"

namespace limdep {

// Objective: counts, computes Sigma w_i (-log L_i) of the pair in context.jointEquations (with
// the independent logistic equations beside it) and writes it. Gradient: also fills the gradient
// destination when given. Hessian slot: fills the destination (when given) with
// Sigma w_i g_i g_i' and writes no objective. Every kernel of the family returns 0; a point that
// cannot be evaluated has the objective kLdvHuge.
int32_t ldvBivObjective(LdvKernelCall& call);
int32_t ldvBivGradient(LdvKernelCall& call);
int32_t ldvBivHessian(LdvKernelCall& call);

// The negative log-likelihood of the pair equations[0], equations[1] (indices into
// context.equations) at the current parameter values, with optional gradient and outer-product
// destinations (zeroed first); exactly kLdvHuge as soon as one observation cannot be evaluated.
double ldvBivLogLikBayes(LdvLikelihoodContext& context, const int32_t* equations, int32_t count,
                         double* gradient, double* matrix);

// The first correlation parameter whose pair is {min(i, j), max(i, j)}, or null.
ParameterRecord* ldvFindPairCorrelation(const LdvLikelihoodContext& context, int32_t i, int32_t j);

}  // namespace limdep
