// The augmented diffuse Kalman filter (de Jong's augmented filter with collapse): one forward
// pass over a model described by the records of filter_records.h. Next to the proper state
// (x, P) it carries the diffuse columns A through which the b diffuse effects enter the state,
// accumulates the diffuse cross products s and S, and collapses to an ordinary filter once S is
// identified. Series of a time point are processed one at a time (univariate treatment).
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// One forward pass over the n data steps and h forecast steps. Gives 0; 14 when the temporary
// per-step store cannot be positioned or written; 1002 when the records disagree. Afterwards
// the caller reads the workspace's totals, its still-diffuse flag and final deficiency.
int32_t ssnDiffuseFilter(const FilterSystem* system, FilterData* data, FilterRun* run);

// Processes the p_t series of one time point from `current` into `updated` and gives how many
// had a positive variance F. `callPerSeries` calls the run's per-series hook before each
// series; `predictMissing` computes predictions for missing observations (the run has a
// prediction output); `work` holds 2a + 2b doubles.
int32_t ssnFilterStep(FilterRun* run, const FilterStepData* step, const FilterStateRecord* current,
                      FilterStateRecord* updated, FilterStepOutputs* outputs, FilterTotals* totals,
                      double varianceTolerance, int32_t callPerSeries, int32_t predictMissing,
                      double* work, int32_t fixedCovariance, int32_t collapsed, int32_t dataStep);

// The transition from the updated record of time t to the predicted record of t + 1:
// x' = T x + c (+ W beta-hat after the collapse), P' = T P T' + Q, A' = T A + W before the
// collapse, C' = T C + W P_beta after it, with the lag-one products when the records keep them.
// `work` holds 3 m^2 + 2m doubles, m = max(a, b).
void ssnApplyTransitionAug(const StateSpaceSystemOps* ops, const FilterSystemStep* step,
                           const FilterStateRecord* updated, FilterStateRecord* next, double* work,
                           int32_t fixedCovariance, int32_t collapsed);

// The identification test of the diffuse part: factors S (packed b) with ssnSymFactorRank at
// tolerance tau into P_beta (the generalized inverse), and gives beta-hat = -S^- s, the log
// determinant of S, the adjustment s'S^- s, the deficiency b - rank and the leading count.
// When a diagonal of S^- is below -1e-12 (times `unit`, the data's variance unit in which S^- is
// measured) the factorization failed: beta-hat and S^- are cleared, the adjustment is
// kSsnFailedAdjustment and the deficiency b. Gives the deficiency. `work` holds b doubles;
// `flags` b characters.
int32_t ssnCollapseDiffuse(int32_t b, const double* S, const double* s, double tau, char* flags,
                           double* betaHat, double* betaCovariance, double* logDetS,
                           double* adjustment, int32_t* deficiency, int32_t* leading, double* work,
                           double unit = 1.0);
