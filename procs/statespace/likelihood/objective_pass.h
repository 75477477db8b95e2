// One evaluation of the objective the optimizers minimize: half the profile
// deviance of the diffuse filter (minus the log likelihood without its constant) from one filter
// pass and, for the gradient, the filter's derivative recursions in the same pass plus, when some
// parameters' gradient comes from the smoothed disturbances, one smoothing pass whose per-step
// hook sums r r' - N. The record gives the filter's records and the steps that read the model
// (the step context's).
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

struct SspObjectivePass {
  void* model = nullptr;  // the run path's own record, handed to every step below
  FilterSystem* system = nullptr;
  FilterData* data = nullptr;
  FilterRun* run = nullptr;
  FilterWorkspace* workspace = nullptr;  // the run record keeps it across the clearing
  FilterModelState* state = nullptr;     // the derivative records (gradient only)
  int32_t parmCount = 0;
  int32_t stateDim = 0;
  // The likelihood of the second augmentation instead of the diffuse one.
  bool secondAugmentation = false;
  // Receives the missing value at the start and the objective after a complete evaluation.
  double* lastObjective = nullptr;

  // The parameters into the model and its system at the first time point (with what the
  // derivatives need when `gradient`). 0, or the failing step's status.
  int32_t (*prepare)(void* model, bool gradient) = nullptr;
  // One filter pass over the records: its status, or a failure the model met in the pass.
  int32_t (*filterPass)(void* model) = nullptr;
  // A failure the model met in the smoothing pass (null: the smoother's status alone).
  int32_t (*smootherStatus)(void* model) = nullptr;

  // The filter's own gradient step and transition hooks are set on the model state for the
  // pass (the stored path's model state leaves them to each evaluation).
  bool gradientHooks = false;
  // Parameters whose gradient comes from the smoothing pass: the hooks that sum r r' - N into
  // scoreSum (packed of order stateDim, zeroed here), then smoothedGradient, which overwrites
  // their gradient entries from the sum (before the final halving).
  bool smoothedParms = false;
  double* scoreSum = nullptr;
  FilterSmootherStartHook smootherStart = nullptr;
  FilterSmootherGradientHook smootherStep = nullptr;
  // Optional: the same hook for a block of steps (null: smootherStep at every step).
  FilterSmootherGradientStepsHook smootherSteps = nullptr;
  void (*smoothedGradient)(void* model, double* g) = nullptr;

  // The adjoint gradient (sspObjectivePassAdjointFilter, sspObjectivePassAdjointSmooth; the
  // smoother hooks above are its per-step hooks). Marks the parameters that keep the filter's derivative recursions (the model
  // state's elementActive 1) and sets the model state's hooks for them; whether any does, and in
  // *smoothedStates whether the smoothing pass must keep the smoothed states.
  bool (*adjointRows)(void* model, bool* smoothedStates) = nullptr;
  // The smoothing sums of r r' - N the hooks fill (packed of order stateDim each; null: none),
  // zeroed before the pass.
  double* adjointSums[3] = {nullptr, nullptr, nullptr};
  // parmCount values: the log-likelihood scores the smoothing pass collects, zeroed first.
  double* collected = nullptr;
  // Before the smoothing pass (null: nothing): what the hooks read besides the filter's pass.
  void (*beforeSmoother)(void* model) = nullptr;
  // After it: the scores formed from the sums, added to `collected` (g, zeroed, is work).
  void (*adjointScores)(void* model, double* g, double* collected) = nullptr;
};

// Clears a run record for a new pass: zero everywhere but the workspace and the variance unit
// (the BY group's, like the workspace), the filter's singularity tolerance set.
void sspClearFilterRun(FilterRun& run);

// Resets the run record for an adjoint pass: cleared as above, the smoothing-gradient flag set,
// no derivative pass; `mode` is the adjoint mode (0).
void sspInitFilterOptions(FilterRun& run, int32_t mode);

// Where a smoothing pass starts, as it runs backwards: the last time point (-1 without a
// layout) and the count of the response values up to and with it (the offset just past the
// last value; 0 without a layout).
void sspSmootherStart(const FilterObsLayout* layout, int32_t* time, int64_t* offset);

// Half the deviance of kind `kind` (kDeviance* of filter_likelihood.h) of the pass just made
// into *half; the likelihood's warning 33 (negative residuals) fails, 202 and 352 do not.
int32_t sspHalfDeviance(const FilterRun& run, int32_t kind, double* half);

// *f = the objective at the model's current parameters (left untouched on failure). 0, or
// the status of the failing step.
int32_t sspObjectivePassValue(const SspObjectivePass& pass, double* f);

// The objective and its gradient g (parmCount values). 0, or the failing step's status (g is
// then incomplete and *f untouched).
int32_t sspObjectivePassGradient(const SspObjectivePass& pass, double* f, double* g);

// What the filter pass of an adjoint evaluation leaves for its smoothing pass.
struct SspAdjointFiltered {
  double half = 0.0;            // the objective
  bool smoothedStates = false;  // the smoothing pass keeps the smoothed states
  bool derivativeRecursions = false;  // some parameter ran the filter's derivative recursions
};

// The objective and its adjoint gradient, in two halves run one right after the other: one
// filter pass with the derivative recursions of the marked parameters only (with everything
// before it: the recursions' collapsed and diffuse gradients and g, when given, zeroed), then
// one smoothing pass whose hooks collect the scores of the others and the gradient from the
// records the filter pass left: g[j] = 1/2 (collapsed + diffuse gradient) of a marked
// parameter, minus its collected score (a derivative of the log likelihood) of every other. The
// likelihood is the diffuse one whatever secondAugmentation says. 0, or the failing step's
// status.
int32_t sspObjectivePassAdjointFilter(const SspObjectivePass& pass, SspAdjointFiltered* filtered,
                                      double* g);
int32_t sspObjectivePassAdjointSmooth(const SspObjectivePass& pass,
                                      const SspAdjointFiltered& filtered, double* f, double* g);

}  // namespace ssm
