// The kernels of the bivariate family: two equations whose errors are jointly normal with
// correlation rho, each regular, discrete, censored or truncated, evaluated together on every
// observation; the truncation correction of a pair and the look-up of a pair's correlation.
#pragma once

#include <cstdint>

#include "procs/limdep/ldv_eval_model.h"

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

// What the truncation correction of one observation reads: the pair's equations (indices into
// context.equations), the first truncated position and how many there are, the joint input
// {rho, position 0's two slots, position 1's two slots} (the truncated positions' slots are
// overwritten with their standardised truncation limits), and per position the linear
// predictor, the scale and its derivatives.
struct PairTruncation {
  const int32_t* equations = nullptr;
  int32_t start = 0;
  int32_t count = 0;
  double* input = nullptr;
  const double* linearPredictors = nullptr;
  const double* scales = nullptr;
  const ScaleDerivatives* scaleDerivatives = nullptr;
};

// log of the probability that the latent values of the truncated positions lie in their
// truncation region (a position whose observation carries no limits drops out); its derivatives
// are added to `gradient` when that is not null.
double ldvTruncationCorrection(LdvLikelihoodContext& context, double* gradient,
                               const ParameterRecord* correlation, const PairTruncation& pair);

}  // namespace limdep
