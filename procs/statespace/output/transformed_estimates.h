// The rows of ParameterEstimates whose estimates are functions of the parameters rather than
// parameters themselves: the coefficient matrices of VARMA blocks and the polynomial
// coefficients of ARMA trend elements. Each is a smooth map g of the estimated parameters, so
// its covariance is the delta method's J' C J, J holding in row j the derivatives of the
// coefficients by parameter j at the estimates and C the parameters' covariance block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/parameter_table_writer.h"

namespace ssm {

// Doubles of `work` that sspArmaBlockCovarianceOf and sspArmaLeadCovarianceOf need for a block
// of k series.
int64_t sspArmaCovarianceWorkDoubles(int32_t k);

// The main path's source of the component parameters: their values after the named ones, the
// covariance given, offset by the named parameters.
SspParmSource sspComponentSource(const SspContext& context, const double* covariance);

// The packed k^2 x k^2 covariance of the coefficient matrix (elements row by row) of side
// `side` (1 AR, 0 MA) of a VARMA spec whose side parameters are numbered in `source` (its first
// parameter at source position arFirstParm or maFirstParm), from the packed covariance of all
// parameters, into `out`. 0; 1 with nothing written when the side is not a full side built from
// parameters, or its parameters give no matrix.
int32_t sspArmaBlockCovarianceOf(const SspVarmaSpec& spec, int32_t side,
                                 const SspParmSource& source, double* out, double* work);
// The same for the side's k cumulative factors s_i = p_0 ... p_i (its leading parameters
// transformed): a packed k x k covariance.
int32_t sspArmaLeadCovarianceOf(const SspVarmaSpec& spec, int32_t side,
                                const SspParmSource& source, double* out, double* work);

// Rebuilds the coefficient matrices and cumulative factors of a VARMA spec from the parameter
// values its parameters are numbered in, for both paths: the optimizer's last evaluation was at
// a point of its second-derivative differences, not at the estimates, and the spec is what the
// rows show. Values outside the parametrization's domain leave it as it is; the optimizer cannot
// end there, since the objective fails at such points.
void sspVarmaSpecAtValues(SspVarmaSpec& spec, const double* values);
// The same for every VARMA record of the main path at its estimates.
void sspVarmaAtEstimates(SspContext& context);

// Appends the rows of the AR and then the MA side of a VARMA spec with its parameters in `source`
// (Type and Parameter texts of the side; with the record's show-all flag, the cumulative factors
// and the angles of both orthogonal factors after the matrix).
void sspVarmaSpecParmRows(const SspVarmaSpec& spec, const SspParmSource& source,
                          const std::string& component, std::vector<SspParmRow>& rows);

// Appends the rows of one ARMA trend element with its coefficients numbered in `source`: the
// AR, seasonal AR, MA and seasonal MA coefficients of the parts that are estimated, each with
// the covariance of its part.
void sspArmaTermParmRows(const SspParmSource& source, const SspTrendArmaTerm& term,
                         const std::string& component, const std::string& type,
                         std::vector<SspParmRow>& rows);

}  // namespace ssm
