// The seasonal models' parts in the weight estimation: SEASONAL and MULTSEASONAL with the
// level and season weights, ADDWINTERS and WINTERS with the trend weight between them. Per model
// the update with its derivative step (a missing observation replaced by its own prediction),
// the turn (the seasons centred, for the Winters models also the trend turned), the grid, the
// grid objective and the admissibility test.
#include "engines/esm/seasonal_fits.h"

#include "engines/esm/esm_conventions.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/season_support.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/weight_estimation.h"
#include "engines/esm/winters_smoothing.h"

namespace {

// Each row holds α, then δ, the order in which the step and grid functions read w. Entries left
// out of the braces are 0.
constexpr double kSeasonalGrid[20][kEsmMaxWeights] = {
    {0.1, 0.5}, {0.1, 0.4}, {0.2, 0.5}, {0.1, 0.3}, {0.2, 0.4}, {0.3, 0.5}, {0.1, 0.2},
    {0.2, 0.3}, {0.3, 0.4}, {0.4, 0.5}, {0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4},
    {0.5, 0.5}, {0.1, 0.9}, {0.4, 0.9}, {0.6, 0.9}, {0.9, 0.9}, {0.9, 0.1}};

// Each row holds α, γ, δ. The season weight is therefore w[2] here but w[1] in the grid above, so
// rows cannot be moved between the two tables.
constexpr double kWintersGrid[20][kEsmMaxWeights] = {
    {0.1, 0.01, 0.2}, {0.1, 0.05, 0.4}, {0.2, 0.01, 0.4}, {0.1, 0.1, 0.2},  {0.2, 0.05, 0.2},
    {0.3, 0.01, 0.2}, {0.1, 0.15, 0.4}, {0.2, 0.1, 0.4},  {0.3, 0.05, 0.4}, {0.4, 0.01, 0.4},
    {0.1, 0.25, 0.6}, {0.2, 0.15, 0.2}, {0.3, 0.1, 0.2},  {0.4, 0.05, 0.2}, {0.5, 0.01, 0.2},
    {0.1, 0.9, 0.8},  {0.4, 0.6, 0.6},  {0.6, 0.4, 0.4},  {0.9, 0.1, 0.4},  {0.9, 0.9, 0.6}};

void copySeasons(const double* from, double* to, int32_t seasonLength) {
  for (int32_t j = 0; j < seasonLength; ++j) to[j] = from[j];
}

// Start values into the current states, derivative states to 0.
void beginSeasons(EsmState* state, EsmFitWork* work) {
  // The start values are copied, not moved, because the recursion overwrites the current states
  // and a later run with other weights must begin from the same place. The derivatives begin at 0
  // since the start values are held fixed while the weights vary.
  state->level = state->startLevel;
  state->trend = state->startTrend;
  copySeasons(state->startSeasons, state->seasons, state->seasonLength);
  for (int32_t j = 0; j < kEsmMaxWeights; ++j) {
    work->dLevel[j] = work->dTrend[j] = 0.0;
    if (work->dSeasons[j] == nullptr) continue;
    for (int32_t s = 0; s < state->seasonLength; ++s) work->dSeasons[j][s] = 0.0;
  }
}

// Called at the end of each turn, after the centring, so the recorded states are the ones the
// forward pass begins with and not the raw end of the backcast.
void storeInitialStates(EsmState* state) {
  state->initLevel = state->level;
  state->initTrend = state->trend;
  copySeasons(state->seasons, state->initSeasons, state->seasonLength);
}

// SEASONAL and MULTSEASONAL: weights (α, δ).
int32_t stepLevelSeason(int32_t additive, EsmState* state, EsmFitWork* work, const double* w,
                        int32_t i, bool flagged, double* p, double* e, double* dp) {
  const int32_t k = work->seasonIndex[i];
  // The season and level are saved first because the update writes the new values over them, while
  // the derivative step needs the old level, the new level and the old season.
  const double season = state->seasons[k], level = state->level;
  // A flagged observation takes the prediction from the states before the update: level 100 with
  // season 5 gives 105 in the additive form, and level 100 with season 1.05 gives 105 in the ratio
  // form. The stored series value is not read.
  const double y = flagged ? (additive != 0 ? level + season : level * season) : work->series[i];
  const int32_t status = esmMultSeasonalStep(y, state->scale, additive, w[0], w[1], &state->level,
                                             state->seasons, k, p, e);
  if (status != kEsmOk) return status;
  // Only the entries of season k are handed over, first for α and then for δ, because one
  // observation updates one season. The derivatives of the other seasons stay as they are.
  return esmMultSeasonalDerivStep(y, w[0], w[1], level, state->level, season, additive,
                                  work->dLevel, &work->dSeasons[0][k], &work->dSeasons[1][k], dp);
}

// The fixed 1 selects the additive form whatever state->additive holds.
int32_t stepSeasonal(EsmState* state, EsmFitWork* work, const double* w, int32_t i, bool flagged,
                     double* p, double* e, double* dp) {
  return stepLevelSeason(1, state, work, w, i, flagged, p, e, dp);
}

int32_t stepMultSeasonal(EsmState* state, EsmFitWork* work, const double* w, int32_t i,
                         bool flagged, double* p, double* e, double* dp) {
  return stepLevelSeason(state->additive, state, work, w, i, flagged, p, e, dp);
}

// Without a trend there is nothing to reverse, so the turn only centres and records. The weights
// are unused but belong to the signature that the model table requires.
int32_t turnSeasonal(EsmState* state, EsmFitWork* work, const double* /*w*/) {
  esmCenterAdditiveSeasons(state->seasonLength, &state->level, state->seasons, work->dLevel,
                           work->dSeasons[0], work->dSeasons[1]);
  storeInitialStates(state);
  return kEsmOk;
}

int32_t turnMultSeasonal(EsmState* state, EsmFitWork* work, const double* /*w*/) {
  esmCenterSeasons(state->seasonLength, state->additive, &state->level, state->seasons,
                   work->dLevel, work->dSeasons[0], work->dSeasons[1]);
  storeInitialStates(state);
  return kEsmOk;
}

// The objective runs on the current states and changes them, so level and seasons are reset from
// the start values for each grid point. No derivatives are needed here, which is why work can be
// const.
int32_t gridLevelSeason(int32_t additive, EsmState* state, const EsmFitWork* work, const double* w,
                        double* mse) {
  state->level = state->startLevel;
  copySeasons(state->startSeasons, state->seasons, state->seasonLength);
  return esmMultSeasonalObjective(work->series, work->missing, state->scale, work->count,
                                  state->seasonLength, additive, w[0], w[1], &state->level,
                                  state->seasons, work->seasonIndex, mse);
}

int32_t gridSeasonal(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  return gridLevelSeason(1, state, work, w, mse);
}

int32_t gridMultSeasonal(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  return gridLevelSeason(state->additive, state, work, w, mse);
}

bool admissibleSeasonal(const EsmState* state, const double* w) {
  return esmSeasonalAdmissible(state->seasonLength, w[0], w[1]) != 0;
}

// ADDWINTERS and WINTERS: weights (α, γ, δ).
int32_t stepWinters(EsmState* state, EsmFitWork* work, const double* w, int32_t i, bool flagged,
                    double* p, double* e, double* dp) {
  const int32_t k = work->seasonIndex[i];
  // All three old states are saved before esmWintersStep overwrites them; both the prediction for
  // a flagged observation and the derivative step use them. With level 100, trend 2 and season 1.1
  // the ratio form predicts 102 · 1.1 = 112.2.
  const double season = state->seasons[k], level = state->level, trend = state->trend;
  const double y = flagged
                       ? (state->additive != 0 ? level + trend + season : (level + trend) * season)
                       : work->series[i];
  const int32_t status = esmWintersStep(y, state->scale, state->additive, w[0], w[1], w[2],
                                        &state->level, &state->trend, state->seasons, k, p, e);
  if (status != kEsmOk) return status;
  // The pointers follow the weight order α, γ, δ, each to the entry of season k in that weight's
  // derivative array.
  double* const dSeason[3] = {&work->dSeasons[0][k], &work->dSeasons[1][k], &work->dSeasons[2][k]};
  return esmWintersDerivStep(y, w[0], w[1], w[2], level, state->level, trend, season,
                             state->additive, work->dLevel, work->dTrend, dSeason, dp);
}

// Centre the seasons, then turn: L = L + T, T = -T, the derivatives alike.
int32_t turnWinters(EsmState* state, EsmFitWork* work, const double* /*w*/) {
  esmCenterWintersSeasons(state->seasonLength, state->additive, &state->level, &state->trend,
                          state->seasons, work->dLevel, work->dSeasons[0], work->dSeasons[1],
                          work->dSeasons[2]);
  // The range test comes before the sum, so L + T is not formed from unusable states. On failure
  // both become missing and the initial states are not recorded.
  if (esmStateOutOfRange(state->level) || esmStateOutOfRange(state->trend)) {
    state->level = state->trend = kRtMissing;
    return kEsmDiverged;
  }
  // The level must take the old trend before its sign changes. A backcast ending at level 50 with
  // trend -2 turns into level 48 and trend 2, so the first forward prediction is again based on 48
  // + 2 = 50.
  state->level += state->trend;
  state->trend = -state->trend;
  // The turn is linear in level and trend, so the same two operations, in the same order, carry
  // the derivatives for each of the three weights.
  for (int32_t j = 0; j < 3; ++j) {
    work->dLevel[j] += work->dTrend[j];
    work->dTrend[j] = -work->dTrend[j];
  }
  storeInitialStates(state);
  return kEsmOk;
}

// Unlike the two-weight grid, the trend must be reset as well, since the objective changes it
// along with the level and seasons.
int32_t gridWinters(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  state->level = state->startLevel;
  state->trend = state->startTrend;
  copySeasons(state->startSeasons, state->seasons, state->seasonLength);
  return esmWintersObjective(work->series, work->missing, state->scale, work->count,
                             state->seasonLength, state->additive, w[0], w[1], w[2], &state->level,
                             &state->trend, state->seasons, work->seasonIndex, mse);
}

bool admissibleWinters(const EsmState* state, const double* w) {
  return esmWintersAdmissible(state->seasonLength, w[0], w[1], w[2]) != 0;
}

// SEASONAL and MULTSEASONAL differ only in their recursions.
constexpr EsmWeightModel levelSeasonModel(decltype(EsmWeightModel::step) step,
                                          decltype(EsmWeightModel::turn) turn,
                                          decltype(EsmWeightModel::gridObjective) grid) {
  // The order of kinds must match the order of the weights in w and in the grid rows. Fields not
  // named here, such as cornerTwice and positiveSeries, keep their defaults.
  return {.weightCount = 2,
          .kinds = {kEsmKindLevel, kEsmKindSeason},
          .grid = kSeasonalGrid,
          .fullTolerance = 1e-12,
          .useMarquardt = true,
          .seasonal = true,
          .minUsedForTests = 2,
          .begin = beginSeasons,
          .step = step,
          .turn = turn,
          .gridObjective = grid,
          .admissible = admissibleSeasonal};
}

}  // namespace

