// The four decomposition sums of a UCM's components: the trend; the trend plus the regression
// effects; those plus the cycles and the autoregression; and every component but the
// irregular. Each sum is a linear combination w_t' a_t of the state, so its estimate and its
// variance w_t' P_t w_t come from the state and its full covariance (the cross-covariances of
// the components matter: the variance of a sum is not the sum of the variances).
#pragma once

#include <cstdint>

#include "engines/ucm/regression_design.h"
#include "engines/ucm/work_model.h"

inline constexpr int32_t kUcmDecompositionSums = 4;

// One sum over the n + L time points: filtered (one-step predicted) and smoothed estimates with
// their variances. All four pointers are null when the model cannot give the sum.
struct UcmDecompositionSeries {
  double* filtered;
  double* filteredVariance;
  double* smoothed;
  double* smoothedVariance;
};

// Per state, the first sum it belongs to: 0 trend (level and slope), 1 regression effects
// (inputs, spline regressors, transfer columns), 2 cycles and autoregression, 3 seasons (plain,
// harmonic-list, block and spline seasons) and any other state of the signal; -1 the carried
// irregular. `classes` holds m.stateDim entries.
void ucmDecompositionClasses(const WorkModel& m, const UcmRegressionDesign& design,
                             int32_t* classes);

// Which sums the model gives: the trend needs a level; the other three need the observation to
// be a plain loading of the state (not the dependent-lag form).
bool ucmDecompositionAvailable(const WorkModel& m, int32_t sum);

// The estimate and variance of sum `sum` (0 to 3) from state x and packed covariance P, with
// the signal loading z of the time point (null: unit weight on the level, the trend alone).
void ucmDecompositionMoments(const WorkModel& m, const int32_t* classes, const double* z,
                             int32_t sum, const double* x, const double* P, double* mean,
                             double* variance);
