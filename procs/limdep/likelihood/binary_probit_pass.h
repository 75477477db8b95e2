// The one-equation pass of a binary probit without Box-Cox, HETERO or threshold parameters, the
// commonest large fit: the regressors' columns, coefficients and gradient positions gathered
// once per pass into flat arrays, so that each observation costs x'b, one erf evaluation for
// -log Phi and phi / Phi, and the score of each regressor, with the values and sums of the
// general per-observation path bit for bit. The observations go through in blocks: their linear
// predictors eight at a time, their normal terms in runs of like values while the next block's
// rows are fetched, and each gradient position's sum over the block in a register, the positions
// two to a pair and up to six pairs side by side with the objective's sum beside them.
#pragma once

#include <cstdint>

#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

// Whether the pass applies: a discrete normal response of two levels whose threshold is not
// estimated, no HETERO, Box-Cox, independent logistic equations or SELECT rules and, with a
// gradient or an outer product wanted, the active regressors filling the gradient's window once
// each.
bool ldvBinaryProbitPassApplies(const LdvLikelihoodContext& context, const EquationRecord& equation,
                                bool wantsGradient, bool wantsMatrix);

// Adds Sigma w_i (-log L_i) to *objective, Sigma w_i g_i to `gradient` and Sigma w_i g_i g_i' to
// the packed `matrix` (each destination may be null) over the source's observations, for the
// scale `sigma` of the equation; kLdvHuge in *objective, and the pass stopped, where an
// observation's term passes kLdvHuge, as the general pass does.
void ldvBinaryProbitPass(LdvLikelihoodContext& context, const EquationRecord& equation,
                         double sigma, double* objective, double* gradient, double* matrix);

}  // namespace limdep
