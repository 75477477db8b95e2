// The objective of a UCM fit and its analytic gradient from one pass of the diffuse filter: the
// derivative filter carries the derivatives of the state and its covariance for every free
// parameter, and the chain rule takes them through the parameter transforms (and through the
// Durbin-Levinson recursion for coefficients carried as partial autocorrelations).
#pragma once

#include <cstdint>

#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// Allocates the derivative filter's records, accumulators and the irregular's variance series
// for `timePoints` data steps, and installs the pass hooks in the model's filter state.
// Returns 0 or kUcmNoMemory.
int32_t ucmInstallGradientHooks(WorkModel& model, HostPool* pool, int32_t timePoints);

// Refreshes the system for model.freeParams, runs the filter with the derivative filter and
// writes the objective (half the deviance the model optimizes: the scale profiled out when
// model.scaleProfiled, else over the observations after the diffuse part) and its gradient with
// respect to the k free values. Returns 0; the status of the system update, of the derivative
// moments or of the filter; or kUcmScaleNotPositive. On failure the objective is the ordinary
// missing value.
int32_t ucmLikelihoodGradient(WorkModel& model, double* objective, double* gradient);

// Whether the smoother-score method can give the gradient: every free parameter scales a
// disturbance variance whose states start diffuse (irregular noise, level, slope, dummy and
// trigonometric seasons, random regression groups), no block seasons, no dependent lags and no
// irregular carried in the state, and the scale profiled out (the method differentiates the
// whole diffuse likelihood, which the profiled objective is).
bool ucmSmootherScoreEligible(const WorkModel& model);

// Switches the model to the smoother-score method when it is eligible: allocates the
// workspace that keeps the observations for the smoother. Returns 0 or kUcmNoMemory.
int32_t ucmPrepareSmootherScore(WorkModel& model, HostPool* pool);

// The same objective from a plain filter pass (no derivatives).
int32_t ucmLikelihood(WorkModel& model, double* objective);

// The diffuse elements the likelihood counts are those the data identify: a column of the
// diffuse start that is a combination of the others (a regressor equal to 1 beside a level)
// adds nothing to log det S (the generalized determinant of its nonzero pivots) and takes no
// observation, so its rank deficiency is dropped from the degrees of freedom; counting it
// moved log L by log(2 pi) / 2 and AIC and BIC with it.
inline constexpr int32_t kUcmDropDeficientColumns = 1;
inline int32_t ucmIdentifiedDiffuseCount(const FilterTotals& totals) {
  return totals.b - totals.deficiency;
}

// The log likelihood of the last filter pass with its constant: the full diffuse likelihood,
// or with a profiled scale the likelihood at the scale's estimate.
double ucmLastLogLikelihood(const WorkModel& model);

// Whether the objective of the last filter pass rests on a diffuse part the data left
// unresolved: the pass ended with part of the diffuse start not identified while the objective
// leaves the diffuse part of the sample out (no dependent-lag likelihood), so the value is not a
// likelihood of the observations the objective counts.
bool ucmDiffuseUnresolved(const WorkModel& model);
