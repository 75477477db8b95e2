// Routines of the ARMA trend elements and of the VARMA blocks that the component-parameter
// derivatives call; their own code arrives with those parts.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_decl_components.h"
#include "statespace/sparse_rows.h"

namespace ssm {

struct SspElementParm;

// placeholder: replaced at merge
int32_t sspArmaElementBlock(const SspTrendArmaTerm& spec, int32_t initial, double scale,
                            double* packed);
// placeholder: replaced at merge
int32_t sspArmaDerivativePlacement(const SspTrendArmaTerm& spec, int32_t initial,
                                   const SspElementParm& parm, double* packed);
// placeholder: replaced at merge
int32_t sspArmaTransitionDerivative(const SspTrendArmaTerm& spec, const SspElementParm& parm,
                                    SparseRows* dT);
// placeholder: replaced at merge
int32_t sspVarmaArDerivative(SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* coefWork,
                             double* dQBlock, double* dP0Block, double* work);
// placeholder: replaced at merge
int32_t sspVarmaMaDerivative(SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* coefWork,
                             double* dQBlock, double* dP0Block, double* work);
// placeholder: replaced at merge
int32_t sspVarmaBlockCovariance(SspVarmaSpec& spec, int32_t wantInitial, const double* innovation,
                                const double* blockCov, double* outQ, double* outP0, double* work);

}  // namespace ssm