// A const at namespace scope is local to its file by default in C++; the extern declaration in the
// header is what lets other files link to this table and the two below.
const EsmWeightModel kEsmSeasonalWeights =
    levelSeasonModel(stepSeasonal, turnSeasonal, gridSeasonal);
const EsmWeightModel kEsmMultSeasonalWeights =
    levelSeasonModel(stepMultSeasonal, turnMultSeasonal, gridMultSeasonal);

// One table serves both Winters forms because its functions read state->additive. A setting
// changed here, such as positiveSeries or the tolerance, therefore changes ADDWINTERS and WINTERS
// together.
const EsmWeightModel kEsmWintersWeights = {.weightCount = 3,
                                           .kinds = {kEsmKindLevel, kEsmKindTrend, kEsmKindSeason},
                                           .grid = kWintersGrid,
                                           .fullTolerance = 1e-6,
                                           .useMarquardt = true,
                                           .cornerTwice = true,
                                           .seasonal = true,
                                           .positiveSeries = true,
                                           .minUsedForTests = 2,
                                           .begin = beginSeasons,
                                           .step = stepWinters,
                                           .turn = turnWinters,
                                           .gridObjective = gridWinters,
                                           .admissible = admissibleWinters};

void esmCenterAdditiveSeasons(int32_t seasonLength, double* level, double* seasons, double* dLevel,
                              double* dSeasonAlpha, double* dSeasonDelta) {
  esmCenterSeasons(seasonLength, 1, level, seasons, dLevel, dSeasonAlpha, dSeasonDelta);
}

