// The observation side's derivatives on the stored-model path: per parameter, the derivative of
// every observation row's state loadings and of its observation variance, laid out like the rows
// themselves (observation row r = t * R + i). The loading derivatives come from the executor's
// derivative objects of the parameter's response-element family (the COMP coefficients and the
// TREND loadings the programming statements compute from a named parameter); the variance
// derivatives from the IRREG family of a named parameter, or are 1 for an irregular whose own
// variance is the parameter. The element evaluation lays them out once per BY group and writes them
// with the rows; the per-time program evaluation rewrites them whenever it rewrites the rows.
//
// What the gradient filter reads: `filterObs.derivativeRows` etc. of SspRunObservations (wired
// here) for the loadings, and FilterModelState::noiseVarianceDerivatives, which the filter set-up
// points at `varianceRowsWork`; the filter moves those pointers on by one time point per step,
// so every gradient pass starts with sspRewindObsDerivs.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/model/run_observations.h"

namespace ssm {

struct SspRunObsDerivs {
  int32_t parmCount = 0;   // every parameter of the run, named first: the filter's items
  int32_t namedCount = 0;  // the named parameters among them
  int64_t rowCount = 0;    // observation rows
  int32_t stateDim = 0;    // a: the width of a loading row
  // Per parameter: a doubles per observation row, null when the parameter moves no loading.
  double** loadingRows = nullptr;
  const double** loadingRowsWork = nullptr;  // the filter's moving copy
  DerivativeItemOutputs* outputs = nullptr;  // per parameter: what the filter step derives
  // Per parameter: one double per observation row, null when it moves no observation variance.
  double** varianceRows = nullptr;
  const double** varianceRowsWork = nullptr;  // the pointers the gradient filter moves on
};

// Whether response i's terms load on its own filter row (false: a state carries its signal).
bool sspResponseHasStateRow(const SspModelPart& model, int32_t i);

// Lays out the derivative arrays of the BY group into obs.derivs (from the run's BY pool) and
// hands the loading derivatives to obs.filterObs. Nothing is laid out (obs.derivs null, no
// filter items) when no parameter moves the observation side. The unit variance derivatives of
// the irregulars' own variance parameters are written here. 0, or -1 when the pool refuses.
int32_t sspAllocObsDerivs(SspRunModel& run, SspRunObservations& obs, const SspLayoutInputs& layout);

// Writes the derivative rows of time point t from the current values of the executor's
// derivative objects (the program has just run for the row of t). Nothing without obs.derivs.
void sspWriteObsDerivs(const SspRunModel& run, SspRunObservations& obs,
                       const SspLayoutInputs* layout, int32_t t);

// Points the moving variance-derivative pointers back at the first time point (the start of
// every gradient pass and of the per-time program evaluation).
void sspRewindObsDerivs(SspRunObservations& obs);

}  // namespace ssm
