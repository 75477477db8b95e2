// The prior log-densities of the sampler `vxquarry` (natural logs, -infinity outside the
// support), their derivatives in x, and the log prior and its gradient over a parameter vector
// described by PriorRecords, with the log-gamma function of these and the proposals.
#pragma once

#include <cstdint>

#include "tidemark/host/vxquarry_abi.h"

namespace host::sampler {

// log |Gamma(x)|, the sampler's one log-gamma. The chains evaluate priors and proposals on
// several threads at once, and std::lgamma writes the sign to the process-wide signgam; the
// reentrant form (the same value) keeps it local.
double logGammaFunction(double x);

double logNormalDensity(double x, double mean, double variance);
double logGammaDensity(double x, double shape, double scale);
double logInverseGammaDensity(double x, double shape, double scale);
double logSqrtGammaDensity(double x, double shape, double scale);
double logSqrtInverseGammaDensity(double x, double shape, double scale);
double logBetaDensity(double x, double shape1, double shape2, double lower, double upper);
double logUniformDensity(double x, double lower, double upper);
double logTDensity(double x, double location, double degreesOfFreedom);

// The log density of one prior record at x: its code's density, -infinity outside the record's
// bounds. Code 0 (no prior) is flat: 0 everywhere.
double logPriorDensity(const PriorRecord& prior, double x);
// d/dx of logPriorDensity inside the support.
double logPriorDerivative(const PriorRecord& prior, double x);

// Sum of the non-fixed records' log densities at the active values of `vector` (in record
// order); `recordCount` records.
double logPriorOfVector(const double* vector, const PriorRecord* priors, int32_t recordCount);
// Turns `gradient` from the negative log likelihood's into the log posterior's.
void addPriorGradient(const double* vector, double* gradient, const PriorRecord* priors,
                      int32_t recordCount);

}  // namespace host::sampler