int32_t esmFitSeasonal(EsmState* state) { return esmFitWeights(&kEsmSeasonalWeights, state); }
int32_t esmFitMultSeasonal(EsmState* state) {
  return esmFitWeights(&kEsmMultSeasonalWeights, state);
}
int32_t esmFitWinters(EsmState* state) { return esmFitWeights(&kEsmWintersWeights, state); }

int32_t esmEvaluateSeasonal(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmSeasonalWeights, state, work, iterate);
}
int32_t esmMultSeasonalEvaluate(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmMultSeasonalWeights, state, work, iterate);
}
int32_t esmWintersEvaluate(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmWintersWeights, state, work, iterate);
}

int32_t esmSeasonalTrialStep(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                             double fraction, EsmWeightIterate* trial) {
  // Any model code other than kEsmSeasonal selects the MULTSEASONAL table, so the caller must not
  // pass a Winters state: its trend weight would be read as the season weight.
  const EsmWeightModel& model =
      state->modelCode == kEsmSeasonal ? kEsmSeasonalWeights : kEsmMultSeasonalWeights;
  return esmStepAs(model, state, work, current, fraction, trial);
}
int32_t esmWintersTrialStep(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                            double fraction, EsmWeightIterate* trial) {
  return esmStepAs(kEsmWintersWeights, state, work, current, fraction, trial);
}
