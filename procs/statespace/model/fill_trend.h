// The TREND and IRREG fillers of the model assembly: transition rows, diagonal elements of Q
// and P0, diffuse-loading rows and element parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {

// Numbers the trend's element parameters (variance, fourth and fifth values, slope variance,
// damping, ARMA coefficients) from the current slot; symbol-given groups point at their symbol.
void sspNumberTrendParms(SspAssembly& a, int32_t trend);
// The trend's P0 elements from its first state index t. 0.
int32_t sspFillTrendInitialCov(double* initialCov, int32_t t, const SspTrendDecl& trend);
// The trend's diffuse-loading entries (1.0) from state t and augmentation column column. 0.
int32_t sspFillTrendLoading(double* diffuseLoading, int32_t d, int32_t t, int32_t column,
                            const SspTrendDecl& trend);

// The whole contribution of a used TREND at the running cursors. 0, or kSspAssemblyOverflow.
int32_t sspAssembleTrend(SspAssembly& a, int32_t trend);
// The used IRREG declarations: their variance parameters and, when carried in the state, their
// state elements with Q and P0.
void sspAssembleIrregs(SspAssembly& a);

}  // namespace ssm
