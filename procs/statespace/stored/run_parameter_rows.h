// The rows of ParameterEstimates for a stored-model run: one per parameter that the STATE,
// TREND, IRREG and DEPLAG statements created, read from the run model's records, with the
// coefficient rows that are functions of them (VARMA matrices, ARMA trend polynomials). The
// layout numbered those parameters in the whole parameter vector (named ones first), so every
// row's position is its index there.
#pragma once

#include <vector>

#include "procs/statespace/output/parameter_table_writer.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The parameter source of the run: every parameter value, the covariance given, no offset.
SspParmSource sspRunParmSource(const SspRunModel& run, const double* covariance);

// Rebuilds the coefficient matrices and cumulative factors of every VARMA block from the
// parameter values, which the rows show: the last evaluation may have been elsewhere.
void sspRunVarmaAtEstimates(SspRunModel& run);

// The rows in table order: STATE items, TREND items, IRREG items, dependent lags.
std::vector<SspParmRow> sspRunComponentParmRows(const SspRunModel& run,
                                                const SspParmSource& source);

}  // namespace ssm
