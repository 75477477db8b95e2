// Routines of the VARMA block and ARMA trend code that the time-point system writer calls while
// they are being written elsewhere; the definitions here are stand-ins with failure statuses.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_decl_components.h"
#include "statespace/sparse_rows.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspArmaTransitionPart(SspVarmaSpec& spec, const double* parmValues, double* work);
// placeholder: replaced at merge
int32_t sspArmaCovariancePart(SspVarmaSpec& spec, const double* innovationCov, double* blockCov,
                              int32_t initial, double* stationaryCov, double* work);
// placeholder: replaced at merge
int32_t sspArmaBlockIndex(const SspTrendArmaTerm& term, int32_t stationary, double* work,
                          SparseRows* transition, int32_t one, SparseRows* transposed,
                          double* disturbanceCov, double* initialCov, const double* parmValues,
                          double* work2, double variance);

}  // namespace ssm
