// The TREND and IRREG fillers of the model assembly, and the block of one ARMA trend term:
// transition rows, diagonal elements of Q and P0, diffuse-loading rows and element parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_system.h"

namespace ssm {

// Numbers the trend's element parameters (variance, fourth and fifth values, slope variance,
// damping, ARMA coefficients) from the current slot; symbol-given groups point at their symbol.
void sspNumberTrendParms(SspAssembly& a, int32_t trend);
// The trend's P0 elements from its first state index t. 0.
int32_t sspFillTrendInitialCov(double* initialCov, int32_t t, const SspTrendDecl& trend);
// The trend's diffuse-loading entries (1.0) from state t and augmentation column column. 0.
int32_t sspFillTrendLoading(double* diffuseLoading, int32_t d, int32_t t, int32_t column,
                            const SspTrendDecl& trend);

// One ARMA term at state `first` (Akaike's companion form: the first element is the term's
// value, the last row holds the AR coefficients; differencing states, when the term keeps them
// apart, follow the ARMA part): its rows from *entryCursor of T's pool, Q scaled by `scale`
// and, with the stationary-start flag, the stationary P0 block. Returns the term's number of
// state elements; *status receives 0, or nonzero when the rows do not fit T or the stationary
// covariance cannot be solved (result 0 then).
int32_t sspBuildBlock(int32_t first, int32_t stationaryStart, double scale,
                      const SspTrendArmaTerm& term, SparseRows* transition, int32_t* entryCursor,
                      double* Q, double* P0, int32_t* status);

// The whole contribution of a used TREND at the running cursors. 0, or kSspAssemblyOverflow.
int32_t sspAssembleTrend(SspAssembly& a, int32_t trend);
// The used IRREG declarations: their variance parameters and, when carried in the state, their
// state elements with Q and P0.
void sspAssembleIrregs(SspAssembly& a);

}  // namespace ssm
