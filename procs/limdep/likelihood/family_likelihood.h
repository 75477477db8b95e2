// The log likelihood of a fit by its kernel family, at the parameters' current values: the one
// entry the Bayesian sampler and the profile likelihood evaluate.
#pragma once

#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

// The likelihood a clone evaluates, by the fit's kernel family.
enum class BayesLikelihoodFamily { kOneEquation, kBivariate, kSelection, kMultivariate };

// The family of the fit behind `likelihood`, as its kernels were chosen: the sample-selection
// model, three or more correlated equations, a correlated pair, else one equation.
BayesLikelihoodFamily bayLikelihoodFamily(const LdvLikelihoodContext& likelihood);

// The negative log likelihood of `likelihood`'s model at its parameters' current values, by the
// family's likelihood entry (the one the sampler and the profile likelihood evaluate), with the
// gradient by active index when asked; kLdvHuge when it cannot be computed.
double bayNegativeLogLikelihood(LdvLikelihoodContext& likelihood, BayesLikelihoodFamily family,
                                double* gradient);

}  // namespace limdep
