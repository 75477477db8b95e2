// Fit drivers of the seasonal models over the shared weight estimation: SEASONAL and
// MULTSEASONAL (level weight α, season weight δ) and ADDWINTERS and WINTERS (α, trend weight γ,
// season weight δ; `additive` of the state chooses the form), with their evaluations and
// bounded trial steps, and the additive centring of SEASONAL. Each fit takes a state with its
// start values and season indexes set and stores the weights, the error variance, the standard
// errors and t values (missing with too few observations for the season length) and the states
// after the backcast in `initLevel`, `initTrend` and `initSeasons`. Statuses as esmFitWeights.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"
#include "engines/esm/weight_fit_records.h"

int32_t esmFitSeasonal(EsmState* state);
int32_t esmFitMultSeasonal(EsmState* state);
int32_t esmFitWinters(EsmState* state);

// Evaluations at the iterate's weights (work set up by esmInitFitWork with its season
// derivative arrays).
int32_t esmEvaluateSeasonal(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);
int32_t esmMultSeasonalEvaluate(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);
int32_t esmWintersEvaluate(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);

// Bounded trial steps: the two-weight step of SEASONAL and MULTSEASONAL, the three-weight step
// of the Winters models.
int32_t esmSeasonalTrialStep(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                             double fraction, EsmWeightIterate* trial);
int32_t esmWintersTrialStep(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                            double fraction, EsmWeightIterate* trial);

// Additive centring: the mean m of the s season terms moves into the level (and the means of
// the two derivative arrays into the level derivatives d[0], d[1]) when |m| is at least the
// centring tolerance; every prediction L + S[j] stays as it was.
void esmCenterAdditiveSeasons(int32_t seasonLength, double* level, double* seasons, double* dLevel,
                              double* dSeasonAlpha, double* dSeasonDelta);

extern const EsmWeightModel kEsmSeasonalWeights;
extern const EsmWeightModel kEsmMultSeasonalWeights;
extern const EsmWeightModel kEsmWintersWeights;
