// The settings builders: every family task starts by copying the session's options into the
// settings records that the diagnosis numerics take (the ARIMA candidate, the regressor
// selection, the unit-root tests, the transform test and the estimation options).
#pragma once

#include "diagnose/candidate_settings.h"
#include "diagnose/regressor_selection.h"
#include "diagnose/result_rows.h"
#include "diagnose/session_state.h"
#include "diagnose/transform_test.h"
#include "diagnose/unit_root_front.h"
#include "spec/arimax_spec.h"

// True when the effective seasonality is at most 1 while the settings ask for a season.
bool dgSeasonReduced(const DiagSessionState& s);

// Estimation options of the candidate fits: the method of option block 8, 50 iterations,
// convergence and delta 0.001, grid 0.005, singularity 1e-7; the span over the prepared n with
// the holdout as lead.
void dgOptimizerDefaults(const DiagSessionState& s, ArimaxEstimation* options, FitSpan* span);

// The ARIMA candidate settings from the session and option block 8.
void dgArimaSettings(const DiagSessionState& s, DiagCandidate* candidate);

// The regressor-selection settings from the session and option block 8 (the outlier
// significance spread over the n - holdout fit observations).
void dgRegressorSettings(const DiagSessionState& s, RegressorSelectionSettings* settings);

// The unit-root settings from the session and option block 4: lag = min(lag limit,
// trunc((n - holdout) / 10)); a reduced season drops the seasonal tests.
void dgUnitRootSettings(const DiagSessionState& s, UnitRootSettings* settings);

// The transform-test settings from option block 5 (its significance, or the session's level
// when that is missing) over the prepared span.
void dgTransformSettings(const DiagSessionState& s, TransformTestSettings* settings);
