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
// A TREND as its diffuse loading sees it, from either run path's record: kind, series and
// states per series, its own diffuse columns, whether initial variances are given in place of
// the diffuse start (never for an ARIMA-type trend), whether every state is diffuse, and an
// ARIMA-type trend's series terms (null past the last or without terms).
struct SspTrendLoadingShape {
  int32_t kind = 0;
  int32_t seriesCount = 1;
  int32_t statesPerSeries = 0;
  int32_t diffuseCount = 0;
  bool initialVariancesGiven = false;
  bool allDiffuse = false;
  const SspTrendArmaTerm* (*armaTerm)(const void* user, int32_t series) = nullptr;
  const void* user = nullptr;
};
// The diffuse loading matrix A (states x columns, by rows) the units go into.
struct SspDiffuseLoadingTarget {
  double* loading;
  int32_t columns;
  int32_t stateDim;
};
// The trend's unit entries in A from state t and column `column` on, one column per diffuse
// state in state order: every state of the RW, LL and polynomial kinds; the level alone of the
// damped and continuous-time kinds unless every state is diffuse; an ARIMA-type series' every
// state, or only its d + sD differencing states when they are kept apart from the ARMA states
// of a trend not all diffuse. None with initial variances given; never past the trend's own
// diffuse columns, A's columns or the states. The number written.
int32_t sspTrendLoadingUnits(const SspTrendLoadingShape& trend, const SspDiffuseLoadingTarget& a,
                             int32_t t, int32_t column);

// The whole contribution of a used TREND at the running cursors. 0, or kSspAssemblyOverflow.
int32_t sspAssembleTrend(SspAssembly& a, int32_t trend);
// The used IRREG declarations: their variance parameters and, when carried in the state, their
// state elements with Q and P0.
void sspAssembleIrregs(SspAssembly& a);

}  // namespace ssm
