// The records of a smoothing-weight estimation: the fit's work record (EsmFitWork), one search
// point (EsmWeightIterate) and the description of a model's part in the shared machinery
// (EsmWeightModel). One machinery serves every model with 1, 2 or 3 weights: the trend models,
// SEASONAL, MULTSEASONAL, ADDWINTERS and WINTERS.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"

// Statuses of the fits beyond those of esm_state.h.
enum : int32_t {
  kEsmNoStart = -8,            // no grid point gave a usable objective, or its evaluation failed
  kEsmNotPositive = -7,        // WINTERS on a series with a value below TINY
  kEsmInvalidArgument = -999,  // no state, an inconsistent state, or bounds that cannot hold
};

// Largest number of weights of any model, and the order of its cross-product matrix.
inline constexpr int32_t kEsmMaxWeights = 3;
inline constexpr int32_t kEsmMaxCrossOrder = kEsmMaxWeights + 1;

// Weight kinds: which bounds and fixed flag of the state a weight uses.
enum EsmWeightKind : int32_t {
  kEsmKindLevel = 0,
  kEsmKindTrend = 1,
  kEsmKindSeason = 2,
  kEsmKindDamping = 3,
};

struct EsmWeightModel;

// The work record of one fit, owned by the driver. The derivative states hold the derivative
// of each state with respect to each weight, in the model's weight order.
struct EsmFitWork {
  const EsmWeightModel* model;
  const double* series;  // the fit span: series, flags and season indexes from its first position
  const uint8_t* missing;
  const int32_t* seasonIndex;
  int32_t count;
  double referenceSse;  // the relative offset is 0 when the SSE is not above 1e-12 times it
  int32_t evaluations;
  double stepFraction;  // D, the share of the direction the next step tries
  double marquardt;     // λ, the Levenberg-Marquardt damping of the direction
  double missingLimit;  // largest number of missing values one pass accepts
  double dLevel[kEsmMaxWeights];
  double dTrend[kEsmMaxWeights];
  double* dSeasons[kEsmMaxWeights];    // per weight: seasonLength derivatives (seasonal models)
  double lastWeights[kEsmMaxWeights];  // weights of the latest evaluation, whose states the
                                       // model state holds
};

// One point of the search. Per-weight fields are in the model's weight order.
struct EsmWeightIterate {
  double weights[kEsmMaxWeights];
  double stepLength;                           // length of the move that produced this point
  int32_t usedCount;                           // observations not missing
  int32_t missingCount;                        // 2147483647 until an evaluation succeeds
  double meanSquaredError;                     // missing until an evaluation succeeds
  int32_t rank;                                // pivots the full sweep accepted
  double halfInverseDiagonal[kEsmMaxWeights];  // feeds the standard errors
  double relativeOffsets[kEsmMaxWeights + 1];  // with 0 (always 0), 1, 2 and 3 weights free
  double offsetInForce;                        // the convergence criterion the driver tests
  uint8_t blocked;  // on bounds with no projected direction pointing into the box
  double oneFreeDirections[kEsmMaxWeights];
  double twoFreeDirections[kEsmMaxWeights];
  double fullDirection[kEsmMaxWeights];  // Gauss-Newton direction, length at most 1
  double gradient[kEsmMaxWeights];
  double gradientLength;
  double oneFreeLength;
  double twoFreeLength;
  double directionLength;
  uint8_t freeCount;              // weights not stuck
  uint8_t interiorCount;          // weights strictly inside their bounds
  int32_t side[kEsmMaxWeights];   // -1 on the lower bound, 0 inside, +1 on the upper bound
  uint8_t stuck[kEsmMaxWeights];  // fixed, or pushed against the bound it already lay on
};

// A model's part in the machinery. The evaluation runs begin, then step over the series
// backwards, turn, then step forwards; the driver screens grid points and candidates with
// admissible and evaluates grid points with gridObjective.
struct EsmWeightModel {
  int32_t weightCount = 0;
  EsmWeightKind kinds[kEsmMaxWeights] = {};
  const double (*grid)[kEsmMaxWeights] = nullptr;  // 20 starting points
  double fullTolerance = 0.0;                      // τ of the full sweep
  bool useMarquardt = false;                       // λ damps the direction (two and three weights)
  bool gradientByUsedCount = false;  // the gradient divides by the used count instead of n
  bool cornerTwice = false;          // a point on bounds stops the search only when reached twice
  bool doubleWeightRule = false;     // DOUBLE: a weight of magnitude below TINY is never tried
  bool seasonal = false;             // needs season indexes, season states and a season length >= 2
  bool positiveSeries = false;       // multiplicative Winters: every value must be at least TINY
  int32_t minUsedForTests = 0;  // fewest used observations for standard errors (seasonal models:
                                // beyond the season length)
  // Resets the current states to the start values and the derivative states to 0.
  void (*begin)(EsmState* state, EsmFitWork* work) = nullptr;
  // One update at position i (y, or its prediction when flagged) with its derivative step;
  // *prediction, *error and dPrediction[weightCount] receive the step's values.
  int32_t (*step)(EsmState* state, EsmFitWork* work, const double* weights, int32_t i, bool flagged,
                  double* prediction, double* error, double* dPrediction) = nullptr;
  // Turns the backward states into the forward starting states and stores them in init*.
  int32_t (*turn)(EsmState* state, EsmFitWork* work, const double* weights) = nullptr;
  // The grid objective from the start values (no derivatives).
  int32_t (*gridObjective)(EsmState* state, const EsmFitWork* work, const double* weights,
                           double* mse) = nullptr;
  // Admissibility of a weight vector, or null when the model has no test.
  bool (*admissible)(const EsmState* state, const double* weights) = nullptr;
};
